// "BLInitEdit": brings edit-core up in the logic layer and down again. Up
// applies the module's lists of tasks, commands, tools and selections and
// registers its four services with the provider; down undoes both.
#pragma once

#include "bl/InitService.h"

class BLInitEditServiceImpl : public SOImpl::CppInitServiceBase<BLInitEditServiceImpl> {
 public:
  int32_t Init();
  int32_t DeInit();

 private:
  bool initialised_ = false;
};
