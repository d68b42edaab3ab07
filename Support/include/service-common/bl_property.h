// Properties of an inspector: the `BLProperty` record, its description
// `BLPropertyData` and the property object `BLPropertyImpl` over float and
// wide-string values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include <boost/signals2/signal.hpp>

#include "service-common/so_declare.h"

// Tells a caller what the untyped buffer of GetValue and SetValue must be: a float for 3, a
// std::wstring for 6.
enum BLPropertyTypeEnum : int32_t {
  BLPropertyType_Float = 3,
  BLPropertyType_WString = 6,
};

SO_INTERFACE_BEGIN(BLProperty)
  SO_METHOD(0, GetName, (wchar_t const**))
  SO_METHOD(1, GetType, (BLPropertyTypeEnum*))
  SO_METHOD(2, GetValue, (void*))
  SO_METHOD(3, SetValue, (void*))
  SO_METHOD(4, IsReadOnly, (bool*))
  SO_METHOD(5, IsHidden, (bool*))
  SO_EVENT(6, OnChange, ())
SO_INTERFACE_END(BLProperty)

using BLPropertyChangeSignal = boost::signals2::signal<void()>;

// Describes a property by callbacks and stores no value, so the owner of the data stays the single
// source of it.
template <class T>
struct BLPropertyData {
  // The constructor picks the type code by a two-way test, so any third T would be reported as a
  // wide string; this stops it at compile time.
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, std::wstring>, "float and wide-string properties");
  using Getter = std::function<T()>;
  using Setter = std::function<void(T)>;
  using Check = std::function<bool()>;

  // In the initialisers `name` and the others mean the parameters, not the members of the same
  // name, so the moves take from the arguments.
  BLPropertyData(std::wstring name, Getter getter, Setter setter, Check readOnly, Check hidden)
      : type(std::is_same_v<T, float> ? BLPropertyType_Float : BLPropertyType_WString),
        name(std::move(name)),
        getter(std::move(getter)),
        setter(std::move(setter)),
        readOnly(std::move(readOnly)),
        hidden(std::move(hidden)) {}

  BLPropertyTypeEnum type;
  std::wstring name;
  Getter getter;
  Setter setter;
  Check readOnly;
  Check hidden;
};

// Answers the interface from the callbacks in its data. Setting a value raises no OnChange by
// itself: the event follows the shared signal, which the owner fires after a change.
template <class T>
class BLPropertyImpl : public SOImpl::CppBLPropertyBase<BLPropertyImpl<T>, SODetails::ServiceObjectTraits> {
 public:
  using Data = BLPropertyData<T>;
  using Ptr = SODetails::BasicServiceObjectPtr<BLProperty>;

  BLPropertyImpl(const Data& data, BLPropertyChangeSignal* signal) : data_(data) {
    // The slot holds a bare `this`, so the connection must end with the object. With a null signal
    // the property still works but raises no OnChange.
    if (signal) connection_ = signal->connect([this] { _OnPropChangeResponse(); }, boost::signals2::at_back);
  }
  ~BLPropertyImpl() { connection_.disconnect(); }

  static Ptr CreateReadonly(std::wstring name, BLPropertyChangeSignal* signal, typename Data::Getter getter) {
    return Create(Data(std::move(name), std::move(getter), {}, _MakeTrueCheckFunc(), _MakeFalseCheckFunc()), signal);
  }
  static Ptr CreateReadWrite(std::wstring name, BLPropertyChangeSignal* signal, typename Data::Getter getter,
                             typename Data::Setter setter) {
    return Create(Data(std::move(name), std::move(getter), std::move(setter), _MakeFalseCheckFunc(),
                       _MakeFalseCheckFunc()),
                  signal);
  }

  // The pointer refers to the property's own string and is valid as long as the property lives;
  // the caller must not free it.
  int32_t GetName(wchar_t const** name) {
    if (!name) return SOResult::kInvalidArgument;
    *name = data_.name.c_str();
    return SOResult::kOk;
  }
  int32_t GetType(BLPropertyTypeEnum* type) {
    if (!type) return SOResult::kInvalidArgument;
    *type = data_.type;
    return SOResult::kOk;
  }
  // The buffer holds one value of the property's own type.
  int32_t GetValue(void* buffer) {
    // The value is assigned, not constructed, so for text the buffer must already hold a live
    // std::wstring, not raw memory.
    if (!buffer) return SOResult::kInvalidArgument;
    if (!data_.getter) return SOResult::kFailed;
    *static_cast<T*>(buffer) = data_.getter();
    return SOResult::kOk;
  }
  int32_t SetValue(void* buffer) {
    if (!buffer) return SOResult::kInvalidArgument;
    // A missing setter is what refuses a write; the readOnly check is not consulted here and just
    // answers IsReadOnly.
    if (!data_.setter) return SOResult::kFailed;
    data_.setter(*static_cast<const T*>(buffer));
    return SOResult::kOk;
  }
  int32_t IsReadOnly(bool* readOnly) { return Answer(data_.readOnly, readOnly); }
  int32_t IsHidden(bool* hidden) { return Answer(data_.hidden, hidden); }

  static typename Data::Check _MakeTrueCheckFunc() {
    static const typename Data::Check check = [] { return true; };
    return check;
  }
  static typename Data::Check _MakeFalseCheckFunc() {
    static const typename Data::Check check = [] { return false; };
    return check;
  }

 private:
  static Ptr Create(const Data& data, BLPropertyChangeSignal* signal) {
    Ptr p;
    p = BLPropertyImpl::CreateInstance(data, signal);
    return p;
  }
  // Runs the check on every call, so the answer can change during the property's life. On either
  // error `out` is left unwritten.
  static int32_t Answer(const typename Data::Check& check, bool* out) {
    if (!out) return SOResult::kInvalidArgument;
    if (!check) return SOResult::kFailed;
    *out = check();
    return SOResult::kOk;
  }
  void _OnPropChangeResponse() { SO_FIRE_EVENT(BLProperty, OnChange); }

  Data data_;
  // Declared after data_ and therefore destroyed before it, so the subscription ends while the
  // callbacks still exist.
  boost::signals2::scoped_connection connection_;
};
