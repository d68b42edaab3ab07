// Self-registration lists: a module declares each of its commands, tasks,
// selection types and input handlers once, as a static item next to its
// class; the items collect themselves into one list per kind and module,
// and the module's initialisation service registers them all at once.
//
//   ORLO_AUTOREG_TASK(ExtractImagesTaskIpml, "ExtractImagesTask");
//   _AutoReg::Runtime<_AutoReg_Task::Registrator>::_Do(
//       &_AutoReg::FactoryItem<_AutoReg_Task::Registrator>::Register, false, true);
#pragma once

#include <cstdint>
#include <stdexcept>

#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "commands-manager/CommandsManager.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_declare.h"
#include "support-proxy/atoms.h"
#include "task/TasksRepository.h"

namespace _AutoReg {

// The cached atom of a name; asked again while the table cannot answer.
inline uint32_t AtomOf(const char* name, uint32_t& id) {
  if (id != SL::kNoAtom) return id;
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString(name, &atom);
  id = atom;
  return id;
}

template <class R>
struct FactoryItem;

// One list per kind and module. A use after the module's exit handlers
// destroyed it is a dead reference.
template <class R>
struct FactoriesList {
  FactoryItem<R>* head = nullptr;
  bool registered = false;

  static FactoriesList& Instance() {
    if (Destroyed()) throw std::logic_error("Dead Reference Detected");
    static Owner owner;
    return owner.list;
  }

 private:
  struct Owner {
    FactoriesList list;
    ~Owner() { Destroyed() = true; }
  };
  static bool& Destroyed() {
    static bool destroyed = false;
    return destroyed;
  }
};

template <class R>
struct FactoryItem : R {
  FactoryItem(const R& registrator, const char* /*constant name*/) : R(registrator) {
    auto& list = FactoriesList<R>::Instance();
    if (list.registered) list.registered = false;
    next = list.head;
    list.head = this;
  }
  FactoryItem(const FactoryItem&) = delete;
  FactoryItem& operator=(const FactoryItem&) = delete;

  // An item that the service refused (another module's entry of the same
  // name stays there) is left unregistered, so that withdrawing this module's
  // list never removes the other module's entry.
  void Register() {
    if (registered) return;
    registered = R::Register();
  }
  void Unregister() {
    if (!registered) return;
    R::Unregister();
    registered = false;
  }

  FactoryItem* next = nullptr;
  bool registered = false;
};

template <class R>
struct Runtime {
  using Member = void (FactoryItem<R>::*)();

  static void _Do(Member member, bool from, bool to) {
    auto& list = FactoriesList<R>::Instance();
    if (list.registered != from) return;
    _Apply(member, from, to);
    list.registered = to;
  }

  // From the head: the item constructed last comes first. Each item's
  // member sets its own flag: a refused registration stays unregistered.
  static void _Apply(Member member, bool from, bool /*to*/) {
    for (FactoryItem<R>* item = FactoriesList<R>::Instance().head; item; item = item->next) {
      if (item->registered != from) continue;
      (item->*member)();
    }
  }
};

// A registrator: the item's name, its cached atom and its factory.
template <class FactoryInterface>
struct RegistratorBase {
  const char* name;
  uint32_t id;
  SODetails::BasicServiceObjectPtr<FactoryInterface> factory;

  uint32_t GetID() { return AtomOf(name, id); }
};

}  // namespace _AutoReg

namespace _AutoReg_Command {

struct Registrator : _AutoReg::RegistratorBase<CommandFactory> {
  // Refused because another module registered the name first (12): left
  // unregistered. Any other failure (a missing service) is dropped and the
  // item counts as entered.
  bool Register() {
    try {
      auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
      if (manager) manager->RegisterCommandFactory(GetID(), factory.get());
      return true;
    } catch (const ServiceObjectException& e) {
      return e.GetCode() != SOResult::kAlreadyPresent;
    }
  }
  void Unregister() {
    try {
      auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
      if (manager) manager->UnRegisterCommandFactory(GetID());
    } catch (const ServiceObjectException&) {
    }
  }
};

// Creates commands of class C from their parameter record.
template <class C>
class Factory : public SOImpl::CppCommandFactoryBase<Factory<C>> {
 public:
  int32_t CreateCommand(uint32_t, const CommandParams* params, Command** out) {
    if (!params || !out) return SOResult::kInvalidArgument;
    *out = static_cast<Command*>(C::CreateInstance(params).Detach());
    return SOResult::kOk;
  }
};

}  // namespace _AutoReg_Command

