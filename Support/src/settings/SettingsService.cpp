// The settings storage service "SLSettings": the application-wide and the
// user's tree, each kept in its own file in the user-data folder.
#include <algorithm>
#include <cstring>

#include "SettingsStore.h"
#include "logger/Logger.h"
#include "service-common/module_entry.h"
#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"
#include "support-proxy/settings/SLSettings.h"

namespace {

using settings_store::LogLines;
using settings_store::Section;
using settings_store::SectionPath;
using settings_store::StoredValue;

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = 2;
constexpr int32_t kBadArgument = 3;
constexpr int32_t kMissing = 8;
constexpr int32_t kTooSmall = 10;

// A snapshot of names: the vector is filled at construction and not changed afterwards, so later
// changes to the settings do not reach a list already handed out.
class SLNodesListImpl : public SOImpl::CppSLNodesListBase<SLNodesListImpl> {
 public:
  explicit SLNodesListImpl(std::vector<std::wstring> names) : names_(std::move(names)) {}

  int32_t GetCount(uint32_t* out) {
    if (!out) return kBadArgument;
    *out = static_cast<uint32_t>(names_.size());
    return kOk;
  }
  // The returned text belongs to the list, so it may be used only while the caller holds a
  // reference to the list.
  int32_t GetNodeName(uint32_t index, const wchar_t** out) {
    if (!out || index >= names_.size()) return kBadArgument;
    *out = names_[index].c_str();
    return kOk;
  }

 private:
  std::vector<std::wstring> names_;
};

// Writes the collected lines after the call has released every lock.
struct DeferredLog {
  LogLines lines;
  ~DeferredLog() {
    for (const auto& line : lines) ORLO_LOG(line.severity) << line.text;
  }
};

// Looks up a path that is already split and creates nothing. An empty path gives the root, and the
// first missing name gives null.
const Section* FindSection(const Section& root, const SectionPath& path) {
  const Section* s = &root;
  for (const auto& name : path) {
    auto it = s->children.find(name);
    if (it == s->children.end()) return nullptr;
    s = it->second.get();
  }
  return s;
}

// Walks the path and adds each section that is missing. `created` is only ever set to true, so the
// caller must start it at false.
Section& MakeSection(Section& root, const SectionPath& path, bool* created) {
  Section* s = &root;
  for (const auto& name : path) {
    auto& child = s->children[name];
    // The subscript above inserts an empty pointer for a new name; it must be filled before the
    // walk goes on through it.
    if (!child) {
      child = std::make_unique<Section>();
      *created = true;
    }
    s = child.get();
  }
  return *s;
}

bool ValidScope(SLSettingType scope) { return scope == SLSettingScope::kApplication || scope == SLSettingScope::kUser; }

// Readers go through Lookup or Enumerate and setters through Put, which like the other writers
// ends in Change. These helpers pick the store for the scope and run a small function on its tree
// inside Read or Modify, so the public methods mostly check arguments and translate values.
class SLSettingsImpl : public SOImpl::CppSLSettingsBase<SLSettingsImpl> {
 public:
  SLSettingsImpl()
      : app_(Folder(), "settings-application.json"), user_(Folder(), "settings-user.json") {}

  int32_t IsValueExist(SLSettingType scope, const wchar_t* section, const wchar_t* key, int32_t* out) {
    if (!out || !key) return kBadArgument;
    // A missing section or key is an ordinary answer here: 0 with kOk, where the Get methods
    // return kMissing.
    return Lookup(scope, section, key, [&](const StoredValue* v) {
      *out = v ? 1 : 0;
      return kOk;
    });
  }

  // Tests for a section, not for a value: the result is 1 when the path leads to a section, even
  // an empty one.
  int32_t IsKeyExists(SLSettingType scope, const wchar_t* section, int32_t* out) {
    if (!out || !ValidScope(scope) || !section) return kBadArgument;
    DeferredLog log;
    *out = Store(scope).Read([&](const Section& root) { return settings_store::FindSection(root, section) != nullptr; },
                             log.lines);
    return kOk;
  }

  int32_t GetValueInt(SLSettingType scope, const wchar_t* section, const wchar_t* key, int32_t* out) {
    if (!out || !key) return kBadArgument;
    return Lookup(scope, section, key, [&](const StoredValue* v) {
      if (!v) return kMissing;
      // Types are not converted: a number stored by SetValueLong is refused here with
      // kBadArgument, and the caller's variable stays untouched.
      if (v->type != SLSettingValue::kInt) return kBadArgument;
      *out = v->i;
      return kOk;
    });
  }

  int32_t SetValueInt(SLSettingType scope, const wchar_t* section, const wchar_t* key, int32_t value) {
    StoredValue v;
    v.type = SLSettingValue::kInt;
    v.i = value;
    return Put(scope, section, key, std::move(v));
  }

  int32_t GetValueLong(SLSettingType scope, const wchar_t* section, const wchar_t* key, uint32_t* out) {
    if (!out || !key) return kBadArgument;
    return Lookup(scope, section, key, [&](const StoredValue* v) {
      if (!v) return kMissing;
      if (v->type != SLSettingValue::kLong) return kBadArgument;
      *out = v->u;
      return kOk;
    });
  }

