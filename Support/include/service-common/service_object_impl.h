// The implementing side of service objects: the per-thread error store, the
// module's method list for late binding, weak records and the concrete
// wrapper that turns an implementation class into a counted service object.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <typeinfo>

#include "service-common/service_object.h"

namespace SODetails {

// Sequence hash of a zero-terminated name (at most 8192 bytes), 0 when the
// name is empty or the atom table cannot answer.
uint32_t HashName(const char* name);

// Back-off of the weak record's spin lock after the n-th failed exchange.
void WeakLockBackoff(unsigned n);

template <class Traits>
class ServiceObjectCppImplBase;

template <>
class ServiceObjectCppImplBase<ServiceObjectTraits> {
 public:
  // One entry of the module's method list. The class key keeps Invoke to the
  // object's own class: every class of the module shares the list.
  struct SOMethodMetaDataListItem {
    SOMethodMetaDataListItem* next;
    uint32_t hash;
    int32_t (*vstaticF)(ServiceObject*, va_list*);
    const void* classKey;
  };

  // Links `item` at the front of the module's list.
  static void RegisterMethod(SOMethodMetaDataListItem* item);
  static SOMethodMetaDataListItem* MethodListHead();

  // Records a failing code as the thread's last error (see the error store).
  static void CheckMethodImplReturnCode(int32_t code, const wchar_t* interfaceName, const wchar_t* methodName,
                                        const char* function, const char* file, uint32_t line);
  static void SetLastErrorInfo(ServiceObjectException&& record);

  struct ErrorsStorage;
  static ErrorsStorage* GetErrorsStorage();
  static void __ConstructErrorsStorage(void* block);
  static void __DestructErrorsStorage(void* block);
  static int32_t _static_GetLastErrorInfo(ServiceObject* object, ServiceObjectErrorInfo* info, void** nested);

  static std::atomic<ErrorsStorage*> _ErrorsStoragePtr;

 private:
  static std::atomic<SOMethodMetaDataListItem*> _methodListHead;
};

using ImplBase = ServiceObjectCppImplBase<ServiceObjectTraits>;

// A per-class address, unique within the module.
template <class Impl>
struct ClassKey {
  static constexpr char tag = 0;
};

// Arguments of a late-bound call, read by their declared types. Values that
// the variable argument list promotes are read as promoted and converted back.
template <class T>
inline constexpr bool kVaReadable =
    std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> || std::is_null_pointer_v<T>;

template <class T>
T VaRead(va_list& ap) {
  if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(VaRead<std::underlying_type_t<T>>(ap));
  } else if constexpr (std::is_floating_point_v<T>) {
    if constexpr (sizeof(T) < sizeof(double)) {
      return static_cast<T>(va_arg(ap, double));
    } else {
      return va_arg(ap, T);
    }
  } else if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(int)) {
    return static_cast<T>(va_arg(ap, int));
  } else {
    return va_arg(ap, T);
  }
}

// The two entries of one method of interface I in class Impl: `staticF` sits
// in the slot, `vstaticF` serves Invoke. Meta is the method's description in I.
template <class Impl, class I, class Meta, class Sig>
struct MethodThunks;

template <class Impl, class I, class Meta, class... A>
struct MethodThunks<Impl, I, Meta, void(A...)> {
  static int32_t staticF(ServiceObject* self, A... args) {
    Impl* impl = static_cast<Impl*>(static_cast<I*>(self));
    const int32_t r = Meta::CallImpl(impl, args...);
    ImplBase::CheckMethodImplReturnCode(r, I::kInterfaceNameW, Meta::kNameW, "staticF", I::kDeclarationFile,
                                        Meta::kLine);
    return r;
  }

  static int32_t vstaticF(ServiceObject* self, va_list* ap) {
    if constexpr ((kVaReadable<A> && ...)) {
      // A braced list is evaluated left to right: arguments in declaration order.
      std::tuple<A...> args{VaRead<A>(*ap)...};
      return std::apply([self](A... a) { return staticF(self, a...); }, args);
    } else {
      return SOResult::kNotFound;
    }
  }

  // A method whose arguments cannot travel through a variable argument list
  // (references, class values) is not reachable by name: Invoke answers 8.
  static constexpr auto kVStatic = (kVaReadable<A> && ...) ? &vstaticF : nullptr;

  static inline ImplBase::SOMethodMetaDataListItem _methodListItemInstance{};

  static void Register() {
    static const bool registered = [] {
      _methodListItemInstance.hash = HashName(Meta::kName);
      _methodListItemInstance.vstaticF = kVStatic;
      _methodListItemInstance.classKey = &ClassKey<Impl>::tag;
      ImplBase::RegisterMethod(&_methodListItemInstance);
      return true;
    }();
    (void)registered;
  }
};

