/*
 * Finds the UiBridge service by its atom anew on each call and passes start, stop and fetch on to
 * it. Without the service, start and stop return kFailed and the fetch returns null.
 */
#include "ui/UiBridgeClient.h"

#include <mutex>

#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace UI {

namespace {

constexpr uint32_t kNoAtom = 0xFFFFFFFFu;

SODetails::BasicServiceObjectPtr<UiBridge> Service() {
  SP::ServiceObjectPtr object = SP::GetService(atom_UiBridge());
  if (!object) return {};
  return SODetails::BasicServiceObjectPtr<UiBridge>(static_cast<UiBridge*>(object.get()));
}

}  // namespace

uint32_t atom_UiBridge() {
  static std::once_flag once;
  static uint32_t atom = kNoAtom;
  // The lookup runs once per process; if it leaves the atom unset, later calls keep returning
  // kNoAtom.
  std::call_once(once, [] { SLGetAtomFromString("UiBridge", &atom); });
  return atom;
}

int32_t StartUiBridge(IUiBridge* bridge) {
  auto service = Service();
  if (!service) return SOResult::kFailed;
  service->StartUiBridge(bridge);
  return SOResult::kOk;
}

int32_t StopUiBridge() {
  auto service = Service();
  if (!service) return SOResult::kFailed;
  service->DoneUiBridge();
  return SOResult::kOk;
}

IUiBridge* GetIUiBridge() {
  auto service = Service();
  if (!service) return nullptr;
  IUiBridge* bridge = nullptr;
  service->GetIUiBridge(&bridge);
  // A service that holds no bridge throws, unlike an absent service, so callers must handle both.
  if (!bridge)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "GetIUiBridge", __FILE__, __LINE__);
  return bridge;
}

}  // namespace UI
