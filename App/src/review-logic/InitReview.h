// "BLInitReview": connects the review module to the logic layer and
// disconnects it again. Up makes the user's stamp folders, applies the
// module's lists of commands, tools and selections and brings up the shared
// annotation-editing module; down undoes it in reverse.
#pragma once

#include "bl/InitService.h"

class BLInitReviewServiceImpl : public SOImpl::CppInitServiceBase<BLInitReviewServiceImpl> {
 public:
  int32_t Init();
  int32_t DeInit();
};