// The interface signature, computed once per interface and module.
template <class I>
uint32_t GetServiceObjectSignature() {
  static std::atomic<uint32_t> theSign{0};
  uint32_t sign = theSign.load(std::memory_order_acquire);
  if (sign == 0) {
    sign = HashName(I::kInterfaceName);
    theSign.store(sign, std::memory_order_release);
  }
  return sign;
}

// The heap record behind weak references. The strong-count pointer follows
// the published fields; only this module's code reads it.
struct WeakServiceObjectImpl : WeakServiceObject {
  int32_t* strongCount;

  WeakServiceObjectImpl(ServiceObject* object, int32_t* strong);

  static int32_t _static_Acquire(WeakServiceObject* w);
  static int32_t _static_Release(WeakServiceObject* w);
  static int32_t _static_WeakCount(WeakServiceObject* w);
  static int32_t _static_IsAlive(WeakServiceObject* w);
  static ServiceObject* _static_GetInstance(WeakServiceObject* w);

  ServiceObject* GetServiceObjectInstance();
  void Lock();
  void Unlock();
};

// Installs a weak record into `*slot` once (compare-and-swap from null) and
// hands out one weak count of it.
int32_t GetWeakReferenceOf(ServiceObject* object, int32_t* strongCount, WeakServiceObject** slot,
                           WeakServiceObject** out);

// Decides the end of an object's life once its strong count reached 0: true
// when the caller must destroy it now; `*count` gets the count otherwise.
bool PrepareDestruction(int32_t* strongCount, WeakServiceObject** weakSlot, int32_t* count);

// Late binding: finds the method `name` among the entries of `classKey` and
// calls it with the arguments in `ap`; 8 when there is none.
int32_t InvokeByName(ServiceObject* object, const void* classKey, const char* name, va_list* ap);

inline constexpr uint32_t kEndOfFunctionTableMarker = 0x54464F45;  // "EOFT" in memory
inline constexpr uint32_t kEndOfObjectMarker = 0x4F534F45;         // "EOSO" in memory

// Hashes the class's runtime type name, as the compiler's type information spells it.
uint32_t ClassSignature(const std::type_info& type);

// The counted service object around an implementation class.
template <class Impl>
class ServiceObjectCppTheConcrete final : public Impl {
  static_assert(!std::is_polymorphic_v<Impl>, "the record must begin the object: no virtual functions");
  using I = typename Impl::Interface;

 public:
  template <class... A>
  explicit ServiceObjectCppTheConcrete(A&&... args) : Impl(std::forward<A>(args)...) {
    std::atomic_ref<int32_t>(strongCount_).exchange(1);
    std::atomic_ref<WeakServiceObject*>(weak_).exchange(nullptr);
    eosoMarker_ = kEndOfObjectMarker;
    ServiceObject* so = Record(this);
    so->so_Acquire = &_static_Acquire;
    so->so_Release = &_static_Release;
    so->so_RefCount = &_static_RefCount;
    so->so_GetWeakReference = &_static_GetWeakReference;
    so->so_GetLastErrorInfo = &ImplBase::_static_GetLastErrorInfo;
    so->so_Invoke = &_static_Invoke;
    this->_classSignature = ClassSignature(typeid(ServiceObjectCppTheConcrete));
  }

  static int32_t _static_Acquire(ServiceObject* so) {
    return std::atomic_ref<int32_t>(Self(so)->strongCount_).fetch_add(1) + 1;
  }
  static int32_t _static_Release(ServiceObject* so) {
    auto* self = Self(so);
    const int32_t left = std::atomic_ref<int32_t>(self->strongCount_).fetch_sub(1) - 1;
    if (left > 0) return left;
    return self->Amen();
  }
  static int32_t _static_RefCount(const ServiceObject* so) {
    return std::atomic_ref<int32_t>(Self(const_cast<ServiceObject*>(so))->strongCount_).load();
  }
  static int32_t _static_GetWeakReference(ServiceObject* so, WeakServiceObject** out) {
    auto* self = Self(so);
    return GetWeakReferenceOf(so, &self->strongCount_, &self->weak_, out);
  }
  static int32_t _static_Invoke(ServiceObject* so, const char* name, ...) {
    va_list ap;
    va_start(ap, name);
    struct End {
      va_list& ap;
      ~End() { va_end(ap); }
    } end{ap};
    return InvokeByName(so, &ClassKey<Impl>::tag, name, &ap);
  }

 private:
  static ServiceObject* Record(ServiceObjectCppTheConcrete* self) { return static_cast<I*>(self); }
  static ServiceObjectCppTheConcrete* Self(ServiceObject* so) {
    return static_cast<ServiceObjectCppTheConcrete*>(static_cast<Impl*>(static_cast<I*>(so)));
  }

  // The strong count reached 0: destroys the object unless it must live on.
  int32_t Amen() {
    int32_t count = 0;
    if (!PrepareDestruction(&strongCount_, &weak_, &count)) return count;
    delete this;
    return 0;
  }

  int32_t strongCount_;
  WeakServiceObject* weak_;
  uint32_t eosoMarker_;
};

}  // namespace SODetails
