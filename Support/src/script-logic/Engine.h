// The process's one JavaScript engine: a duktape heap with a byte cap, a
// time budget per operation, pinned values for native holders, contexts
// (global environments of their own) and the native table of internal
// fields. Every member below the lock is used with the lock held.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "OrloDuktape.h"

struct _JSLockRec {
  std::thread::id owner;
};

namespace script {

// Time one Run, CompileScript or other call that may run script code may
// take; once it is over, the engine keeps refusing until the call returns.
inline constexpr std::chrono::milliseconds kTimeBudget{5000};
// Bytes the engine's heap may hold.
inline constexpr std::size_t kHeapCap = std::size_t{128} << 20;

// A pin slot that holds nothing.
inline constexpr uint32_t kNoPin = UINT32_MAX;

// Internal fields of the host objects.
inline constexpr int kGlobalPrototypeFields = 2;
inline constexpr int kAppFields = 1;
inline constexpr int kFieldClassFields = 1;

// A global environment of its own, with the host objects.
struct Context {
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();

  duk_context* thread = nullptr;
  uint32_t threadPin = kNoPin;
  void* global = nullptr;  // alive as long as the thread
  uint32_t hostPrototypePin = kNoPin;
  uint32_t fieldPrototypePin = kNoPin;
};

// A script value kept alive for a native holder, with the context it
// belongs to (none for primitives made without one).
struct Pinned {
  Pinned(std::shared_ptr<Context> owner, uint32_t pin, bool isObject, void* heapptr)
      : owner(std::move(owner)), pin(pin), isObject(isObject), heapptr(heapptr) {}
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;
  ~Pinned();

  std::shared_ptr<Context> owner;
  uint32_t pin;
  bool isObject;
  void* heapptr;  // the object while pinned; null for primitives
};

class Engine {
 public:
  // The engine, made on first use and kept to the end of the process
  // (objects may outlive every service); null when no heap could be made.
  static Engine* Get();

  std::recursive_mutex& Mutex() { return mutex_; }

  // The engine lock as callers hold it across calls.
  _JSLockRec* Lock();
  int32_t Unlock(_JSLockRec* record);

  // Runs `op` on `ctx` in a protected call under the time budget. False on
  // an error, whose text goes to `error` when given.
  bool Protected(duk_context* ctx, const std::function<void(duk_context*)>& op, std::wstring* error = nullptr);

  // Pins the value at `idx` of `ctx` (inside a protected call).
  uint32_t Pin(duk_context* ctx, duk_idx_t idx);
  void PushPinned(duk_context* ctx, uint32_t pin);
  void Unpin(uint32_t pin);
  // A new holder of the value at `idx`, pinned (inside a protected call).
  std::unique_ptr<Pinned> Hold(duk_context* ctx, duk_idx_t idx, std::shared_ptr<Context> owner);

  std::shared_ptr<Context> NewContext(std::wstring* error);

  // Contexts entered on the calling thread.
  void Enter(std::shared_ptr<Context> context);
  bool Exit(const Context* context);
  std::shared_ptr<Context> Entered();

  // Gives the object at `idx` `count` internal fields (inside a protected call).
  void MakeHostObject(duk_context* ctx, duk_idx_t idx, int count);
  int32_t SetInternalField(void* object, int index, void* value);
  int32_t GetInternalField(void* object, int index, void** value);
  // Sets field 0 of a "Field" instance to a form-field handle that the
  // instance holds a reference of, until it goes or field 0 is set again.
  void SetOwnedField(void* object, void* handle);

  duk_context* Main() { return main_; }

  // The engine's hooks.
  bool TimedOut();
  // Whether the running script was found past its budget (no clock read).
  bool PastBudget() const { return timedOut_; }
  void* Allocate(std::size_t size);
  void* Reallocate(void* block, std::size_t size);
  void Free(void* block);
  void ForgetHostObject(void* object);

  // Limits; 0 restores a default.
  static void SetLimits(uint32_t budgetMs, uint64_t heapBytes);
  uint64_t HeapBytes() const { return used_.load(std::memory_order_relaxed); }
  uint64_t HostObjects();
  uint64_t Pins();

 private:
  Engine() = default;
  bool Start();
  bool Refuse(std::size_t more);

  std::recursive_mutex mutex_;
  std::mutex recordsMutex_;
  std::unordered_set<_JSLockRec*> records_;

  duk_context* main_ = nullptr;
  void* refs_ = nullptr;       // the object holding every pinned value
  void* finalizer_ = nullptr;  // the native finalizer of host objects
  uint32_t nextPin_ = 0;
  std::vector<uint32_t> freePins_;

  int depth_ = 0;  // nesting of protected calls
  bool timedOut_ = false;  // the budget check fired in this call
  std::chrono::steady_clock::time_point deadline_{};
  std::atomic<std::size_t> used_{0};

  std::unordered_map<void*, std::vector<void*>> fields_;
  std::unordered_set<void*> ownedFields_;
};

// Wide text to the engine's internal form (CESU-8: UTF-16 units, each
// encoded like a character); characters above 0x10FFFF become U+FFFD.
std::string ToEngineText(const wchar_t* text, std::size_t length);
// Writes "what: error" to the log.
void LogScriptError(const std::wstring& what, const std::wstring& error);

// The engine's text to wide text; lone surrogates and bad bytes become U+FFFD.
std::wstring FromEngineText(const char* text, std::size_t length);

}  // namespace script
