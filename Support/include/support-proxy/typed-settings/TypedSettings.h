// Typed settings: sets of groups of values, each value kept in memory from
// its default, loaded from and saved to its key in the user's settings tree.
// One object per set lives in the process, shared by every module through
// the singleton storage.
//
// A group lists its values once, as (name, kind, key, default) rows:
//
//   #define MY_GROUP(V) V(Zoom, Real, L"Zoom value", 1.0f) V(Units, Integer, L"Units", 1)
//   TS_GROUP(Layout, L"Layout", MY_GROUP)
//
// which declares __TypeGroupLayout with the value objects Zoom (of class
// __TypeValueZoom) and Units, in that order of loading and saving.
#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "service-common/service_object.h"
#include "support-proxy/AtomSingletonHolder.h"
#include "support-proxy/settings/settings.h"

namespace ISetting {
using Functions = std::vector<std::function<void()>>;
// Calls each function of the list in order, skipping empty ones.
void _for_each(const Functions& list);
}  // namespace ISetting

namespace TypedSettings {

using NodePtr = boost::shared_ptr<Settings::ISettingsNode>;

// A one-byte busy-wait flag: held only for one copy or one storage access.
class SpinFlag {
 public:
  void lock() {
    uint8_t expected = 0;
    while (!flag_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
  }
  void unlock() { flag_.exchange(0, std::memory_order_release); }

 private:
  std::atomic<uint8_t> flag_{0};
};

// Reals are stored as fixed-point text with six decimals, written and read
// in the C locale whatever the process locale is.
std::wstring FormatReal(float value);
// Leading white space, then the longest prefix that forms a number (sign,
// digits and point, exponent, hexadecimal, inf, infinity, nan); nothing when
// there is no number or it is outside the range of a float.
std::optional<float> ParseReal(const std::wstring& text);

// The protected-store entry of a secret value: its node's path and its key.
std::wstring CredentialName(const NodePtr& node, const std::wstring& key);

// The kinds of value: how each is kept in memory and stored.
struct Integer {
  using type = int32_t;
  static std::optional<type> Read(const Settings::ISettingsNode& n, const std::wstring& k) { return n.ValueInt(k); }
  static void Write(Settings::ISettingsNode& n, const std::wstring& k, type v) { n.ValueInt(k, v); }
};
struct Flag {
  using type = bool;
  static std::optional<type> Read(const Settings::ISettingsNode& n, const std::wstring& k) { return n.ValueBool(k); }
  static void Write(Settings::ISettingsNode& n, const std::wstring& k, type v) { n.ValueBool(k, v); }
};
struct Text {
  using type = std::wstring;
  static std::optional<type> Read(const Settings::ISettingsNode& n, const std::wstring& k) { return n.ValueString(k); }
  static void Write(Settings::ISettingsNode& n, const std::wstring& k, const type& v) { n.ValueString(k, v); }
};
// A 32-bit ARGB word, stored as the signed integer with the same bits.
struct Colour {
  using type = uint32_t;
  static std::optional<type> Read(const Settings::ISettingsNode& n, const std::wstring& k) {
    return static_cast<type>(n.ValueInt(k));
  }
  static void Write(Settings::ISettingsNode& n, const std::wstring& k, type v) {
    n.ValueInt(k, static_cast<int32_t>(v));
  }
};
struct Real {
  using type = float;
  static std::optional<type> Read(const Settings::ISettingsNode& n, const std::wstring& k) {
    return ParseReal(n.ValueString(k));
  }
  static void Write(Settings::ISettingsNode& n, const std::wstring& k, type v) { n.ValueString(k, FormatReal(v)); }
};
// A text that lives in the protected credential store, never in the tree.
// A plain value left in the tree by an earlier version is still read, and
// removed from the tree by the next save.
struct Secret {
  using type = std::wstring;
  static std::optional<type> Read(const Settings::ISettingsNode& n, const std::wstring& k, const NodePtr& node);
  static void Write(Settings::ISettingsNode& n, const std::wstring& k, const type& v, const NodePtr& node);
};

// A default made by a call when the value is first needed and nothing stored
// or given stands in its place: a default that asks another service or reads
// a file (the documents folder, an application-wide value) is not made at
// every start of a process that never reads it.
template <class T>
struct MadeDefault {
  T (*make)();
};
template <class T>
MadeDefault<T> WhenFirstNeeded(T (*make)()) {
  return MadeDefault<T>{make};
}

template <class Kind>
class TypedValue {
 public:
  using type = typename Kind::type;
  using kind = Kind;

