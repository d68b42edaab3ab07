// The defaults file: {"format": "OrloPDF defaults", "version": 1, "values":
// {key: {kind: value}}}. Each change rewrites the file atomically; a file
// that cannot be read as such is moved aside once and the defaults start
// empty.
#include "pk/UserDefaults.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "atomic-file/AtomicFile.h"
#include "pk/Foundation.h"

namespace pk {

using nlohmann::json;

namespace {

constexpr const char* kFormat = "OrloPDF defaults";
constexpr int kVersion = 1;
constexpr const char* kUserDataFolder = ".orlopdf";
constexpr const char* kFileName = "defaults.json";
// Far beyond what a toolbar's and a few panels' settings need.
constexpr std::size_t kMaxFileBytes = 16u << 20;
constexpr int kMaxDepth = 64;

// An empty HOME counts as unset; the user database is asked next, and an empty string is returned
// when that has no folder either.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  const struct passwd* pw = ::getpwuid(::geteuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

json EncodeDictionary(const Dictionary& d, int depth);

// Wraps the value in an object whose single key names its type: true becomes {"bool": true}. This
// keeps the integer 3 and the double 3.0 apart when they are read back.
json EncodeEntry(const Entry& e, int depth) {
  struct V {
    int depth;
    json operator()(const std::string& s) const { return {{"text", s}}; }
    json operator()(double d) const { return {{"number", d}}; }
    json operator()(long long i) const { return {{"integer", i}}; }
    json operator()(bool b) const { return {{"bool", b}}; }
    json operator()(Point p) const { return {{"point", {p.x, p.y}}}; }
    json operator()(Size s) const { return {{"size", {s.width, s.height}}}; }
    json operator()(const Rect& r) const {
      return {{"rect", {r.origin.x, r.origin.y, r.size.width, r.size.height}}};
    }
    json operator()(Range r) const { return {{"range", {r.location, r.length}}}; }
    json operator()(const ui::Ref<Dictionary>& d) const {
      // A null reference is written like an empty dictionary and so comes back as an empty one,
      // not as null.
      return {{"dictionary", d ? EncodeDictionary(*d, depth + 1) : json::object()}};
    }
  };
  return std::visit(V{depth}, e);
}

json EncodeDictionary(const Dictionary& d, int depth) {
  // Also stops a dictionary that contains itself, which would otherwise recurse without end.
  if (depth > kMaxDepth) throw std::runtime_error("dictionaries nested too deeply");
  json out = json::object();
  for (const auto& [key, value] : d.Entries()) out[key] = EncodeEntry(value, depth);
  return out;
}

std::vector<double> Numbers(const json& j, std::size_t n) {
  if (!j.is_array() || j.size() != n) throw std::runtime_error("a geometry value has the wrong size");
  std::vector<double> v;
  // Whole numbers in the file are accepted too and converted to double; anything that is not a
  // number throws.
  for (const json& x : j) v.push_back(x.get<double>());
  return v;
}

ui::Ref<Dictionary> DecodeDictionary(const json& j);

// The reverse of EncodeEntry. It throws on an unknown kind, on a value of the wrong type and on
// any object that does not have exactly one member; Load relies on this to judge a file.
Entry DecodeEntry(const json& j) {
  if (!j.is_object() || j.size() != 1) throw std::runtime_error("an entry is not a typed value");
  const auto it = j.begin();
  const std::string& kind = it.key();
  const json& v = it.value();
  if (kind == "text") return v.get<std::string>();
  if (kind == "number") return v.get<double>();
  if (kind == "integer") return v.get<long long>();
  if (kind == "bool") return v.get<bool>();
  if (kind == "point") {
    auto n = Numbers(v, 2);
    return Point{n[0], n[1]};
  }
  if (kind == "size") {
    auto n = Numbers(v, 2);
    return Size{n[0], n[1]};
  }
  if (kind == "rect") {
    auto n = Numbers(v, 4);
    return Rect{{n[0], n[1]}, {n[2], n[3]}};
  }
  if (kind == "range") {
    if (!v.is_array() || v.size() != 2) throw std::runtime_error("a range has the wrong size");
    // Read as integers rather than through Numbers, which gives doubles.
    return Range{v[0].get<uint32_t>(), v[1].get<uint32_t>()};
  }
  if (kind == "dictionary") return DecodeDictionary(v);
  throw std::runtime_error("an entry of an unknown kind");
}

ui::Ref<Dictionary> DecodeDictionary(const json& j) {
  if (!j.is_object()) throw std::runtime_error("a dictionary is not an object");
  ui::Ref<Dictionary> d = Dictionary::Create();
  for (const auto& [key, value] : j.items()) d->Set(key, DecodeEntry(value));
  return d;
}

}  // namespace

// Load, Save and the access to values expect the caller to hold the mutex; they do not lock it
// themselves. Get and Put do, so they must not be called with it held.
struct UserDefaults::State {
  std::string folder;
  std::string fileName;
  std::string path;
  std::mutex mutex;
  bool loaded = false;
  // Once false, changes live in memory only and the file is left alone.
  bool writable = true;
  // Values stay in their encoded form and are decoded at each read.
  json values = json::object();
  unsigned long long temporaries = 0;

