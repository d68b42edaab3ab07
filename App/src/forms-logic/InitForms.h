// "BLInitForms": connects form design to the logic layer and disconnects it
// again. Up applies the module's lists of commands, tools and selections and
// brings up the shared annotation-editing modules; down withdraws them.
#pragma once

#include "bl/InitService.h"

class BLFieldsPluginInitServiceImpl : public SOImpl::CppInitServiceBase<BLFieldsPluginInitServiceImpl> {
 public:
  int32_t Init();
  int32_t DeInit();
};