  TypedValue(const wchar_t* key, type initial) : value_(std::move(initial)), key_(key) {}
  // A call that raises leaves the default to be made at the next need.
  TypedValue(const wchar_t* key, MadeDefault<type> made) : value_(), key_(key), make_(made.make) {}
  TypedValue(const TypedValue&) = delete;
  TypedValue& operator=(const TypedValue&) = delete;

  // Keeps what it holds when the stored value is absent, of another type,
  // unreadable or (for a real) not a number.
  void Load() {
    if constexpr (std::is_same_v<Kind, Secret>) {
      // Read when first asked for: reaching the credential store loads the
      // keyring's client library and the GLib stack under it, and connects
      // to the keyring, in every process that loads the settings, while
      // most never ask for a secret.
      Hold hold(flag_);
      unread_ = node_ != nullptr;
    } else {
      Hold hold(flag_);
      const NodePtr node = node_;
      if (!node) return;
      try {
        // Most values are absent (never changed from their defaults), and
        // reading an absent one raises: asking first is far cheaper.
        if (!node->IsValueExists(key_)) return;
        std::optional<type> read = Kind::Read(*node, key_);
        if (read) TakeRead(std::move(*read));
      } catch (const ServiceObjectException&) {
      }
    }
  }
  // A failed write passes on to the caller.
  void Save() {
    if constexpr (std::is_same_v<Kind, Secret>) {
      NodePtr node;
      {
        Hold hold(flag_);
        node = node_;
        if (!node) return;
        // A secret never read is still what the store holds: nothing to
        // write, unless an earlier version's plain value waits to move.
        if (unread_ && !node->IsValueExists(key_)) return;
      }
      ReadIfUnread();
      MakeDefaultIfNeeded();
      Hold hold(flag_);
      Kind::Write(*node, key_, value_, node);
    } else {
      MakeDefaultIfNeeded();
      Hold hold(flag_);
      const NodePtr node = node_;
      if (!node) return;
      Kind::Write(*node, key_, value_);
    }
  }
  type Value() const {
    if constexpr (std::is_same_v<Kind, Secret>) ReadIfUnread();
    {
      Hold hold(flag_);
      if (!make_) return value_;
    }
    MakeDefaultIfNeeded();
    Hold hold(flag_);
    return value_;
  }
  // Changes the value in memory only; the next save writes it.
  void Value(const type& value) {
    Hold hold(flag_);
    unread_ = false;
    make_ = nullptr;
    if (!(value_ == value)) value_ = value;
  }

  const wchar_t* Key() const { return key_; }
  void _attach(const NodePtr& node) {
    Hold hold(flag_);
    node_ = node;
  }

 private:
  struct Hold {
    explicit Hold(SpinFlag& f) : flag(f) { flag.lock(); }
    ~Hold() { flag.unlock(); }
    SpinFlag& flag;
  };

  // The store is asked outside the flag (a keyring answers over the bus,
  // which others would spin through); a value given meanwhile wins.
  void ReadIfUnread() const {
    NodePtr node;
    {
      Hold hold(flag_);
      if (!unread_) return;
      node = node_;
    }
    std::optional<type> read;
    try {
      read = Kind::Read(*node, key_, node);
    } catch (const ServiceObjectException&) {
    }
    Hold hold(flag_);
    if (!unread_) return;
    unread_ = false;
    if (read) TakeRead(std::move(*read));
  }

  // The made default, made outside the flag (it may ask other services,
  // which others would spin through); a value stored or given meanwhile wins.
  void MakeDefaultIfNeeded() const {
    type (*make)() = nullptr;
    {
      Hold hold(flag_);
      make = make_;
    }
    if (!make) return;
    type made = make();
    Hold hold(flag_);
    if (!make_) return;
    make_ = nullptr;
    value_ = std::move(made);
  }
  // Takes a value read from the store, under the flag: no default is made then.
  void TakeRead(type&& read) const {
    value_ = std::move(read);
    make_ = nullptr;
  }

  mutable type value_;
  NodePtr node_;
  mutable SpinFlag flag_;
  const wchar_t* key_;
  // Set while the value still waits for its made default.
  mutable type (*make_)() = nullptr;
  // A secret loaded but not yet read from the store.
  mutable bool unread_ = false;
};

// A node with the loaders and savers of what hangs below it, run in the
// order they were wired.
class Wired {
 public:
  Wired() = default;
  Wired(const Wired&) = delete;
  Wired& operator=(const Wired&) = delete;

  void Load() const { ISetting::_for_each(loaders_); }
  void Save() const { ISetting::_for_each(savers_); }
  const NodePtr& Node() const { return node_; }

