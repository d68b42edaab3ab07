#include "ManagedDocument.h"

#include <cstdio>

#include "DriverArgs.h"
#include "bl/DocManager.h"
#include "service-common/ServiceProviderClient.h"

namespace driver {

int WithManagedDocument(const char* program, const std::wstring& path, const std::string& file,
                        const std::function<int(BLDocument*)>& body) {
  auto manager = SP::GetServiceAs<BLDocManager>("DocManager");
  if (!manager) {
    std::fprintf(stderr, "%s: no document manager\n", program);
    return kExitFailed;
  }
  BLDocument* raw = nullptr;
  uint32_t id = 0;
  const _BLDocManagerOpenDocumentExCtx ctx{
      path.c_str(), L"", BLDocOpen_NoProgress | BLDocOpen_NoRecent, nullptr, nullptr, &raw, &id};
  try {
    manager->OpenDocumentEx(&ctx);
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "%s: %s does not open (code %d)\n", program, file.c_str(), e.GetCode());
    return kExitUnusable;
  }
  const auto document = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(raw);
  if (!document) {
    std::fprintf(stderr, "%s: the document manager opened no document from %s\n", program, file.c_str());
    return kExitUnusable;
  }
  int status = kExitFailed;
  try {
    status = body(document.get());
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "%s: failed with code %d in %s: %ls\n", program, e.GetCode(), e.GetFunction().c_str(),
                 e.GetMessage().c_str());
    status = kExitFailed;
  }
  try {
    manager->CloseDocument(false, document.get());
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "%s: the document manager did not close %s (code %d)\n", program, file.c_str(),
                 e.GetCode());
    status = kExitFailed;
  }
  return status;
}

}  // namespace driver
