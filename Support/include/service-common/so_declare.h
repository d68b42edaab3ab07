// Declaring an interface once gives both sides of it:
//
//   SO_INTERFACE_BEGIN(Task)
//     SO_METHOD(0, GetTaskName, (unsigned int*))
//     SO_METHOD(1, Cancel, ())
//     SO_EVENT(2, OnChange, ())
//   SO_INTERFACE_END(Task)
//
// The client struct `Task` is the record: the header, then one slot per method
// and three per event, in declaration order, with a proxy per method and a
// SubscribeEvent_On... per event. `SOImpl::CppTaskBase<Impl, Traits>` is the
// base an implementation derives from: it fills the record, records failures
// for the calling thread and registers each method for Invoke by name. The
// entries are numbered from 0 in declaration order; the numbers are checked
// against the layout at compile time.
//
// An implementation declares a public, non-overloaded member of the same name
// for every method, and fires its events with SO_FIRE_EVENT:
//
//   class TaskImpl : public SOImpl::CppTaskBase<TaskImpl, SODetails::ServiceObjectTraits> {
//    public:
//     int32_t GetTaskName(unsigned int* name);
//     ...
//   };
//   auto task = TaskImpl::CreateInstance(...);  // owns the initial reference
//
// Method arguments are what a C function can take (pointers, integers,
// floating-point values, enumerations); Invoke by name reads them by these
// declared types.
//
// Callers that know an interface only by the positions of the operations they
// use declare the rest as reserved runs (SO_RESERVED(entry, count): count
// empty slots, which proxies answer with 1), and pin the positions they rely
// on with SO_CHECK_METHOD_POSITION / SO_CHECK_EVENT_POSITION.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "service-common/service_object.h"
#include "service-common/service_object_impl.h"
#include "service-common/so_event.h"

namespace SODetails {

template <std::size_t N>
struct Idx {};

template <class Sig>
struct MethodSlotType;
template <class... A>
struct MethodSlotType<void(A...)> {
  using type = int32_t (*)(ServiceObject*, A...);
};

enum class EntryKind { kMethod, kEvent, kReserved };

template <class I, std::size_t N = 0>
constexpr std::size_t CountEntries() {
  if constexpr (std::is_void_v<decltype(I::_soMeta(Idx<N>{}))>) {
    return N;
  } else {
    return CountEntries<I, N + 1>();
  }
}

template <class I, std::size_t K>
using EntryMeta = decltype(I::_soMeta(Idx<K>{}));

template <class I, std::size_t K>
constexpr std::size_t EntrySlots() {
  using Meta = EntryMeta<I, K>;
  if constexpr (Meta::kKind == EntryKind::kEvent) {
    return 3;
  } else if constexpr (Meta::kKind == EntryKind::kReserved) {
    return Meta::kSlots;
  } else {
    return 1;
  }
}

template <class I, std::size_t... K>
constexpr std::size_t SlotsBefore(std::size_t entry, std::index_sequence<K...>) {
  return ((K < entry ? EntrySlots<I, K>() : 0) + ... + 0);
}

template <class I>
constexpr std::size_t TotalSlots() {
  return SlotsBefore<I>(CountEntries<I>(), std::make_index_sequence<CountEntries<I>()>{});
}

// The generated base of interface I for implementation Impl.
template <class Impl, class I, class Traits>
class CppInterfaceBase : public I {
 public:
  using Interface = I;
  static constexpr std::size_t kEntries = CountEntries<I>();
  static constexpr std::size_t kSizeWord = TotalSlots<I>() * kSlotSize;
  static_assert(sizeof(I) == kRecordHeaderSize + kSizeWord, "the entries must be numbered 0, 1, 2, ... in order");

  // Creates the object on the heap; the pointer owns its initial reference.
  template <class... A>
  static BasicServiceObjectPtr<ServiceObject> CreateInstance(A&&... args) {
    ServiceObject* so = static_cast<I*>(new ServiceObjectCppTheConcrete<Impl>(std::forward<A>(args)...));
    return BasicServiceObjectPtr<ServiceObject>::Attach(so);
  }

  CppInterfaceBase(const CppInterfaceBase&) = delete;
  CppInterfaceBase& operator=(const CppInterfaceBase&) = delete;

 protected:
  CppInterfaceBase() {
    _CreateSO();
    InitEntries(std::make_index_sequence<kEntries>{});
    _eoftMarker = kEndOfFunctionTableMarker;
    _classSignature = 0;
  }
  ~CppInterfaceBase() { DestroyEvents(std::make_index_sequence<kEntries>{}); }

  void _CreateSO() {
    ServiceObject* so = this;
    so->so_signature = GetServiceObjectSignature<I>();
    so->so_size = static_cast<uint32_t>(kSizeWord);
    so->so_name = I::kInterfaceName;
    so->so_Acquire = nullptr;
    so->so_Release = nullptr;
    so->so_RefCount = nullptr;
    so->so_GetWeakReference = nullptr;
    so->so_GetLastErrorInfo = nullptr;
    so->so_Invoke = nullptr;
  }

