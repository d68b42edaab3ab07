// The atom client: forwards the atom entry points to the atom-table library.
#include "service-common/so_result.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/dll_module.h"
#include "support/atom_table.h"

namespace {

struct HolderState {
  std::mutex mutex;
  std::shared_ptr<DllModule> module;
  // Non-null while the library is held; read without the mutex on every call.
  std::atomic<DllModule*> loaded{nullptr};
  // Closed loaders stay allocated: a caller racing with Done may still hold
  // the address it read from `loaded`.
  std::vector<std::shared_ptr<DllModule>> retired;
};

// Made on first use and freed when the module is unloaded; a use after that
// (from another exit handler of the module) makes it anew.
std::atomic<HolderState*> g_state{nullptr};

HolderState& State() {
  HolderState* state = g_state.load(std::memory_order_acquire);
  if (state) return *state;
  auto* made = new HolderState;
  if (g_state.compare_exchange_strong(state, made, std::memory_order_acq_rel)) return *made;
  delete made;
  return *state;
}

// Each cached address is resolved once; racing first uses store the same value.
template <class F>
struct ProcCache {
  std::atomic<F> fn{nullptr};
  std::atomic<DllModule*> from{nullptr};
};

template <class F>
F Resolve(ProcCache<F>& cache, const char* name) {
  DllModule* module = State().loaded.load(std::memory_order_acquire);
  if (!module) {
    AtomTableModuleHolder::Get();
    module = State().loaded.load(std::memory_order_acquire);
    if (!module) return nullptr;
  }
  if (cache.from.load(std::memory_order_acquire) == module) return cache.fn.load(std::memory_order_acquire);
  F fn = module->GetProcAs<F>(name);
  cache.fn.store(fn, std::memory_order_release);
  cache.from.store(fn ? module : nullptr, std::memory_order_release);
  return fn;
}

using GetAtomFn = int (*)(const char*, uint32_t*);
using GetStringFn = int (*)(uint32_t, const char**);
using HashFn = int (*)(const void*, uint32_t, uint32_t*);

ProcCache<GetAtomFn> g_get_atom;
ProcCache<GetStringFn> g_get_string;
ProcCache<HashFn> g_hash;

}  // namespace

std::shared_ptr<DllModule> AtomTableModuleHolder::Get() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.module) {
    s.module = std::make_shared<DllModule>(AtomTableNames::kLibrary, DllModuleDetail::kLoadLocal);
    s.loaded.store(s.module->IsLoaded() ? s.module.get() : nullptr, std::memory_order_release);
  }
  return s.module;
}

std::shared_ptr<DllModule> AtomTableModuleHolder::Peek() {
  HolderState* s = g_state.load(std::memory_order_acquire);
  if (!s) return {};
  std::lock_guard lock(s->mutex);
  return s->module && s->module->IsLoaded() ? s->module : nullptr;
}

void AtomTableModuleHolder::Done() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.loaded.store(nullptr, std::memory_order_release);
  if (!s.module) return;
  s.module->Free();
  s.retired.push_back(std::move(s.module));
}

extern "C" int SLGetAtomFromString(const char* text, uint32_t* atom) {
  GetAtomFn fn = Resolve(g_get_atom, "__AtomTable_SLGetAtomFromString");
  return fn ? fn(text, atom) : 2;
}

extern "C" int SLGetStringFromAtom(uint32_t atom, const char** text) {
  GetStringFn fn = Resolve(g_get_string, "__AtomTable_SLGetStringFromAtom");
  return fn ? fn(atom, text) : 2;
}

extern "C" int CalculateSequenceHash(const void* bytes, uint32_t count, uint32_t* hash) {
  HashFn fn = Resolve(g_hash, "__AtomTable_CalculateSequenceHash");
  return fn ? fn(bytes, count, hash) : 2;
}

extern "C" int SLGetAtomFromStringW(const wchar_t* text, uint32_t* atom) {
  if (!atom) return SOResult::kInvalidArgument;
  if (!text || !*text) {
    *atom = 0;
    return SOResult::kOk;
  }
  const size_t length = wcsnlen(text, 8192);
  std::string narrow;
  const int rc = SLConvertUnicodeToACP_SDBased(text, length, &narrow);
  if (rc != 0) return rc;
  return SLGetAtomFromString(narrow.c_str(), atom);
}

// Every module loads the atom table when it is loaded and lets go of it when
// it is unloaded.
__attribute__((constructor)) static void __atom_initializer() { AtomTableModuleHolder::Get(); }
__attribute__((destructor)) static void __atom_finalizer() {
  AtomTableModuleHolder::Done();
  delete g_state.exchange(nullptr, std::memory_order_acq_rel);
}
