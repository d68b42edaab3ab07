#include "Engine.h"
#include "Forms.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "logger/Logger.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"

namespace script {

namespace {

constexpr LogSeverity kLogError = 1;

// Room left on the native stack below which the engine refuses to go deeper
// (it raises a RangeError instead).
constexpr std::size_t kStackMargin = std::size_t{512} << 10;

// The stack check runs at every step back of the regular-expression matcher;
// one check in this many also reads the clock, to stop a run past its budget.
constexpr unsigned kClockEveryStackChecks = 1024;

// Every block carries its size in front, for the byte count of the cap.
constexpr std::size_t kBlockHeader = 16;
static_assert(kBlockHeader >= sizeof(std::size_t) && kBlockHeader % alignof(std::max_align_t) == 0);

// Globals of the engine that are not ECMAScript's: the engine's own object
// (call frames, finalizers, buffer decoding) and its extra built-ins.
constexpr const char* kRemovedGlobals[] = {"Duktape", "CBOR", "TextEncoder", "TextDecoder", "performance"};

constexpr const char* kRefsKey = "orloRefs";

std::atomic<int64_t> g_budgetMs{kTimeBudget.count()};
std::atomic<uint64_t> g_heapCap{kHeapCap};

thread_local std::vector<std::shared_ptr<Context>> t_entered;

}  // namespace

// The engine running a script on this thread, for the stack check.
thread_local Engine* t_running = nullptr;

namespace {

Engine* g_engine = nullptr;

void* AllocHook(void* udata, duk_size_t size) { return static_cast<Engine*>(udata)->Allocate(size); }
void* ReallocHook(void* udata, void* block, duk_size_t size) {
  return static_cast<Engine*>(udata)->Reallocate(block, size);
}
void FreeHook(void* udata, void* block) { static_cast<Engine*>(udata)->Free(block); }

// The engine cannot go on (an error outside every protected call, which the
// module never makes): there is no state to return to.
void FatalHook(void*, const char* message) {
  std::fprintf(stderr, "script-logic: fatal engine error: %s\n", message ? message : "");
  std::abort();
}

duk_ret_t FinalizeHostObject(duk_context* ctx) {
  if (g_engine) g_engine->ForgetHostObject(duk_get_heapptr(ctx, 0));
  return 0;
}

duk_ret_t RunOp(duk_context* ctx, void* udata) {
  (*static_cast<const std::function<void(duk_context*)>*>(udata))(ctx);
  return 0;
}

// The logger is looked up for each message, never kept: this module stays
// loaded after the providers' clean-up, when the logger's module is gone.
void LogError(const std::wstring& what) {
  try {
    uint32_t atom = 0;
    if (SLGetAtomFromString("Logger", &atom) != 0) return;
    int result = 0;
    SP::ServiceObjectPtr object = SP::GetService_NoThrow(atom, &result, nullptr);
    if (!object || result != 0) return;
    uint32_t hash = 0;
    CalculateSequenceHash("Logger", 6, &hash);
    if (object->so_signature != hash) return;
    const LogMessageInfo info{__FILE__, __LINE__, "LogScriptError"};
    static_cast<::Logger*>(object.get())->WriteW(what.c_str(), kLogError, &info);
  } catch (const ServiceObjectException&) {
  }
}

}  // namespace

// ---- text ----

std::string ToEngineText(const wchar_t* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  auto unit = [&out](uint32_t u) {
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < length; ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 | (c >> 10));
      unit(0xDC00 | (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

std::wstring FromEngineText(const char* text, std::size_t length) {
  std::wstring out;
  out.reserve(length);
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  uint32_t pendingHigh = 0;
  auto emit = [&](uint32_t c) {
    if (pendingHigh) {
      if (c >= 0xDC00 && c <= 0xDFFF) {
        out.push_back(static_cast<wchar_t>(0x10000 + ((pendingHigh - 0xD800) << 10) + (c - 0xDC00)));
        pendingHigh = 0;
        return;
      }
      out.push_back(L'\xFFFD');
      pendingHigh = 0;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      pendingHigh = c;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      out.push_back(L'\xFFFD');
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  };
  std::size_t i = 0;
  while (i < length) {
    const unsigned char b = s[i];
    std::size_t n = 0;
    uint32_t c = 0;
    if (b < 0x80) {
      n = 1;
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4;
      c = b & 0x07;
    }
    bool ok = n > 0 && i + n <= length;
    for (std::size_t k = 1; ok && k < n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        ok = false;
      } else {
        c = (c << 6) | (s[i + k] & 0x3F);
      }
    }
    if (!ok || c > 0x10FFFF) {
      emit(0xFFFD);
      ++i;
      continue;
    }
    emit(c);
    i += n;
  }
  if (pendingHigh) out.push_back(L'\xFFFD');
  return out;
}

// ---- holders ----

Context::~Context() {
  Engine* e = Engine::Get();
  if (!e) return;
  std::lock_guard lock(e->Mutex());
  e->Unpin(fieldPrototypePin);
  e->Unpin(hostPrototypePin);
  e->Unpin(threadPin);
}

Pinned::~Pinned() {
  Engine* e = Engine::Get();
  if (!e) return;
  std::lock_guard lock(e->Mutex());
  e->Unpin(pin);
}

// ---- the engine ----

Engine* Engine::Get() {
  static Engine* const engine = [] {
    auto* e = new Engine;
    if (!e->Start()) {
      delete e;
      return static_cast<Engine*>(nullptr);
    }
    return e;
  }();
  return engine;
}

bool Engine::Start() {
  // The C library reads the time-zone data on first use: at start-up, then,
  // never on behalf of a script's Date.
  tzset();
  g_engine = this;
  main_ = duk_create_heap(&AllocHook, &ReallocHook, &FreeHook, this, &FatalHook);
  if (!main_) {
    g_engine = nullptr;
    return false;
  }
  std::lock_guard lock(mutex_);
  const bool ok = Protected(main_, [this](duk_context* c) {
    duk_push_heap_stash(c);
    duk_push_bare_object(c);
    refs_ = duk_get_heapptr(c, -1);
    duk_put_prop_string(c, -2, kRefsKey);
    duk_push_c_function(c, &FinalizeHostObject, 2);
    finalizer_ = duk_get_heapptr(c, -1);
    duk_put_prop_string(c, -2, "orloFinalizer");
    duk_pop(c);
    duk_push_global_object(c);
    for (const char* name : kRemovedGlobals) duk_del_prop_string(c, -1, name);
    duk_pop(c);
  });
  if (!ok) {
    duk_destroy_heap(main_);
    main_ = nullptr;
    g_engine = nullptr;
  }
  return ok;
}

_JSLockRec* Engine::Lock() {
  mutex_.lock();
  auto* record = new _JSLockRec{std::this_thread::get_id()};
  std::lock_guard lock(recordsMutex_);
  records_.insert(record);
  return record;
}

int32_t Engine::Unlock(_JSLockRec* record) {
  {
    std::lock_guard lock(recordsMutex_);
    auto it = records_.find(record);
    // A record of another thread is never touched: that thread holds the lock.
    if (it == records_.end() || record->owner != std::this_thread::get_id()) return 3;
    records_.erase(it);
  }
  delete record;
  mutex_.unlock();
  return 0;
}

bool Engine::Protected(duk_context* ctx, const std::function<void(duk_context*)>& op, std::wstring* error) {
  const bool outermost = depth_ == 0;
  if (outermost) {
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_budgetMs.load());
    timedOut_ = false;
  }
  ++depth_;
  Engine* const previous = t_running;
  t_running = this;
  const duk_int_t rc = duk_safe_call(ctx, &RunOp, const_cast<std::function<void(duk_context*)>*>(&op), 0, 1);
  t_running = previous;
  --depth_;
  const bool overTime = timedOut_;
  if (outermost) timedOut_ = false;
  if (rc != DUK_EXEC_SUCCESS && error) {
    const char* text = duk_safe_to_string(ctx, -1);
    std::wstring message = text ? FromEngineText(text, std::strlen(text)) : L"error";
    if (overTime) message = L"the time budget ran out (" + message + L")";
    *error = std::move(message);
  }
  duk_pop(ctx);
  return rc == DUK_EXEC_SUCCESS;
}

uint32_t Engine::Pin(duk_context* ctx, duk_idx_t idx) {
  idx = duk_normalize_index(ctx, idx);
  uint32_t pin;
  if (!freePins_.empty()) {
    pin = freePins_.back();
  } else {
    pin = nextPin_;
  }
  duk_push_heapptr(ctx, refs_);
  duk_dup(ctx, idx);
  duk_put_prop_index(ctx, -2, pin);
  duk_pop(ctx);
  // Counted only once the value is in: an error above leaves no pin behind.
  if (!freePins_.empty()) {
    freePins_.pop_back();
  } else {
    ++nextPin_;
  }
  return pin;
}

void Engine::PushPinned(duk_context* ctx, uint32_t pin) {
  duk_push_heapptr(ctx, refs_);
  duk_get_prop_index(ctx, -1, pin);
  duk_remove(ctx, -2);
}

void Engine::Unpin(uint32_t pin) {
  if (pin == kNoPin) return;
  const bool ok = Protected(main_, [this, pin](duk_context* c) {
    duk_push_heapptr(c, refs_);
    duk_del_prop_index(c, -1, pin);
    duk_pop(c);
  });
  if (ok) freePins_.push_back(pin);
}

std::unique_ptr<Pinned> Engine::Hold(duk_context* ctx, duk_idx_t idx, std::shared_ptr<Context> owner) {
  const bool isObject = duk_is_object(ctx, idx) || duk_is_buffer(ctx, idx) || duk_is_lightfunc(ctx, idx);
  void* heapptr = duk_is_object(ctx, idx) ? duk_get_heapptr(ctx, idx) : nullptr;
  const uint32_t pin = Pin(ctx, idx);
  return std::make_unique<Pinned>(isObject ? std::move(owner) : nullptr, pin, isObject, heapptr);
}

std::shared_ptr<Context> Engine::NewContext(std::wstring* error) {
  auto context = std::make_shared<Context>();
  if (!Protected(
          main_,
          [&](duk_context* c) {
            duk_push_thread_new_globalenv(c);
            context->threadPin = Pin(c, -1);
            context->thread = duk_get_context(c, -1);
          },
          error))
    return nullptr;
  duk_context* t = context->thread;
  const bool ok = Protected(
      t,
      [&](duk_context* c) {
        const duk_idx_t global = duk_get_top(c);
        duk_push_global_object(c);
        context->global = duk_get_heapptr(c, global);
        for (const char* name : kRemovedGlobals) duk_del_prop_string(c, global, name);
        // The global's own prototype, between it and Object.prototype.
        const duk_idx_t prototype = duk_push_object(c);
        MakeHostObject(c, prototype, kGlobalPrototypeFields);
        context->hostPrototypePin = Pin(c, prototype);
        duk_dup(c, prototype);
        duk_set_prototype(c, global);
        // "app": read-only, and no script can delete it.
        const duk_idx_t app = duk_push_object(c);
        MakeHostObject(c, app, kAppFields);
        duk_push_string(c, "app");
        duk_dup(c, app);
        duk_def_prop(c, global,
                     DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_HAVE_WRITABLE | DUK_DEFPROP_HAVE_CONFIGURABLE |
                         DUK_DEFPROP_HAVE_ENUMERABLE | DUK_DEFPROP_ENUMERABLE);
        // The prototype of class "Field".
        const duk_idx_t fieldPrototype = duk_push_object(c);
        context->fieldPrototypePin = Pin(c, fieldPrototype);
        InstallFormMembers(c, prototype, app, fieldPrototype);
        duk_set_top(c, global);
      },
      error);
  if (!ok) return nullptr;
  return context;
}

void Engine::Enter(std::shared_ptr<Context> context) { t_entered.push_back(std::move(context)); }

bool Engine::Exit(const Context* context) {
  if (t_entered.empty() || t_entered.back().get() != context) return false;
  // The context may end here: its holder goes after the list is consistent.
  std::shared_ptr<Context> last = std::move(t_entered.back());
  t_entered.pop_back();
  return true;
}

std::shared_ptr<Context> Engine::Entered() { return t_entered.empty() ? nullptr : t_entered.back(); }

void Engine::MakeHostObject(duk_context* ctx, duk_idx_t idx, int count) {
  idx = duk_normalize_index(ctx, idx);
  void* object = duk_get_heapptr(ctx, idx);
  duk_push_heapptr(ctx, finalizer_);
  duk_set_finalizer(ctx, idx);
  fields_[object].assign(static_cast<std::size_t>(count), nullptr);
}

int32_t Engine::SetInternalField(void* object, int index, void* value) {
  auto it = fields_.find(object);
  if (it == fields_.end() || index < 0 || static_cast<std::size_t>(index) >= it->second.size()) return 9;
  void*& slot = it->second[static_cast<std::size_t>(index)];
  // A handle the instance held itself goes when a native sets another one
  // (that native keeps its own handle alive as long as it is set).
  if (index == 0 && ownedFields_.erase(object) && slot) ReleaseFieldHandle(slot);
  slot = value;
  return 0;
}

void Engine::SetOwnedField(void* object, void* handle) {
  auto it = fields_.find(object);
  if (it == fields_.end() || it->second.empty()) return;
  SetInternalField(object, 0, nullptr);
  AcquireFieldHandle(handle);
  it->second[0] = handle;
  ownedFields_.insert(object);
}

int32_t Engine::GetInternalField(void* object, int index, void** value) {
  auto it = fields_.find(object);
  if (it == fields_.end() || index < 0 || static_cast<std::size_t>(index) >= it->second.size()) return 9;
  *value = it->second[static_cast<std::size_t>(index)];
  return 0;
}

void Engine::ForgetHostObject(void* object) {
  auto it = fields_.find(object);
  if (it == fields_.end()) return;
  if (ownedFields_.erase(object) && !it->second.empty() && it->second[0]) ReleaseFieldHandle(it->second[0]);
  fields_.erase(it);
}

bool Engine::TimedOut() {
  if (depth_ == 0 || std::chrono::steady_clock::now() < deadline_) return false;
  timedOut_ = true;
  return true;
}

bool Engine::Refuse(std::size_t more) {
  if (used_.load(std::memory_order_relaxed) + more > g_heapCap.load(std::memory_order_relaxed)) return true;
  // The compiler and the native built-ins (a join or a search over millions
  // of elements) have no time check of their own: past the budget they run
  // out of memory instead.
  return TimedOut();
}

void* Engine::Allocate(std::size_t size) {
  if (Refuse(size)) return nullptr;
  auto* block = static_cast<char*>(std::malloc(size + kBlockHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  used_.fetch_add(size, std::memory_order_relaxed);
  return block + kBlockHeader;
}

void* Engine::Reallocate(void* block, std::size_t size) {
  if (!block) return Allocate(size);
  char* base = static_cast<char*>(block) - kBlockHeader;
  std::size_t old = 0;
  std::memcpy(&old, base, sizeof old);
  if (size == 0) {
    Free(block);
    return nullptr;
  }
  if (size > old && Refuse(size - old)) return nullptr;
  auto* moved = static_cast<char*>(std::realloc(base, size + kBlockHeader));
  if (!moved) return nullptr;
  std::memcpy(moved, &size, sizeof size);
  if (size > old) {
    used_.fetch_add(size - old, std::memory_order_relaxed);
  } else {
    used_.fetch_sub(old - size, std::memory_order_relaxed);
  }
  return moved + kBlockHeader;
}

void Engine::Free(void* block) {
  if (!block) return;
  char* base = static_cast<char*>(block) - kBlockHeader;
  std::size_t size = 0;
  std::memcpy(&size, base, sizeof size);
  used_.fetch_sub(size, std::memory_order_relaxed);
  std::free(base);
}

void Engine::SetLimits(uint32_t budgetMs, uint64_t heapBytes) {
  g_budgetMs.store(budgetMs ? budgetMs : kTimeBudget.count());
  g_heapCap.store(heapBytes ? heapBytes : kHeapCap);
}

uint64_t Engine::HostObjects() {
  std::lock_guard lock(mutex_);
  return fields_.size();
}

uint64_t Engine::Pins() {
  std::lock_guard lock(mutex_);
  return nextPin_ - freePins_.size();
}

void LogScriptError(const std::wstring& what, const std::wstring& error) { LogError(what + L": " + error); }

}  // namespace script

extern "C" {

int orlo_script_timed_out(void* udata) { return static_cast<script::Engine*>(udata)->TimedOut() ? 1 : 0; }

// Seconds east of UTC at the instant `time` (milliseconds since 1970);
// localtime_r, unlike mktime, reads the zone data only once.
int orlo_script_local_tzoffset(double time) {
  constexpr double kMsPerSecond = 1000.0;
  // ECMAScript's time values lie within 8.64e15 ms of 1970.
  constexpr double kLimit = 8.64e15;
  if (!(time >= -kLimit && time <= kLimit)) return 0;
  const time_t seconds = static_cast<time_t>(std::floor(time / kMsPerSecond));
  struct tm local {};
  if (!localtime_r(&seconds, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff);
}

int orlo_script_stack_low(void) {
  if (script::Engine* running = script::t_running) {
    // Once past the budget, every check fails, so a script that catches the
    // error and matches again gets no further.
    thread_local unsigned checks = 0;
    if (running->PastBudget() || (++checks % script::kClockEveryStackChecks == 0 && running->TimedOut())) return 1;
  }
  thread_local char* low = nullptr;
  thread_local std::size_t margin = 0;
  if (!low) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* base = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    low = static_cast<char*>(base);
    margin = std::min(script::kStackMargin, size / 4);
  }
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  return here < low + margin ? 1 : 0;
}

}  // extern "C"