  uint32_t _eoftMarker;
  uint32_t _classSignature;

 private:
  template <std::size_t K>
  static constexpr std::size_t ExpectedOffset() {
    return kRecordHeaderSize + SlotsBefore<I>(K, std::make_index_sequence<kEntries>{}) * kSlotSize;
  }

  template <std::size_t K>
  void InitEntry() {
    using Meta = EntryMeta<I, K>;
    static_assert(Meta::Offset() == ExpectedOffset<K>(), "entries must be numbered in declaration order");
    I* self = this;
    if constexpr (Meta::kKind == EntryKind::kMethod) {
      using Thunks = MethodThunks<Impl, I, Meta, typename Meta::Sig>;
      auto& record = self->*(Meta::Member());
      record.slot = &Thunks::staticF;
      Thunks::Register();
    } else if constexpr (Meta::kKind == EntryKind::kReserved) {
      auto& run = self->*(Meta::Member());
      for (auto& slot : run) slot = nullptr;
    } else {
      using Data = typename Meta::Data;
      auto& dataSlot = self->*(Meta::DataMember());
      dataSlot = new Data();
      self->*(Meta::SubscribeMember()) = &SubscribeF<Meta>;
      self->*(Meta::UnsubscribeMember()) = &UnsubscribeF<Meta>;
    }
  }

  template <std::size_t... K>
  void InitEntries(std::index_sequence<K...>) {
    (InitEntry<K>(), ...);
  }

  template <std::size_t K>
  void DestroyEvent() {
    using Meta = EntryMeta<I, K>;
    if constexpr (Meta::kKind == EntryKind::kEvent) {
      I* self = this;
      auto& dataSlot = self->*(Meta::DataMember());
      if (dataSlot) Meta::Data::Destroy(static_cast<typename Meta::Data*>(std::exchange(dataSlot, nullptr)));
    }
  }
  template <std::size_t... K>
  void DestroyEvents(std::index_sequence<K...>) {
    (DestroyEvent<K>(), ...);
  }

  template <class Meta>
  static typename Meta::Data* EventOf(ServiceObject* so) {
    return static_cast<typename Meta::Data*>(static_cast<I*>(so)->*(Meta::DataMember()));
  }
  template <class Meta>
  static void* SubscribeF(ServiceObject* so, typename Meta::Types::Callback callback,
                          typename Meta::Types::ReleaseData release, void* data) {
    return EventOf<Meta>(so)->Subscribe(callback, release, data);
  }
  template <class Meta>
  static int32_t UnsubscribeF(ServiceObject* so, void* handle) {
    return EventOf<Meta>(so)->Unsubscribe(handle);
  }

 protected:
  // Fires the event whose description is Meta (see SO_FIRE_EVENT).
  template <class Meta, class... A>
  void FireEvent(A&&... args) {
    EventOf<Meta>(static_cast<I*>(this))->Fire(std::forward<A>(args)...);
  }
};

}  // namespace SODetails

// The record types derive from ServiceObject, so they are not standard-layout
// in the language's terms; their layout is still the plain one of the ABI.
#define SO_OFFSET_OF(Type, member)                                    \
  ([] {                                                                \
    _Pragma("GCC diagnostic push");                                    \
    _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"");          \
    constexpr std::size_t at = offsetof(Type, member);                 \
    _Pragma("GCC diagnostic pop");                                     \
    return at;                                                         \
  }())

