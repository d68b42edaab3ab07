#include "FontSourceGetters.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "support-proxy/dll_module.h"
#include "support/FontSource.h"

// Tests build this file against their own fixture libraries.
#ifndef ORLO_FONT_SOURCE_LIBRARY
#define ORLO_FONT_SOURCE_LIBRARY "font-source.so"
#endif

namespace {

const char* const kFontSourceLibrary = ORLO_FONT_SOURCE_LIBRARY;

// The loaded library and its three entry points. The first calls may come
// from several threads at once (the catalogue fills itself on a thread of its
// own while fonts load elsewhere): loading and each first resolution happen
// under one mutex; a load that fails is tried again by the next call.
class FontSourceModuleProxy {
 public:
  // Made on first use; after its destruction at process exit every call is
  // an error instead of a use of the dead object.
  static FontSourceModuleProxy& Instance() {
    if (destroyed_.load()) throw std::logic_error("Dead Reference Detected");
    static FontSourceModuleProxy instance;
    return instance;
  }

  bool LazyLoad() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (module_.IsLoaded()) return true;
    // Local binding; a bare name is looked up in Frameworks, then PlugIns.
    module_.Load(kFontSourceLibrary, DllModuleDetail::kLoadLocal);
    return module_.IsLoaded();
  }

  template <class Fn>
  Fn Resolve(std::atomic<Fn>& slot, const char* name) {
    if (Fn fn = slot.load(std::memory_order_acquire)) return fn;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!module_.IsLoaded()) return nullptr;
    Fn fn = module_.GetProcAs<Fn>(name);
    slot.store(fn, std::memory_order_release);  // a missing export stays empty: looked up again
    return fn;
  }

  std::atomic<GetFontMemoryProviderFn> getFontMemoryProvider{nullptr};
  std::atomic<GetFontSourceInfoFn> getFontSourceInfo{nullptr};
  std::atomic<GetFontCMapTableFactoryFn> getFontCMapTableFactory{nullptr};

 private:
  FontSourceModuleProxy() = default;
  ~FontSourceModuleProxy() { destroyed_ = true; }

  std::mutex mutex_;
  DllModule module_;
  static std::atomic<bool> destroyed_;
};

std::atomic<bool> FontSourceModuleProxy::destroyed_{false};

template <class Result, class Fn>
Result* Call(std::atomic<Fn> FontSourceModuleProxy::*slot, const char* name) {
  FontSourceModuleProxy& proxy = FontSourceModuleProxy::Instance();
  if (!proxy.LazyLoad()) return nullptr;
  Fn fn = proxy.Resolve(proxy.*slot, name);
  return fn != nullptr ? fn() : nullptr;
}

}  // namespace

namespace Apple {

IFontSourceInfo* GetFontSourceInfo() {
  return Call<IFontSourceInfo>(&FontSourceModuleProxy::getFontSourceInfo, "GetFontSourceInfo");
}

IFontMemoryProvider* GetFontMemoryProvider() {
  return Call<IFontMemoryProvider>(&FontSourceModuleProxy::getFontMemoryProvider, "GetFontMemoryProvider");
}

IFontCMapTableFactory* GetFontCMapTableFactory() {
  return Call<IFontCMapTableFactory>(&FontSourceModuleProxy::getFontCMapTableFactory, "GetFontCMapTableFactory");
}

}  // namespace Apple