  int32_t SetValueLong(SLSettingType scope, const wchar_t* section, const wchar_t* key, uint32_t value) {
    StoredValue v;
    v.type = SLSettingValue::kLong;
    v.u = value;
    return Put(scope, section, key, std::move(v));
  }

  // These two answer kMissing for any scope, without checking it or touching a store.
  int32_t ReservedSlot6(SLSettingType) { return kMissing; }
  int32_t ReservedSlot7(SLSettingType) { return kMissing; }

  // `length` carries the room on entry and the text's length on return, both in characters and
  // without the terminator. A null buffer asks only for the length.
  int32_t GetValueString(SLSettingType scope, const wchar_t* section, const wchar_t* key, wchar_t* buffer,
                         int32_t* length) {
    if (!length || !key || (buffer && *length < 0)) return kBadArgument;
    return Lookup(scope, section, key, [&](const StoredValue* v) {
      if (!v) return kMissing;
      if (v->type != SLSettingValue::kString) return kBadArgument;
      const auto size = static_cast<int32_t>(v->text.size());
      if (!buffer) {
        *length = size;
        return kOk;
      }
      // Nothing is copied when the text does not fit. For a text of 9 characters and a `*length`
      // of 5, the caller gets 9 and kTooSmall and can call again with a larger buffer.
      if (size > *length) {
        *length = size;
        return kTooSmall;
      }
      std::copy(v->text.begin(), v->text.end(), buffer);
      buffer[size] = L'\0';
      *length = size;
      return kOk;
    });
  }

  int32_t SetValueString(SLSettingType scope, const wchar_t* section, const wchar_t* key, const wchar_t* text,
                         int32_t length) {
    if (length < 0 || (!text && length > 0)) return kBadArgument;
    StoredValue v;
    v.type = SLSettingValue::kString;
    // The length decides how much is stored, not a terminator. A null text with length 0 stores an
    // empty string, and the test keeps that null away from assign.
    if (length > 0) v.text.assign(text, static_cast<size_t>(length));
    return Put(scope, section, key, std::move(v));
  }

  int32_t GetValueBinary(SLSettingType scope, const wchar_t* section, const wchar_t* key, uint8_t* buffer,
                         int32_t* size) {
    if (!size || !key || (buffer && *size < 0)) return kBadArgument;
    return Lookup(scope, section, key, [&](const StoredValue* v) {
      if (!v) return kMissing;
      if (v->type != SLSettingValue::kBinary) return kBadArgument;
      const auto needed = static_cast<int32_t>(v->bytes.size());
      // Both cases report the size needed and copy nothing; they differ only in the code. For 16
      // stored bytes, a null buffer gives 16 with kOk and a buffer of 8 gives 16 with kTooSmall.
      if (!buffer || needed > *size) {
        *size = needed;
        return buffer ? kTooSmall : kOk;
      }
      std::copy(v->bytes.begin(), v->bytes.end(), buffer);
      *size = needed;
      return kOk;
    });
  }

  int32_t SetValueBinary(SLSettingType scope, const wchar_t* section, const wchar_t* key, const uint8_t* data,
                         int32_t size) {
    if (size < 0 || (!data && size > 0)) return kBadArgument;
    StoredValue v;
    v.type = SLSettingValue::kBinary;
    // Null data is allowed when the size is 0; the value is then stored as an empty binary.
    if (size > 0) v.bytes.assign(data, data + size);
    return Put(scope, section, key, std::move(v));
  }

  int32_t GetValueType(SLSettingType scope, const wchar_t* section, const wchar_t* key, int32_t* out) {
    if (!out || !key) return kBadArgument;
    return Lookup(scope, section, key, [&](const StoredValue* v) {
      if (!v) return kMissing;
      *out = v->type;
      return kOk;
    });
  }

  int32_t EnumerateChildNodes(SLSettingType scope, const wchar_t* section, SLNodesList** out) {
    return Enumerate(scope, section, out, [](const Section& s, std::vector<std::wstring>& names) {
      for (const auto& [name, child] : s.children) names.push_back(name);
    });
  }

  int32_t EnumerateChildValues(SLSettingType scope, const wchar_t* section, SLNodesList** out) {
    return Enumerate(scope, section, out, [](const Section& s, std::vector<std::wstring>& names) {
      for (const auto& [name, value] : s.values) names.push_back(name);
    });
  }

  int32_t CreateSection(SLSettingType scope, const wchar_t* section) {
    // The functions given to Change return true just when they altered the tree. Here that means
    // at least one section on the path was new.
    return Change(scope, section, [](Section& root, const SectionPath& path) {
      bool created = false;
      MakeSection(root, path, &created);
      return created;
    });
  }

