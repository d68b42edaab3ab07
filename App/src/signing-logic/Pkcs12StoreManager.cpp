/*
 * Keeps the stores in a map by file path and carries them between runs as a JSON array, with one
 * entry per store: the path, the MD5 text and the certificates' names. Save asks each store for
 * its records and hashes its file. Load goes the other way, compares each recorded hash with the
 * file and rebuilds the store from the names alone, so it needs no password. The password is asked
 * for again when a certificate is fetched for signing.
 */
#include "Pkcs12StoreManager.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "RegularFile.h"
#include "atomic-file/AtomicFile.h"
#include "support-proxy/conv.h"

namespace signing {

namespace {

using nlohmann::json;

// A store file of many hundred certificates is some hundred kilobytes.
constexpr size_t kMaxStoreFileBytes = 16u << 20;

std::string Narrow(const std::wstring& text) { return conv::w2a(text); }
std::wstring Wide(const std::string& text) { return conv::a2w(text); }

// A member that must be a string: the reader's exception otherwise.
std::wstring Text(const json& object, const char* key) { return Wide(object.at(key).get<std::string>()); }

// Load reads these same five keys and gives up at an entry that lacks one, so the two must change
// together.
json InfoObject(SigningLogicCertificateInfo& info) {
  const InfoTexts t = ReadInfo(info);
  json object = json::object();
  object["C"] = Narrow(t.country);
  object["CN"] = Narrow(t.name);
  object["E"] = Narrow(t.email);
  object["O"] = Narrow(t.organization);
  object["OU"] = Narrow(t.unit);
  return object;
}

// The entry of one store, or null when it is left out.
json EntryOf(const std::wstring& path, SigningLogicCertificateStore& store) {
  std::wstring hash;
  if (!_CalculateFileHash(path, &hash)) return nullptr;
  uint32_t count = 0;
  // Leaves out stores made by NewStore that never got a certificate. Below, one record that cannot
  // be had drops the whole entry rather than leaving it incomplete.
  if (store.GetNumCertificates(&count) != SOResult::kOk || count == 0) return nullptr;
  json infos = json::array();
  for (uint32_t i = 0; i < count; ++i) {
    SigningLogicCertificateInfo* raw = nullptr;
    if (store.GetCertificateInfo(i, &raw) != SOResult::kOk || !raw) return nullptr;
    auto info = Ptr<SigningLogicCertificateInfo>::Attach(raw);
    infos.push_back(InfoObject(*info));
  }
  json entry = json::object();
  entry["MD5"] = Narrow(hash);
  entry["info"] = std::move(infos);
  entry["path"] = Narrow(path);
  return entry;
}

// The process id keeps processes apart and the counter keeps calls within one process apart. For
// "stores.json" in process 4242 the first name is ".stores.json.tmp-4242-1".
std::string TemporaryBeside(const std::filesystem::path& file) {
  static std::atomic<unsigned> made{0};
  const auto name = "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                    std::to_string(made.fetch_add(1) + 1);
  return (file.parent_path() / name).string();
}

}  // namespace

Ptr<SigningLogicCertificateStore> Pkcs12StoreManager::NewStore(const std::wstring& path) {
  auto store = NewPkcs12SignCertificateStore(path);
  stores_[path] = store;
  return store;
}

Ptr<SigningLogicCertificateStore> Pkcs12StoreManager::LoadStore(const std::wstring& path, const wchar_t* password) {
  // Must come before the map is touched: when it throws, the entry under this path is still the
  // old one.
  auto store = LoadPkcs12SignCertificateStore(path, password);
  stores_[path] = store;
  return store;
}

Ptr<SigningLogicCertificateStore> Pkcs12StoreManager::FindStore(const std::wstring& path) const {
  // Paths are compared as text, so two spellings of one file are two entries.
  const auto it = stores_.find(path);
  return it == stores_.end() ? nullptr : it->second;
}

int Pkcs12StoreManager::EnumStores(EnumCallback callback, void* context) const {
  if (!callback) return SOResult::kInvalidArgument;
  // The callback must not remove the store it is given from this manager, as the walk still stands
  // on that entry. The pointer is only lent for the call.
  for (const auto& [path, store] : stores_) {
    if (const int answer = callback(path.c_str(), store.get(), context)) return answer;
  }
  return SOResult::kOk;
}

// Drops only the manager's reference: the PKCS#12 file is untouched, a caller's own Ptr stays
// valid, and an unknown path is ignored.
void Pkcs12StoreManager::RemoveStore(const std::wstring& path) { stores_.erase(path); }

void Pkcs12StoreManager::Load(const std::wstring& file) {
  // Cleared before reading, so a file that is missing, too large or not JSON leaves an empty list,
  // not the old one.
  stores_.clear();
  std::string text;
  if (ReadRegularFile(NarrowPath(file), kMaxStoreFileBytes, &text) != ReadOutcome::kRead) return;
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return;
  // The reader's type errors end the load; what was loaded before stays.
  try {
    // A root that is not an array throws here and ends the load with nothing in the list.
    for (const json& element : root.get_ref<const json::array_t&>()) {
      if (!element.is_object()) break;
      const std::wstring path = Text(element, "path");
      // A changed or unreadable PKCS#12 file skips just its own entry, whereas a malformed entry
      // ends the walk.
      if (!_CheckFileHash(path, Text(element, "MD5"))) continue;
      std::vector<Ptr<SigningLogicCertificateInfo>> infos;
      for (const json& fields : element.at("info").get_ref<const json::array_t&>()) {
        auto info = CreateSignCertificateInfo();
        info->SetName(Text(fields, "CN").c_str());
        info->SetEmailAddress(Text(fields, "E").c_str());
        info->SetOrganizationName(Text(fields, "O").c_str());
        info->SetOrganizationUnitName(Text(fields, "OU").c_str());
        info->SetCountryName(Text(fields, "C").c_str());
        infos.push_back(std::move(info));
      }
      // Entered only once all the records are read, so an entry that breaks off midway adds
      // nothing. If a path occurs twice, the later entry wins.
      stores_[path] = MakePkcs12SignCertificateStore(path, infos);
    }
  } catch (const json::exception&) {
  }
}

void Pkcs12StoreManager::Save(const std::wstring& file) const {
  json list = json::array();
  for (const auto& [path, store] : stores_) {
    try {
      json entry = EntryOf(path, *store);
      // With every store left out the list stays an empty array, and "[]" is what gets written.
      if (!entry.is_null()) list.push_back(std::move(entry));
    } catch (const ServiceObjectException&) {
      // A store that cannot answer is left out, like one without a certificate.
    }
  }
  // Compact, with every object's members in key order (the library's
  // objects are sorted maps); text that is not UTF-8 cannot occur, as every
  // string comes from a wide text.
  const std::string text = list.dump(-1, ' ', false, json::error_handler_t::replace);
  const std::filesystem::path target(NarrowPath(file));
  // An empty path, or one ending in a slash such as "data/", names no file, and nothing is
  // written.
  if (target.empty() || target.filename().empty()) return;
  // A bare "stores.json" has no parent, so the current folder stands in for it.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  atomic_file::WriteAtomically(folder.string(), target.string(), TemporaryBeside(target), text);
}

}  // namespace signing
