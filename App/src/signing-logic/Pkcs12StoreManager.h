// The user's PKCS#12 stores, one per file path, and the file that keeps
// their certificates' names (never a password) between runs.
#pragma once

#include <map>
#include <string>

#include "Pkcs12SignCertificateStore.h"

namespace signing {

class Pkcs12StoreManager {
 public:
  using EnumCallback = int (*)(const wchar_t* path, SigningLogicCertificateStore* store, void* context);

  // An empty store kept under the path, replacing what was kept there.
  Ptr<SigningLogicCertificateStore> NewStore(const std::wstring& path);
  // The file's store kept under the path; the store's exception passes and
  // the list stays as it was when the file does not open.
  Ptr<SigningLogicCertificateStore> LoadStore(const std::wstring& path, const wchar_t* password);
  Ptr<SigningLogicCertificateStore> FindStore(const std::wstring& path) const;
  // Every store in path order; the first nonzero answer stops the walk.
  int EnumStores(EnumCallback callback, void* context) const;
  void RemoveStore(const std::wstring& path);

  // Replaces the list by the stores recorded in the file whose PKCS#12
  // files are unchanged.
  void Load(const std::wstring& file);
  // Writes the stores that hold a certificate and whose files can be read;
  // the old file stays whole when the new one cannot be written.
  void Save(const std::wstring& file) const;

 private:
  std::map<std::wstring, Ptr<SigningLogicCertificateStore>> stores_;
};

}  // namespace signing