  int32_t DeleteSection(SLSettingType scope, const wchar_t* section) {
    return Change(scope, section, [](Section& root, const SectionPath& path) {
      // The root has no parent to be erased from, so deleting it empties it instead.
      if (path.empty()) return ClearAll(root);
      // For a path of three names this keeps the first two. For a single name it is empty, and
      // FindSection then returns the root as the parent.
      SectionPath parent_path(path.begin(), path.end() - 1);
      // The cast is sound because `root` itself is not const; FindSection only adds the const.
      auto* parent = const_cast<Section*>(FindSection(root, parent_path));
      return parent && parent->children.erase(path.back()) > 0;
    });
  }

  // Removes the values and child sections but leaves the section itself in place, unlike
  // DeleteSection.
  int32_t ClearSection(SLSettingType scope, const wchar_t* section) {
    return Change(scope, section, [](Section& root, const SectionPath& path) {
      auto* s = const_cast<Section*>(FindSection(root, path));
      return s && ClearAll(*s);
    });
  }

  int32_t DeleteKey(SLSettingType scope, const wchar_t* section, const wchar_t* key) {
    if (!key) return kBadArgument;
    return Change(scope, section, [key](Section& root, const SectionPath& path) {
      auto* s = const_cast<Section*>(FindSection(root, path));
      // Only the value goes; a section that becomes empty by this stays in the tree.
      return s && s->values.erase(key) > 0;
    });
  }

 private:
  // Static because the constructor calls it while the members are still being built.
  static std::string Folder() { return conv::w2a(PathHelper::GetUserDataDirectory()); }

  static bool ClearAll(Section& s) {
    // Must be read before the clearing, which would make every section look as if it had been
    // empty.
    const bool had = !s.values.empty() || !s.children.empty();
    s.values.clear();
    s.children.clear();
    return had;
  }

  // Every scope other than kApplication ends up at the user's store, so callers must check
  // ValidScope first.
  settings_store::ScopeStore& Store(SLSettingType scope) {
    return scope == SLSettingScope::kApplication ? app_ : user_;
  }

  // f(const StoredValue* or null) under the scope's lock. Reads walk the
  // section path as given: every setting a window or a driver loads at its
  // start passes here, and copying the path's names and the key into
  // strings for each cost more than the lookup.
  template <class F>
  int32_t Lookup(SLSettingType scope, const wchar_t* section, const wchar_t* key, F f) {
    if (!ValidScope(scope) || !section) return kBadArgument;
    DeferredLog log;
    return Store(scope).Read(
        [&](const Section& root) -> int32_t {
          const Section* s = settings_store::FindSection(root, section);
          // A missing section and a missing key look the same to `f`: both arrive as null.
          if (!s) return f(nullptr);
          // Searching by a view needs a map whose comparison accepts other key types. `key` must
          // not be null here; the public methods refuse that before they call Lookup.
          auto it = s->values.find(std::wstring_view(key));
          // The pointer leads into the tree and is good only under the lock, so `f` must copy what
          // it needs before it returns.
          return f(it == s->values.end() ? nullptr : &it->second);
        },
        log.lines);
  }

  template <class F>
  int32_t Change(SLSettingType scope, const wchar_t* section, F f) {
    if (!ValidScope(scope) || !section) return kBadArgument;
    // The path is split before the store is entered, so a malformed one is refused without
    // touching the tree.
    const auto path = settings_store::SplitSection(section);
    if (!path) return kBadArgument;
    DeferredLog log;
    return Store(scope).Modify([&](Section& root) { return f(root, *path); }, log.lines) == 0 ? kOk : kFailed;
  }

  // Stores the value and creates the sections on the way. Since `value` is moved into the tree,
  // the function given to Change must run only once.
  int32_t Put(SLSettingType scope, const wchar_t* section, const wchar_t* key, StoredValue value) {
    if (!key) return kBadArgument;
    return Change(scope, section, [&](Section& root, const SectionPath& path) {
      bool created = false;
      Section& s = MakeSection(root, path, &created);
      auto [it, inserted] = s.values.try_emplace(key);
      // A value equal to the stored one counts as no change. The test of `inserted` matters: a new
      // key holds a default value, and without the test an equal one would be reported as
      // unchanged although the key was just added.
      if (!inserted && it->second == value) return created;
      it->second = std::move(value);
      return true;
    });
  }

  // Collects the names under the lock and builds the list object after it. Detach gives the list's
  // reference to the caller, who has to release it.
  template <class Collect>
  int32_t Enumerate(SLSettingType scope, const wchar_t* section, SLNodesList** out, Collect collect) {
    if (!out || !ValidScope(scope) || !section) return kBadArgument;
    std::vector<std::wstring> names;
    {
      DeferredLog log;
      Store(scope).Read(
          [&](const Section& root) {
            // A missing section is not an error: the caller gets an empty list and kOk.
            if (const Section* s = settings_store::FindSection(root, section)) collect(*s, names);
            return 0;
          },
          log.lines);
    }
    *out = static_cast<SLNodesList*>(SLNodesListImpl::CreateInstance(std::move(names)).Detach());
    return kOk;
  }

  // Each scope has its own store and file, so a change to one leaves the other alone.
  settings_store::ScopeStore app_;
  settings_store::ScopeStore user_;
};

}  // namespace

SO_REGISTER_CLASS(SLSettingsImpl, "SLSettings");
