/*
 * Binds the four global function tables when the module loads and clears them when it unloads.
 * Each table is requested from its service by name, and one that cannot be had stays null, which
 * callers must expect.
 */
#include "ZUVI/TableClient.h"

#include <cstdio>

#include "ZUVI/details/HFTServices.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"

extern "C" {
// Null is a constant initializer, so it is in place before the load-time constructor runs and
// cannot overwrite a bound table later.
void** g_DocmodelHFT = nullptr;
void** g_PDEReadHFT = nullptr;
void** g_PDEWriteHFT = nullptr;
void** g_AcroFormHFT = nullptr;
}

namespace ZUVI {

namespace {

template <class I>
void Fetch(const char* service, void**& global) {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString(service, &atom);
  // A table already bound is kept, so running InitializeTables again only retries the missing
  // ones.
  if (global) return;
  try {
    SP::ServiceObjectPtr object = SP::GetService(atom);
    if (!object) return;
    auto* table_service = static_cast<I*>(object.get());
    table_service->ProvideHFT(&global);
  } catch (const ServiceObjectException&) {
    // A table that cannot be had stays empty; the module still loads.
    global = nullptr;
  } catch (...) {
    global = nullptr;
  }
}

}  // namespace

void InitializeTables() {
  Fetch<DocmodelHFTService>("DocmodelService", g_DocmodelHFT);
  Fetch<PDEReadHFTService>("PDEReadService", g_PDEReadHFT);
  Fetch<PDEWriteHFTService>("PDEWriteService", g_PDEWriteHFT);
  Fetch<AcroFormHFTService>("AcroFormService", g_AcroFormHFT);
}

// Only forgets the pointers; nothing is freed here.
void FinalizeTables() {
  g_DocmodelHFT = nullptr;
  g_PDEReadHFT = nullptr;
  g_PDEWriteHFT = nullptr;
  g_AcroFormHFT = nullptr;
}

}  // namespace ZUVI

__attribute__((constructor)) static void __initialize_zuvi_proxy() { ZUVI::InitializeTables(); }
__attribute__((destructor)) static void __finalize_zuvi_proxy() { ZUVI::FinalizeTables(); }