namespace _AutoReg_Task {

inline uint32_t RepositoryAtom() {
  static uint32_t atom = SL::kNoAtom;
  return _AutoReg::AtomOf("TasksRepository", atom);
}

struct Registrator : _AutoReg::RegistratorBase<TaskFactory> {
  bool Register() {
    try {
      auto repository = Repository();
      if (repository) repository->RegisterTaskFactory(GetID(), factory.get());
      return true;
    } catch (const ServiceObjectException& e) {
      return e.GetCode() != SOResult::kAlreadyPresent;
    }
  }
  void Unregister() {
    try {
      auto repository = Repository();
      if (repository) repository->UnRegisterTaskFactory(GetID());
    } catch (const ServiceObjectException&) {
    }
  }

 private:
  static SODetails::BasicServiceObjectPtr<TasksRepository> Repository() {
    SP::ServiceObjectPtr object = SP::GetService(RepositoryAtom());
    return SODetails::BasicServiceObjectPtr<TasksRepository>(static_cast<TasksRepository*>(object.get()));
  }
};

// Builds a new task of class T from the user data on every call.
template <class T>
class Factory : public SOImpl::CppTaskFactoryBase<Factory<T>> {
 public:
  int32_t CreateTask(uint32_t, void* user_data, Task** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = static_cast<Task*>(T::CreateInstance(user_data).Detach());
    return SOResult::kOk;
  }
};

}  // namespace _AutoReg_Task

namespace _AutoReg_Hub {
inline uint32_t HubAtom() {
  static uint32_t atom = SL::kNoAtom;
  return _AutoReg::AtomOf("BLService", atom);
}
inline SODetails::BasicServiceObjectPtr<BLService> Hub() {
  SP::ServiceObjectPtr object = SP::GetService(HubAtom());
  return SODetails::BasicServiceObjectPtr<BLService>(static_cast<BLService*>(object.get()));
}
}  // namespace _AutoReg_Hub

// Selections and input handlers let every failure reach the initialisation
// service: the service refuses an unknown atom with an exception.
namespace _AutoReg_BLSelection {

struct Registrator : _AutoReg::RegistratorBase<BLSelectionFactory> {
  // A duplicate answers 1: the first module's factory stays, and this item
  // is left unregistered.
  bool Register() {
    auto service = _Ss();
    return !service || service->RegisterSelectionFactory(GetID(), factory.get()) != SOResult::kNotPresent;
  }
  void Unregister() {
    auto service = _Ss();
    if (service) service->UnregisterSelectionFactory(GetID());
  }

 private:
  static SODetails::BasicServiceObjectPtr<BLSelectionService> _Ss() {
    auto hub = _AutoReg_Hub::Hub();
    if (!hub) return {};
    BLSelectionService* service = nullptr;
    hub->GetSelectionService(&service);
    return SODetails::BasicServiceObjectPtr<BLSelectionService>::Attach(service);
  }
};

// Makes a new, uninitialised selection of class S on every call.
template <class S>
class Factory : public SOImpl::CppBLSelectionFactoryBase<Factory<S>> {
 public:
  int32_t CreateSelection(BLSelection** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = static_cast<BLSelection*>(S::CreateInstance().Detach());
    return SOResult::kOk;
  }
};

template <class S>
SODetails::BasicServiceObjectPtr<BLSelectionFactory> MakeFactory() {
  auto made = Factory<S>::CreateInstance();
  return SODetails::BasicServiceObjectPtr<BLSelectionFactory>::Attach(static_cast<BLSelectionFactory*>(made.Detach()));
}

}  // namespace _AutoReg_BLSelection

namespace _AutoReg_BLInputHandler {

struct Registrator : _AutoReg::RegistratorBase<BLInputHandlerFactory> {
  bool Register() {
    auto service = _Is();
    return !service || service->RegisterInputHandlerFactory(GetID(), factory.get()) != SOResult::kNotPresent;
  }
  void Unregister() {
    auto service = _Is();
    if (service) service->UnregisterInputHandlerFactory(GetID());
  }

 private:
  static SODetails::BasicServiceObjectPtr<BLInputService> _Is() {
    auto hub = _AutoReg_Hub::Hub();
    if (!hub) return {};
    BLInputService* service = nullptr;
    hub->GetInputService(&service);
    return SODetails::BasicServiceObjectPtr<BLInputService>::Attach(service);
  }
};

// Makes a new handler of class H on every call.
template <class H>
class Factory : public SOImpl::CppBLInputHandlerFactoryBase<Factory<H>> {
 public:
  int32_t CreateInputHandler(BLInputHandler** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = static_cast<BLInputHandler*>(H::CreateInstance().Detach());
    return SOResult::kOk;
  }
};

template <class H>
SODetails::BasicServiceObjectPtr<BLInputHandlerFactory> MakeFactory() {
  auto made = Factory<H>::CreateInstance();
  return SODetails::BasicServiceObjectPtr<BLInputHandlerFactory>::Attach(
      static_cast<BLInputHandlerFactory*>(made.Detach()));
}

}  // namespace _AutoReg_BLInputHandler

