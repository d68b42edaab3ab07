// The protection module's initialisation service "BLInitSecure": it connects
// the module's self-registration lists to the logic layer's services and
// disconnects them again.
#include "bl/AutoReg.h"
#include "bl/InitService.h"
#include "service-common/module_entry.h"

namespace {

template <class R>
void Apply(void (_AutoReg::FactoryItem<R>::*member)(), bool from, bool to) {
  _AutoReg::Runtime<R>::_Do(member, from, to);
}


// Tasks, commands, input handlers, selections: the same order both ways.
void ApplyAll(bool up) {
  using Task = _AutoReg_Task::Registrator;
  using Command = _AutoReg_Command::Registrator;
  using Handler = _AutoReg_BLInputHandler::Registrator;
  using Selection = _AutoReg_BLSelection::Registrator;
  if (up) {
    Apply<Task>(&_AutoReg::FactoryItem<Task>::Register, false, true);
    Apply<Command>(&_AutoReg::FactoryItem<Command>::Register, false, true);
    Apply<Handler>(&_AutoReg::FactoryItem<Handler>::Register, false, true);
    Apply<Selection>(&_AutoReg::FactoryItem<Selection>::Register, false, true);
  } else {
    Apply<Task>(&_AutoReg::FactoryItem<Task>::Unregister, true, false);
    Apply<Command>(&_AutoReg::FactoryItem<Command>::Unregister, true, false);
    Apply<Handler>(&_AutoReg::FactoryItem<Handler>::Unregister, true, false);
    Apply<Selection>(&_AutoReg::FactoryItem<Selection>::Unregister, true, false);
  }
}

class ProtectPluginInitServiceImpl : public SOImpl::CppInitServiceBase<ProtectPluginInitServiceImpl> {
 public:
  int32_t Init() {
    ApplyAll(true);
    return SOResult::kOk;
  }
  int32_t DeInit() {
    ApplyAll(false);
    return SOResult::kOk;
  }
};

SO_REGISTER_CLASS(ProtectPluginInitServiceImpl, "BLInitSecure");

}  // namespace
