/*
 * Reads the description of one locale folder into text fields and lends them out as a record of C
 * pointers. The JSON goes through a SAX reader that keeps the top-level members in document order,
 * so a repeated name is checked each time and its last value stays. ReadInfo then matches those
 * members against a table of known fields. GetLocaleInformation fills the record on first use and
 * caches it, and reading or assigning texts drops that cache because the pointers lead into the
 * strings.
 */
#include "LocaleConfig.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "support-proxy/conv.h"

namespace localization {

namespace {

// Value kinds numbered as the description format's first reader numbered
// them; its error texts name these numbers.
enum ValueType { kObject = 0, kArray = 1, kString = 2, kBool = 3, kInt = 4, kReal = 5, kNull = 6 };

[[noreturn]] void TypeError(int actual, int expected) {
  std::ostringstream os;
  os << "value type is " << actual << " not " << expected;
  throw std::runtime_error(os.str());
}

struct Member {
  std::string name;
  int type = kNull;
  std::string text;
};

// Collects the top level's kind and, for an object, its members in document
// order (repeated names included); deeper values are only skipped.
class TopLevelReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  int top_type = kNull;
  std::vector<Member> members;

  bool null() override { return Scalar(kNull); }
  bool boolean(bool) override { return Scalar(kBool); }
  // An integer too large for 64 bits reaches number_float instead and so counts as kReal.
  bool number_integer(number_integer_t) override { return Scalar(kInt); }
  bool number_unsigned(number_unsigned_t) override { return Scalar(kInt); }
  bool number_float(number_float_t, const string_t&) override { return Scalar(kReal); }
  bool string(string_t& s) override {
    // Only a string directly inside the top-level object is kept; one in a nested object or array
    // arrives at depth 2 or more.
    if (depth_ == 1 && !members.empty()) members.back().text = s;
    return Scalar(kString);
  }
  bool binary(binary_t&) override { return Scalar(kNull); }
  bool start_object(std::size_t) override { return Open(kObject); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(kArray); }
  bool end_array() override { return Close(); }
  bool key(string_t& k) override {
    // The kind stays kNull until Note sees the value that follows this key.
    if (depth_ == 1) members.push_back(Member{k, kNull, {}});
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // A value at depth 0 is the top level itself; one at depth 1 belongs to the key read last.
  void Note(int type) {
    if (depth_ == 0) top_type = type;
    else if (depth_ == 1 && top_type == kObject && !members.empty()) members.back().type = type;
  }
  bool Scalar(int type) {
    Note(type);
    return true;
  }
  bool Open(int type) {
    // Noted before the depth grows, so a container counts as a value of its parent: in
    // {"Encoding": {}} the inner object sets that member's type to 0.
    Note(type);
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
};

}  // namespace

LocaleConfig::LocaleConfig(const std::filesystem::path& info_path) { ReadInfo(info_path); }

// The cache pointer is left out and starts as null, so the copy never lends pointers into the
// strings of `o`.
LocaleConfig::LocaleConfig(const LocaleConfig& o)
    : LangID(o.LangID),
      LangName(o.LangName),
      LangNameNative(o.LangNameNative),
      CountryID(o.CountryID),
      CountryName(o.CountryName),
      CountryNameNative(o.CountryNameNative),
      Encoding(o.Encoding),
      catalog_path_(o.catalog_path_) {}

LocaleConfig& LocaleConfig::operator=(const LocaleConfig& o) {
  if (this != &o) {
    // Copying first means that a failed allocation leaves this object unchanged.
    LocaleConfig copy(o);
    LangID = std::move(copy.LangID);
    LangName = std::move(copy.LangName);
    LangNameNative = std::move(copy.LangNameNative);
    CountryID = std::move(copy.CountryID);
    CountryName = std::move(copy.CountryName);
    CountryNameNative = std::move(copy.CountryNameNative);
    Encoding = std::move(copy.Encoding);
    catalog_path_ = std::move(copy.catalog_path_);
    record_ref_ = nullptr;
  }
  return *this;
}

namespace {
// A file that cannot be opened gives the same empty result as an empty file.
std::string ReadBytes(const std::string& path) {
  std::string bytes;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) bytes.append(buffer, n);
  return bytes;
}
}  // namespace

void LocaleConfig::ReadInfo(const std::filesystem::path& info_path) {
  std::string text = ReadBytes(info_path.string());
  // A file holding nothing but the three-byte mark is left as it is; it has no value to parse and
  // is refused below.
  if (text.size() >= 4 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  ReadInfo(text);
}

void LocaleConfig::ReadInfo(const std::string& text) {
  TopLevelReader reader;
  // The last two arguments refuse text after the value and refuse comments.
  const bool parsed = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true, false);
  // A broken text counts as null even if its start was an object: {"LangID": "de", ends as "value
  // type is 6 not 0".
  const int top = parsed ? reader.top_type : kNull;
  if (top != kObject) TypeError(top, kObject);

  // Each row sets exactly one of the two targets.
  struct Field {
    const char* name;
    std::string* narrow;
    std::wstring* wide;
  };
  const Field fields[] = {{"LangID", &LangID, nullptr},
                          {"LangName", &LangName, nullptr},
                          {"LangNameNative", nullptr, &LangNameNative},
                          {"CountryID", &CountryID, nullptr},
                          {"CountryName", &CountryName, nullptr},
                          {"CountryNameNative", nullptr, &CountryNameNative},
                          {"Encoding", &Encoding, nullptr}};
  for (const Member& m : reader.members) {
    for (const Field& f : fields) {
      // Names must match exactly, case included; others are ignored whatever their kind.
      if (m.name != f.name) continue;
      if (m.type != kString) TypeError(m.type, kString);
      if (f.narrow) *f.narrow = m.text;
      else *f.wide = conv::a2w(m.text);
    }
  }
  record_ref_ = nullptr;
}

// Writes the mutable record although const, so callers sharing an object between threads need a
// lock; LocaleManagerImpl holds lock_ around its calls.
const _LocaleInfo* LocaleConfig::GetLocaleInformation() const {
  if (record_ref_) return record_ref_;
  record_.LangID = LangID.c_str();
  record_.LangName = LangName.c_str();
  record_.LangNameNative = LangNameNative.c_str();
  record_.CountryID = CountryID.c_str();
  record_.CountryName = CountryName.c_str();
  record_.CountryNameNative = CountryNameNative.c_str();
  record_.Encoding = Encoding.c_str();
  record_.Reserved = nullptr;
  record_ref_ = &record_;
  return record_ref_;
}

void LocaleConfig::LoadCatalog(std::vector<char>& bytes) const {
  // Without a path the caller's vector keeps its content; with an unreadable file it becomes
  // empty.
  if (catalog_path_.empty()) return;
  // Wide paths are UTF-8 on disk, whatever the process locale says.
  const std::string content = ReadBytes(conv::w2a(catalog_path_));
  std::vector<char> buffer(content.begin(), content.end());
  bytes = std::move(buffer);
}

}  // namespace localization
