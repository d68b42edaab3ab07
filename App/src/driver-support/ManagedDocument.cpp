/*
 * Opens a file through the document manager, runs the caller's body on the document and closes it
 * again, turning each stage's ServiceObjectException into a message and an exit code. The overload
 * without a password passes null on to the other one, which then gives the manager no password
 * callback. A failed open ends the work before the body runs, while a body that fails with a
 * ServiceObjectException still reaches the close.
 */
#include "ManagedDocument.h"

#include <cstdio>

#include "DriverArgs.h"
#include "ZUVI/PDTypes.h"
#include "bl/DocManager.h"
#include "service-common/ServiceProviderClient.h"

namespace driver {

namespace {

// The caller's password, given to the first request only: a wrong one ends
// the open instead of being tried again.
struct OfferedPassword {
  // Borrowed: the caller's string has to outlive the open, since OfferPassword hands out a pointer
  // into it.
  const std::wstring* password;
  bool offered = false;
};

int OfferPassword(void* data, const wchar_t** password) {
  auto* offer = static_cast<OfferedPassword*>(data);
  // Cancelling is the answer to a second request, so a wrong password can't make the manager ask
  // for ever.
  if (!offer || !password || !offer->password || offer->offered) return PDResultCancelled;
  offer->offered = true;
  *password = offer->password->c_str();
  return 0;
}

}  // namespace

int WithManagedDocument(const char* program, const std::wstring& path, const std::string& file,
                        const std::function<int(BLDocument*)>& body) {
  return WithManagedDocument(program, path, file, nullptr, body);
}

int WithManagedDocument(const char* program, const std::wstring& path, const std::string& file,
                        const std::wstring* password, const std::function<int(BLDocument*)>& body) {
  auto manager = SP::GetServiceAs<BLDocManager>("DocManager");
  if (!manager) {
    std::fprintf(stderr, "%s: no document manager\n", program);
    return kExitFailed;
  }
  BLDocument* raw = nullptr;
  uint32_t id = 0;
  OfferedPassword offer{password};
  // Holds pointers to the locals raw, id and offer, which stay alive through the synchronous
  // OpenDocumentEx call below.
  const _BLDocManagerOpenDocumentExCtx ctx{path.c_str(),
                                           L"",
                                           BLDocOpen_NoProgress | BLDocOpen_NoRecent,
                                           password ? &OfferPassword : nullptr,
                                           password ? &offer : nullptr,
                                           &raw,
                                           &id};
  try {
    manager->OpenDocumentEx(&ctx);
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "%s: %s does not open (code %d)\n", program, file.c_str(), e.GetCode());
    return kExitUnusable;
  }
  const auto document = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(raw);
  // An open that raises nothing may still leave raw null, so this is checked apart from the
  // exception.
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
    // Runs after a failed body too; false closes without saving.
    manager->CloseDocument(false, document.get());
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "%s: the document manager did not close %s (code %d)\n", program, file.c_str(),
                 e.GetCode());
    // A failed close replaces even a successful result of the body.
    status = kExitFailed;
  }
  return status;
}

}  // namespace driver
