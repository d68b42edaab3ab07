// The scripting services, reached by name. They carry no methods until the
// forms need them.
#include "service-common/module_entry.h"
#include "support/ScriptServices.h"

namespace {
class JSServiceImpl : public SOImpl::CppJSServiceBase<JSServiceImpl> {};
class ScriptLogicServiceImpl : public SOImpl::CppScriptLogicServiceBase<ScriptLogicServiceImpl> {};
}  // namespace

SO_REGISTER_CLASS(JSServiceImpl, "JSService");
SO_REGISTER_CLASS(ScriptLogicServiceImpl, "ScriptLogicService");