  void Load() {
    if (loaded) return;
    // Set before reading, so the file is tried once, whether or not that succeeds.
    loaded = true;
    std::string text;
    const int err = atomic_file::ReadWholeFile(path, &text, kMaxFileBytes);
    // No file yet is the normal first start: the values are empty and may be saved.
    if (err == ENOENT) return;
    // A file over the size limit goes on to the handler for damaged files below, unlike one that
    // could not be read.
    if (err != 0 && err != EFBIG) {
      // What cannot be read is never overwritten.
      writable = false;
      Log("Cannot read the defaults file " + path + ": " + std::strerror(err) + "; changes to them are not saved");
      return;
    }
    try {
      if (err == EFBIG) throw std::runtime_error("the file is too large");
      json j = json::parse(text, [](int depth, json::parse_event_t, json&) {
        // Throwing from the parser's callback stops the parse as soon as the limit is passed,
        // before a deeply nested value is built.
        if (depth > kMaxDepth) throw std::runtime_error("values nested too deeply");
        return true;
      });
      // A "format" that is not a string makes value() throw, which leads to the same handler.
      if (!j.is_object() || j.value("format", "") != kFormat) throw std::runtime_error("not a defaults file");
      if (!j.contains("version") || !j["version"].is_number_integer() || j["version"].get<int>() != kVersion)
        throw std::runtime_error("unknown defaults file version");
      json v = j.value("values", json::object());
      if (!v.is_object()) throw std::runtime_error("the values are not an object");
      // Every value must read.
      for (const auto& [key, value] : v.items()) {
        // String arrays are not a kind that DecodeEntry knows, so they are checked here; otherwise
        // one of them would make the whole file count as damaged.
        if (value.is_object() && value.size() == 1 && value.contains("texts")) {
          value["texts"].get<std::vector<std::string>>();
        } else {
          DecodeEntry(value);
        }
      }
      // Taken over only after every entry has decoded, so a partly readable file never leaves half
      // its values behind.
      values = std::move(v);
    } catch (const std::exception& e) {
      values = json::object();
      std::string movedTo;
      if (atomic_file::MoveAside(path, &movedTo)) {
        Log("The defaults file " + path + " is damaged (" + e.what() + "); it was moved to " + movedTo +
            " and the defaults start empty");
      } else {
        // The damaged file is still in its place, and a save would overwrite it.
        writable = false;
        Log("The defaults file " + path + " is damaged (" + e.what() + ") and could not be moved aside: " +
            std::strerror(errno) + "; changes to them are not saved");
      }
    }
  }

  bool Save() {
    if (!writable) return false;
    const json j = {{"format", kFormat}, {"version", kVersion}, {"values", values}};
    // For the file name "defaults.json", process 4242 and the first save this gives
    // ".defaults.json.tmp-4242-1". The process number and the counter keep the names of different
    // processes and of successive saves apart.
    const std::string temporary =
        folder + "/." + fileName + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++temporaries);
    const atomic_file::WriteResult r = atomic_file::WriteAtomically(folder, path, temporary, j.dump(1, '\t') + "\n");
    if (!r.ok) Log("A defaults change is not saved: cannot write " + r.failedPath + ": " + std::strerror(r.error));
    return r.ok;
  }

  std::optional<Entry> Get(const std::string& key) {
    std::lock_guard lock(mutex);
    Load();
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    try {
      return DecodeEntry(*it);
    } catch (const std::exception&) {
      // A string array ends up here, so the getters for other types report it as missing.
      return std::nullopt;
    }
  }

  void Put(const std::string& key, const Entry& e) {
    std::lock_guard lock(mutex);
    Load();
    // The new value counts for this process even when the save below fails; that failure is only
    // logged.
    values[key] = EncodeEntry(e, 0);
    Save();
  }
};

UserDefaults& UserDefaults::Standard() {
  static UserDefaults* defaults = new UserDefaults(HomeFolder() + "/" + kUserDataFolder, kFileName);
  return *defaults;
}

