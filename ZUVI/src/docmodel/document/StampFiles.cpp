// The doors through which the predefined-appearance store reaches documents:
// stamp files opened into private documents, their first page imported into
// the owning document, and a repository's document store.
#include "document/StampFiles.h"

#include "annotations/PredefinedAppStreamsMan.h"
#include "document/Document.h"
#include "resources/Repository.h"
#include "security/CryptSystem.h"

namespace Core {

namespace {

// A stamp file is opened without asking for a password; one that the empty
// user password does not open can't be decrypted and is no stamp.
class StampDocument : public Document {
 public:
  ~StampDocument() override { StopPageLoader(); }
  bool AuthenticateUserPassword() override {
    auto crypt = GetPDFFile().GetCryptSystem();
    return !crypt || !crypt->IsSecured() || crypt->AuthenticateUserPassword(std::wstring());
  }
};

std::shared_ptr<void> OpenStampFile(const std::wstring& path) {
  auto document = std::make_shared<StampDocument>();
  if (!document->Load(path, FileInfoCtx{}, nullptr)) return nullptr;
  return document;
}

std::shared_ptr<XObjectForm> ImportStamp(Repository& owner, void* parsed) {
  Document* target = owner.GetDocument();
  if (!target || !parsed) return nullptr;
  return target->ImportIcon(*static_cast<StampDocument*>(parsed), 0);
}

PredefinedAppStreamsMan* StoreOf(Repository& repository) {
  Document* document = repository.GetDocument();
  return document ? &document->GetPredefinedAppStreamsMan() : nullptr;
}

}  // namespace

void InstallStampDoors() {
  // Documents are made on many threads at once: the doors are set once, and
  // every later constructor waits for that before it reads them.
  static const bool installed = [] {
    PredefinedAppStreamsMan::m_Doors = StampDoors{OpenStampFile, ImportStamp, StoreOf};
    return true;
  }();
  (void)installed;
}

}  // namespace Core