#define SO_INTERFACE_BEGIN(Name)                                       \
  struct Name : ::ServiceObject {                                      \
    using _SOSelf = Name;                                              \
    static constexpr const char* kInterfaceName = #Name;               \
    static constexpr const wchar_t* kInterfaceNameW = L"" #Name;       \
    static constexpr const char* kDeclarationFile = __FILE__;          \
    static void _soMeta(...);

#define SO_METHOD(Index, Name, Params)                                                                   \
  struct Name##Impl {                                                                                    \
    ::SODetails::MethodSlotType<void Params>::type slot;                                                 \
  } _##Name;                                                                                             \
  template <class... A>                                                                                  \
  int32_t Name(A&&... args) {                                                                            \
    return ::SODetails::CallMethodSlot(this, _##Name.slot, std::forward<A>(args)...);                    \
  }                                                                                                      \
  struct _SOMeta_##Name {                                                                                \
    static constexpr ::SODetails::EntryKind kKind = ::SODetails::EntryKind::kMethod;                     \
    using Sig = void Params;                                                                             \
    static constexpr const char* kName = #Name;                                                          \
    static constexpr const wchar_t* kNameW = L"" #Name;                                                  \
    static constexpr uint32_t kLine = __LINE__;                                                          \
    static constexpr auto Member() { return &_SOSelf::_##Name; }                                         \
    static constexpr std::size_t Offset() { return SO_OFFSET_OF(_SOSelf, _##Name); }                     \
    template <class Impl, class... A>                                                                    \
    static int32_t CallImpl(Impl* impl, A... args) {                                                     \
      return impl->Name(args...);                                                                        \
    }                                                                                                    \
  };                                                                                                     \
  static _SOMeta_##Name _soMeta(::SODetails::Idx<Index>);

#define SO_EVENT(Index, Name, Params)                                                                     \
  void* _##Name##EventData;                                                                               \
  ::SOEvent::EventTypes<void Params>::Subscribe _##Name##Subscribe;                                       \
  ::SOEvent::EventTypes<void Params>::Unsubscribe _##Name##Unsubscribe;                                   \
  static constexpr auto _##Name##StaticCall = &::SOEvent::ClientEvent<void Params>::StaticCall;           \
  static constexpr auto _##Name##ReleaseData = &::SOEvent::ClientEvent<void Params>::ReleaseData;         \
  using EventSubscription_##Name =                                                                        \
      ::SOEvent::EventSubscription<_SOSelf, void Params, &_SOSelf::_##Name##Unsubscribe>;                 \
  std::shared_ptr<::SOEvent::SubscriptionBase> SubscribeEvent_##Name(                                     \
      ::SOEvent::EventTypes<void Params>::Function f) {                                                   \
    return ::SOEvent::ClientEvent<void Params>::Subscribe<_SOSelf, &_SOSelf::_##Name##Subscribe,          \
                                                          &_SOSelf::_##Name##Unsubscribe>(this, std::move(f)); \
  }                                                                                                       \
  struct _SOMeta_##Name {                                                                                 \
    static constexpr ::SODetails::EntryKind kKind = ::SODetails::EntryKind::kEvent;                       \
    using Sig = void Params;                                                                              \
    using Types = ::SOEvent::EventTypes<void Params>;                                                     \
    using Data = ::SOEvent::EventData<void Params>;                                                       \
    static constexpr auto DataMember() { return &_SOSelf::_##Name##EventData; }                           \
    static constexpr std::size_t Offset() { return SO_OFFSET_OF(_SOSelf, _##Name##EventData); }            \
    static constexpr auto SubscribeMember() { return &_SOSelf::_##Name##Subscribe; }                      \
    static constexpr auto UnsubscribeMember() { return &_SOSelf::_##Name##Unsubscribe; }                  \
  };                                                                                                      \
  static _SOMeta_##Name _soMeta(::SODetails::Idx<Index>);

// `Count` slots that no proxy of this declaration calls; an implementation
// of it leaves them null.
#define SO_RESERVED(Index, Count)                                                                    \
  void* _soReserved##Index[Count];                                                                   \
  struct _SOMetaReserved##Index {                                                                    \
    static constexpr ::SODetails::EntryKind kKind = ::SODetails::EntryKind::kReserved;               \
    static constexpr std::size_t kSlots = (Count);                                                   \
    static constexpr auto Member() { return &_SOSelf::_soReserved##Index; }                          \
    static constexpr std::size_t Offset() { return SO_OFFSET_OF(_SOSelf, _soReserved##Index); }       \
  };                                                                                                 \
  static _SOMetaReserved##Index _soMeta(::SODetails::Idx<Index>);

#define SO_INTERFACE_END(Name)                                                                     \
  };                                                                                               \
  namespace SOImpl {                                                                               \
  template <class Impl, class Traits = ::SODetails::ServiceObjectTraits>                           \
  using Cpp##Name##Base = ::SODetails::CppInterfaceBase<Impl, Name, Traits>;                       \
  }

// Fires event Name of interface Interface with the given arguments.
#define SO_FIRE_EVENT(Interface, Name, ...) \
  this->template FireEvent<Interface::_SOMeta_##Name>(__VA_ARGS__)

// The position of an operation or event among the interface's slots, counted
// from 0, as callers in other modules rely on it.
#define SO_CHECK_METHOD_POSITION(Interface, Name, Position)                                          \
  static_assert(SO_OFFSET_OF(Interface, _##Name) ==                                                  \
                    ::SODetails::kRecordHeaderSize + (Position) * ::SODetails::kSlotSize,            \
                #Interface "::" #Name " must be at position " #Position)
// An event takes three positions: its data, Subscribe, Unsubscribe.
#define SO_CHECK_EVENT_POSITION(Interface, Name, Position)                                           \
  static_assert(SO_OFFSET_OF(Interface, _##Name##EventData) ==                                        \
                        ::SODetails::kRecordHeaderSize + (Position) * ::SODetails::kSlotSize &&      \
                    SO_OFFSET_OF(Interface, _##Name##Subscribe) ==                                   \
                        ::SODetails::kRecordHeaderSize + ((Position) + 1) * ::SODetails::kSlotSize && \
                    SO_OFFSET_OF(Interface, _##Name##Unsubscribe) ==                                 \
                        ::SODetails::kRecordHeaderSize + ((Position) + 2) * ::SODetails::kSlotSize,  \
                #Interface "::" #Name " must take positions " #Position " to " #Position " + 2")
