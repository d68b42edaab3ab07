// The scripting services of documents, forms and start-up.
#pragma once

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(JSService)
SO_INTERFACE_END(JSService)

SO_INTERFACE_BEGIN(ScriptLogicService)
SO_INTERFACE_END(ScriptLogicService)