// Layouts: the view service walks its own module's list when it is made
// and registers each factory under its name's atom. A module loaded later
// enters its layouts itself, through its runtime, into the hub's view
// service; without one there is nothing to enter them into.
namespace _AutoReg_BLLayout {

struct Registrator : _AutoReg::RegistratorBase<BLLayoutFactory> {
  // The last layout of a name wins: an item always counts as entered.
  bool Register() {
    auto service = _Vs();
    if (service) service->RegisterLayout(GetID(), factory.get());
    return true;
  }
  void Unregister() {
    auto service = _Vs();
    if (service) service->UnregisterLayout(GetID());
  }

 private:
  static SODetails::BasicServiceObjectPtr<BLViewService> _Vs() {
    auto hub = _AutoReg_Hub::Hub();
    if (!hub) return {};
    BLViewService* service = nullptr;
    try {
      hub->GetViewService(&service);
    } catch (const ServiceObjectException&) {
      // The hub answers a missing view service with an error: nothing to do.
      return {};
    }
    return SODetails::BasicServiceObjectPtr<BLViewService>::Attach(service);
  }
};

// Makes a new, uninitialised layout of class L on every call.
template <class L>
class Factory : public SOImpl::CppBLLayoutFactoryBase<Factory<L>> {
 public:
  int32_t CreateLayout(BLLayout** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = static_cast<BLLayout*>(L::CreateInstance().Detach());
    return SOResult::kOk;
  }
};

template <class L>
SODetails::BasicServiceObjectPtr<BLLayoutFactory> MakeFactory() {
  auto made = Factory<L>::CreateInstance();
  return SODetails::BasicServiceObjectPtr<BLLayoutFactory>::Attach(static_cast<BLLayoutFactory*>(made.Detach()));
}

}  // namespace _AutoReg_BLLayout

// A module's initialisation service connects its four lists in the order
// tasks, commands, input handlers, selections, and disconnects them in the
// same order. A list already in the wanted state is left as it is.
namespace _AutoReg {

template <class R>
void _ApplyList(void (FactoryItem<R>::*member)(), bool from, bool to) {
  Runtime<R>::_Do(member, from, to);
}

inline void ApplyModuleLists(bool up) {
  using Task = _AutoReg_Task::Registrator;
  using Command = _AutoReg_Command::Registrator;
  using Handler = _AutoReg_BLInputHandler::Registrator;
  using Selection = _AutoReg_BLSelection::Registrator;
  if (up) {
    _ApplyList<Task>(&FactoryItem<Task>::Register, false, true);
    _ApplyList<Command>(&FactoryItem<Command>::Register, false, true);
    _ApplyList<Handler>(&FactoryItem<Handler>::Register, false, true);
    _ApplyList<Selection>(&FactoryItem<Selection>::Register, false, true);
  } else {
    _ApplyList<Task>(&FactoryItem<Task>::Unregister, true, false);
    _ApplyList<Command>(&FactoryItem<Command>::Unregister, true, false);
    _ApplyList<Handler>(&FactoryItem<Handler>::Unregister, true, false);
    _ApplyList<Selection>(&FactoryItem<Selection>::Unregister, true, false);
  }
}

}  // namespace _AutoReg

// Declares the static item of one class. Factory is the kind's factory
// object; the registrator keeps one reference to it.
#define ORLO_AUTOREG_ITEM(Kind, Var, NameLiteral, FactoryPtr)                                          \
  namespace {                                                                                           \
  ::_AutoReg::FactoryItem<Kind::Registrator> actual_registration_is_performed_here_##Var(               \
      Kind::Registrator{{NameLiteral, SL::kNoAtom, (FactoryPtr)}}, #NameLiteral);                         \
  }

#define ORLO_AUTOREG_TASK(TaskClass, NameLiteral)                                                       \
  ORLO_AUTOREG_ITEM(_AutoReg_Task, TaskClass, NameLiteral,                                              \
                    ::SODetails::BasicServiceObjectPtr<TaskFactory>(static_cast<TaskFactory*>(             \
                        ::_AutoReg_Task::Factory<TaskClass>::CreateInstance().get())))

#define ORLO_AUTOREG_SELECTION(SelectionClass, NameLiteral)                                             \
  ORLO_AUTOREG_ITEM(_AutoReg_BLSelection, SelectionClass, NameLiteral,                                    \
                    ::_AutoReg_BLSelection::MakeFactory<SelectionClass>())

#define ORLO_AUTOREG_INPUT_HANDLER(HandlerClass, NameLiteral)                                            \
  ORLO_AUTOREG_ITEM(_AutoReg_BLInputHandler, HandlerClass, NameLiteral,                                   \
                    ::_AutoReg_BLInputHandler::MakeFactory<HandlerClass>())

#define ORLO_AUTOREG_LAYOUT(LayoutClass, NameLiteral) \
  ORLO_AUTOREG_ITEM(_AutoReg_BLLayout, LayoutClass, NameLiteral, ::_AutoReg_BLLayout::MakeFactory<LayoutClass>())
