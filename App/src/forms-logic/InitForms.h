// "BLInitForms": connects form design to the logic layer and disconnects it
// again. Up applies the module's lists of commands, tools and selections and
// brings up the shared annotation-editing modules, handing them the editing
// of widgets; down withdraws them.
#pragma once

#include "bl/AnnotEditSelectFactory.h"
#include "bl/InitService.h"

struct BLService;

class BLFieldsPluginInitServiceImpl : public SOImpl::CppInitServiceBase<BLFieldsPluginInitServiceImpl> {
 public:
  int32_t Init();
  int32_t DeInit();

 private:
  // The widget editing of the annotation edit service, under "Widget".
  void RegisterWidgetFactory(BLService& hub);
  void UnregisterWidgetFactory(BLService& hub);

  SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory> widgetFactory_;
};
