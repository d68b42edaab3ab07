// Factories by atom, as the services that make objects by name keep them: a
// factory is held with one reference from its registration until it is
// unregistered, replaced or the application cleans up. Every release happens
// after the table is consistent again and outside its lock, because a
// factory's last release may call back into the service that held it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "logger/Logger.h"
#include "service-common/service_object.h"
#include "service-common/so_result.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"

namespace SODetails {

template <class F>
class FactoryTable {
 public:
  using FactoryPtr = BasicServiceObjectPtr<F>;

  // What a second registration under the same atom does.
  enum class Again { kKeepFirst, kReplace };

  explicit FactoryTable(Again again) : again_(again) {}
  ~FactoryTable() {
    responder_.reset();
    Clear();
  }
  FactoryTable(const FactoryTable&) = delete;
  FactoryTable& operator=(const FactoryTable&) = delete;

  // 0 held; 12 when the atom has a factory and the first one stays; 3 for
  // no factory. A replaced factory goes after the new one is held (they may
  // be the same).
  int32_t Register(uint32_t atom, F* factory) {
    if (!factory) return SOResult::kInvalidArgument;
    FactoryPtr held(factory);
    FactoryPtr replaced;
    std::lock_guard lock(mutex_);
    auto [it, added] = factories_.try_emplace(atom);
    if (!added && again_ == Again::kKeepFirst) return SOResult::kAlreadyPresent;
    replaced = std::exchange(it->second, std::move(held));
    return SOResult::kOk;
  }

  // 0 gone; 8 when the atom has no factory.
  int32_t Unregister(uint32_t atom) {
    FactoryPtr gone;
    std::lock_guard lock(mutex_);
    auto it = factories_.find(atom);
    if (it == factories_.end()) return SOResult::kNotFound;
    gone = std::move(it->second);
    factories_.erase(it);
    return SOResult::kOk;
  }

  // The factory with one more reference, kept while the caller runs it even
  // if it unregisters itself meanwhile; empty for an atom without one.
  FactoryPtr Find(uint32_t atom) const {
    std::lock_guard lock(mutex_);
    auto it = factories_.find(atom);
    return it == factories_.end() ? FactoryPtr() : it->second;
  }

  // The atoms that have a factory, in ascending order.
  std::vector<uint32_t> Atoms() const {
    std::vector<uint32_t> atoms;
    std::lock_guard lock(mutex_);
    atoms.reserve(factories_.size());
    for (const auto& entry : factories_) atoms.push_back(entry.first);
    return atoms;
  }

  void Clear() {
    std::map<uint32_t, FactoryPtr> gone;
    std::lock_guard lock(mutex_);
    gone.swap(factories_);
  }

  // Empties the table, and runs `also` first, each time "AppIsCleaningUp"
  // arrives from now on. Without a notification service the table only
  // empties when it goes; `owner` names it in the log.
  void ClearOnCleanUp(const wchar_t* owner, std::function<void()> also = {}) {
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString("AppIsCleaningUp", &atom);
    if (atom == SL::kNoAtom) return;
    try {
      responder_ = std::make_unique<ns::DirectResponder<>>(
          atom, [this, also = std::move(also)](BasicServiceObjectPtr<ServiceObject>, void*, bool*) {
            if (also) also();
            Clear();
          });
    } catch (const ServiceObjectException& e) {
      ORLO_LOG(2) << owner << L" cannot listen for the clean-up: " << e.GetMessage();
    }
  }

  // Stops listening for the clean-up; the factories stay.
  void StopClearingOnCleanUp() { responder_.reset(); }

 private:
  const Again again_;
  mutable std::mutex mutex_;
  std::map<uint32_t, FactoryPtr> factories_;
  std::unique_ptr<ns::DirectResponder<>> responder_;
};

}  // namespace SODetails
