// "BLInitReview": connects the review module to the logic layer and
// disconnects it again. Up makes the user's stamp folders, registers the
// annotation service and the stamp store, applies the
// module's lists of commands, tools and selections, brings up the shared
// annotation-editing module and hands it the module's line and stamp editing; down
// undoes it in reverse.
#pragma once

#include "bl/AnnotEditSelectFactory.h"
#include "bl/InitService.h"

struct BLService;

class BLInitReviewServiceImpl : public SOImpl::CppInitServiceBase<BLInitReviewServiceImpl> {
 public:
  int32_t Init();
  int32_t DeInit();

 private:
  void RegisterAnnotEditFactories(BLService& hub);
  void UnregisterAnnotEditFactories(BLService& hub);

  SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory> lineFactory_;
  SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory> stampFactory_;
};