UserDefaults::UserDefaults(std::string folder, std::string fileName) : state_(new State()) {
  // Built first, because the next two lines move from the parameters. Nothing is read from disk
  // until a value is first used.
  state_->path = folder + "/" + fileName;
  state_->folder = std::move(folder);
  state_->fileName = std::move(fileName);
}

UserDefaults::~UserDefaults() { delete state_; }

// Needs no lock, as the path is set in the constructor and not changed afterwards.
const std::string& UserDefaults::FilePath() const { return state_->path; }

void UserDefaults::SetBool(const std::string& key, bool v) { state_->Put(key, v); }
void UserDefaults::SetInteger(const std::string& key, long long v) { state_->Put(key, v); }
void UserDefaults::SetDouble(const std::string& key, double v) { state_->Put(key, v); }
void UserDefaults::SetString(const std::string& key, const std::string& v) { state_->Put(key, v); }

// Writes the JSON itself instead of going through Put, because Entry has no alternative for a
// string array.
void UserDefaults::SetStringArray(const std::string& key, const std::vector<std::string>& v) {
  std::lock_guard lock(state_->mutex);
  state_->Load();
  state_->values[key] = {{"texts", v}};
  state_->Save();
}

void UserDefaults::SetDictionary(const std::string& key, const Dictionary& v) {
  // A copy, so that the caller's dictionary may change afterwards.
  ui::Ref<Dictionary> copy = DecodeDictionary(EncodeDictionary(v, 0));
  state_->Put(key, copy);
}

void UserDefaults::Remove(const std::string& key) {
  std::lock_guard lock(state_->mutex);
  state_->Load();
  // Removing a key that is not there does not rewrite the file.
  if (state_->values.erase(key) != 0) state_->Save();
}

std::optional<bool> UserDefaults::Bool(const std::string& key) {
  auto e = state_->Get(key);
  if (!e) return std::nullopt;
  // No conversion: an integer 1 is not taken for true.
  if (const bool* b = std::get_if<bool>(&*e)) return *b;
  return std::nullopt;
}

std::optional<long long> UserDefaults::Integer(const std::string& key) {
  auto e = state_->Get(key);
  if (!e) return std::nullopt;
  if (const long long* i = std::get_if<long long>(&*e)) return *i;
  if (const double* d = std::get_if<double>(&*e)) {
    // A stored double is cut towards zero, so 3.9 gives 3 and -3.9 gives -3. The bound lies just
    // under 2^63 (about 9.223e18), since casting a larger value is undefined; such values,
    // infinity and NaN count as missing.
    if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) return static_cast<long long>(*d);
  }
  return std::nullopt;
}

std::optional<double> UserDefaults::Double(const std::string& key) {
  auto e = state_->Get(key);
  if (!e) return std::nullopt;
  if (const double* d = std::get_if<double>(&*e)) return *d;
  // Integers beyond 2^53 may be rounded.
  if (const long long* i = std::get_if<long long>(&*e)) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<std::string> UserDefaults::String(const std::string& key) {
  auto e = state_->Get(key);
  if (!e) return std::nullopt;
  if (const std::string* s = std::get_if<std::string>(&*e)) return *s;
  return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::StringArray(const std::string& key) {
  std::lock_guard lock(state_->mutex);
  state_->Load();
  auto it = state_->values.find(key);
  // Looks at the JSON directly, as Get would reject this form.
  if (it == state_->values.end() || !it->is_object() || !it->contains("texts")) return std::nullopt;
  try {
    return (*it)["texts"].get<std::vector<std::string>>();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

ui::Ref<Dictionary> UserDefaults::DictionaryValue(const std::string& key) {
  auto e = state_->Get(key);
  if (!e) return {};
  // Decoded anew at each call, so changing the returned dictionary does not change the stored one;
  // that takes SetDictionary. A missing key or another type gives a null reference.
  if (auto* d = std::get_if<ui::Ref<Dictionary>>(&*e)) return *d;
  return {};
}

bool UserDefaults::Has(const std::string& key) {
  std::lock_guard lock(state_->mutex);
  state_->Load();
  // True for a value of any type, so a getter for the wrong type may still return nothing.
  return state_->values.contains(key);
}

bool UserDefaults::Synchronize() {
  std::lock_guard lock(state_->mutex);
  state_->Load();
  // Writes the file even when nothing has changed, and returns false when writing is off or fails.
  // The setters do not report that.
  return state_->Save();
}

}  // namespace pk