 protected:
  explicit Wired(NodePtr node) : node_(std::move(node)) {}

  template <class V>
  void _wire(V& value) {
    value._attach(node_);
    loaders_.push_back([&value] { value.Load(); });
    savers_.push_back([&value] { value.Save(); });
  }
  // A group gets its node below this one and runs as one entry.
  template <class G>
  void _wire_group(G& group) {
    group.__init_(node_);
    group._wire_values();
    loaders_.push_back([&group] { group.Load(); });
    savers_.push_back([&group] { group.Save(); });
  }

  NodePtr node_;
  ISetting::Functions loaders_;
  ISetting::Functions savers_;
};

// A group: its node below its parent's, its values and sub-groups in
// declaration order.
class Group : public Wired {
 public:
  explicit Group(const wchar_t* name) : name_(name) {}
  void __init_(const NodePtr& parent) { node_ = parent->Node(name_); }
  const wchar_t* Name() const { return name_; }

 private:
  const wchar_t* name_;
};

// What a set's singleton block holds: the address of the set's object.
template <class Set>
struct SetHolder {
  static constexpr uint32_t kId = Set::kSingletonId;
  static constexpr uint32_t kSize = sizeof(void*);
  Set* object;

  // A construction that fails leaves the holder empty and passes on.
  static void _Construct(void* block) {
    if (!block) return;
    auto* holder = new (block) SetHolder{nullptr};
    holder->object = new Set();
    built_ = holder->object;
  }
  // The object lives to the end of the process, also after its block has
  // gone; the module that built it keeps its address.
  static void _Destruct(void*) {}

 private:
  static inline Set* built_ = nullptr;
};

// Code 2 "Fail to get <name> singleton instance!".
[[noreturn]] void ThrowNoInstance(const wchar_t* name_in_messages, uint32_t line);

// The process-wide object of a set; raises std::runtime_error without a
// block, and code 2 when an earlier construction failed.
template <class Set>
Set* InstanceOf() {
  static_assert(sizeof(SetHolder<Set>) == sizeof(void*));
  auto* holder = static_cast<SetHolder<Set>*>(AtomSingletonHolder<SetHolder<Set>>::Instance());
  if (!holder->object) ThrowNoInstance(Set::kNameInMessages, __LINE__);
  return holder->object;
}

// The set's common part: its node under the user root and the runs of its
// groups' loaders and savers.
class SettingSet : public Wired {
 public:
  explicit SettingSet(const wchar_t* node_name) : Wired(Settings::UserSettings()->Node(node_name)) {}
};

}  // namespace TypedSettings

// What every set declares: its singleton id (four characters), its name in
// messages, its holder, Instance(), and the constructor that builds, wires
// and loads a new object (modules use Instance()).
#define TS_SET_COMMON(Set, a, b, c, d, NameInMessages)                                 \
 public:                                                                               \
  static constexpr uint32_t kSingletonId = SLSingletonId(a, b, c, d);                  \
  static constexpr const wchar_t* kNameInMessages = NameInMessages;                    \
  using Set##_Holder = ::TypedSettings::SetHolder<Set>;                                \
  static Set* Instance() { return ::TypedSettings::InstanceOf<Set>(); }                \
  Set();                                                                               \
  void __init_();

#define TS_DECLARE_VALUE(Name, Kind, Key, Default)                                        \
  struct __TypeValue##Name : ::TypedSettings::TypedValue<::TypedSettings::Kind> {         \
    __TypeValue##Name() : ::TypedSettings::TypedValue<::TypedSettings::Kind>(Key, Default) {} \
  };                                                                                      \
  __TypeValue##Name Name;
#define TS_WIRE_VALUE(Name, Kind, Key, Default) _wire(Name);
#define TS_VISIT_VALUE(Name, Kind, Key, Default) visit(path, Name);

// A group of values only; `path` given to the visitor is the group's node
// path below its set's node.
#define TS_GROUP(GroupName, NodeName, VALUES)                                          \
  struct __TypeGroup##GroupName : ::TypedSettings::Group {                             \
    __TypeGroup##GroupName() : ::TypedSettings::Group(NodeName) {}                     \
    VALUES(TS_DECLARE_VALUE)                                                           \
    void _wire_values() { VALUES(TS_WIRE_VALUE) }                                      \
    template <class F>                                                                 \
    void _for_each_value(F&& visit, const std::wstring& parent = std::wstring()) {     \
      const std::wstring path = parent.empty() ? Name() : parent + L"\\" + Name();     \
      VALUES(TS_VISIT_VALUE)                                                           \
    }                                                                                  \
  };
