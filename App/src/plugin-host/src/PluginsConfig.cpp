#include "PluginsConfig.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include "TimeText.h"
#include "support-proxy/conv.h"

namespace PluginHost {

namespace {

constexpr const char* kName = "PLUGIN_NAME";
constexpr const char* kPath = "PLUGIN_PATH";
constexpr const char* kVersion = "PLUGIN_VERSION";
constexpr const char* kApiVersion = "PLUGIN_API_VERSION";
constexpr const char* kTime = "PLUGIN_REGISTRATION_TIME";
constexpr const char* kIndent = "    ";
constexpr wchar_t kReplacement = 0xFFFD;
constexpr uint32_t kLastCodePoint = 0x10FFFF;

void WriteEscape(std::string& out, uint32_t unit) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// ASCII only: quotes, backslashes and control characters escaped, every
// other character outside printable ASCII as \u escapes; one above U+FFFF as
// its UTF-16 surrogate pair, so that any JSON reader gets the character back.
void WriteString(std::string& out, const std::wstring& text) {
  out += '"';
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c > kLastCodePoint || (c >= 0xD800 && c <= 0xDFFF)) {
      // No character: a lone surrogate would make the whole file unreadable.
      WriteEscape(out, kReplacement);
    } else if (c > 0xFFFF) {
      c -= 0x10000;
      WriteEscape(out, 0xD800 + (c >> 10));
      WriteEscape(out, 0xDC00 + (c & 0x3FF));
    } else {
      WriteEscape(out, c);
    }
  }
  out += '"';
}

std::wstring ReadString(const nlohmann::json& value, const char* key) {
  if (!value.is_string()) throw std::runtime_error(std::string("not a string: ") + key);
  return conv::a2w(value.get_ref<const std::string&>());
}

// Read as 64 bits, stored as the low 32.
int32_t ReadInteger(const nlohmann::json& value, const char* key) {
  if (value.is_number_unsigned()) return static_cast<int32_t>(static_cast<uint32_t>(value.get<uint64_t>()));
  if (value.is_number_integer()) return static_cast<int32_t>(static_cast<uint32_t>(value.get<int64_t>()));
  throw std::runtime_error(std::string("not an integer: ") + key);
}

}  // namespace

PluginConfig::PluginConfig(std::wstring n, std::wstring p, int32_t api, int32_t v)
    : name(std::move(n)),
      path(std::move(p)),
      apiVersion(api),
      version(v),
      registrationTime(Time::TimeSerialize(boost::posix_time::second_clock::local_time())) {}

void PluginConfig::Serialize(std::ostream& out, const List& entries) {
  std::string text = "[\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PluginConfig& e = *entries[i];
    const std::string member = std::string(kIndent) + kIndent;
    text += std::string(kIndent) + "{\n";
    text += member + '"' + kName + "\" : ";
    WriteString(text, e.name);
    text += ",\n" + member + '"' + kPath + "\" : ";
    WriteString(text, e.path);
    text += ",\n" + member + '"' + kVersion + "\" : " + std::to_string(e.version);
    text += ",\n" + member + '"' + kApiVersion + "\" : " + std::to_string(e.apiVersion);
    text += ",\n" + member + '"' + kTime + "\" : ";
    WriteString(text, e.registrationTime);
    text += "\n" + std::string(kIndent) + "}";
    text += i + 1 < entries.size() ? ",\n" : "\n";
  }
  text += "]\n";
  out << text;
  out.flush();
}

PluginConfig::List PluginConfig::Deserialize(std::istream& in) {
  const nlohmann::json root = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return {};
  if (!root.is_array()) throw std::runtime_error("the configuration is not an array");
  List entries;
  for (const auto& element : root) {
    if (!element.is_object()) throw std::runtime_error("a configuration entry is not an object");
    auto entry = std::make_shared<PluginConfig>();
    for (auto it = element.begin(); it != element.end(); ++it) {
      const std::string& key = it.key();
      if (key == kName) entry->name = ReadString(it.value(), kName);
      else if (key == kPath) entry->path = ReadString(it.value(), kPath);
      else if (key == kVersion) entry->version = ReadInteger(it.value(), kVersion);
      else if (key == kApiVersion) entry->apiVersion = ReadInteger(it.value(), kApiVersion);
      else if (key == kTime) entry->registrationTime = ReadString(it.value(), kTime);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

PluginsConfig::PluginsConfig(std::wstring path) : path_(std::move(path)) { LoadConfig(); }

void PluginsConfig::LoadConfig() {
  namespace fs = boost::filesystem;
  if (path_.empty()) return;
  const fs::path file(conv::w2a(path_));
  // Raises when the status cannot be read at all.
  const fs::file_status st = fs::status(file);
  if (!fs::exists(st)) return;
  try {
    if (!fs::is_regular_file(st) || fs::file_size(file) > kMaxFileSize) return;
    std::ifstream in(file.string(), std::ios::binary);
    if (!in) return;
    PluginConfig::List read = PluginConfig::Deserialize(in);
    entries_.insert(entries_.end(), read.begin(), read.end());
  } catch (const std::exception&) {
    // A file that cannot be read, or of the wrong shape, adds nothing.
  }
}

void PluginsConfig::Load() {
  entries_.clear();
  LoadConfig();
}

void PluginsConfig::Save() const { SaveConfig(); }

void PluginsConfig::SaveConfig() const {
  namespace fs = boost::filesystem;
  if (path_.empty()) return;
  try {
    const fs::path file(conv::w2a(path_));
    boost::system::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (ec) return;
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    if (!out) return;
    if (!entries_.empty()) PluginConfig::Serialize(out, entries_);
  } catch (const std::exception&) {
    // Saving never raises.
  }
}

bool PluginsConfig::Exists(const std::wstring& name) const { return Find(name) != nullptr; }

PluginConfig::Ptr PluginsConfig::Find(const std::wstring& name) const {
  for (const auto& e : entries_)
    if (e->name == name) return e;
  return nullptr;
}

void PluginsConfig::AddPluginConfig(PluginConfig::Ptr entry) {
  if (entry) entries_.push_back(std::move(entry));
}

void PluginsConfig::RemovePluginConfig(const PluginConfig& entry) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if ((*it)->name == entry.name && (*it)->path == entry.path) {
      entries_.erase(it);
      return;
    }
  }
}

}  // namespace PluginHost
