// "BLUIGateway": the logic layer's door into the user interface.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"
#include "ui/UIInvoker.h"

// Alert style of a message box.
enum UIAlertIcon : int32_t {
  kUIAlertCritical = 0,
  kUIAlertWarning = 1,
  kUIAlertDefault = 2,
  kUIAlertInformational = 3,
};

// The buttons of a message box, the first added first.
enum UIAlertButtons : int32_t {
  kUIButtonsOK = 0,
  kUIButtonsOKCancel = 1,
  kUIButtonsYesNo = 2,
  kUIButtonsYesNoCancel = 3,
};

enum UIChoice : int32_t {
  kUIChoiceNone = 0,
  kUIChoiceOK = 1,
  kUIChoiceCancel = 2,
  kUIChoiceNo = 3,
  kUIChoiceYes = 4,
};

SO_INTERFACE_BEGIN(BLUIGateway)
// A new invoker per call, with one reference for the caller.
SO_METHOD(0, GetUIInvoker, (UIInvoker**))
SO_METHOD(1, ShowMessageBox, (const wchar_t*, const wchar_t*, UIAlertIcon, UIAlertButtons, UIChoice*))
SO_METHOD(2, ShowPrintDialog, ())
SO_METHOD(3, ShowSaveAsDialog, ())
SO_METHOD(4, ShowMailDialog, (const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*))
SO_INTERFACE_END(BLUIGateway)

SO_CHECK_METHOD_POSITION(BLUIGateway, GetUIInvoker, 0);
SO_CHECK_METHOD_POSITION(BLUIGateway, ShowMessageBox, 1);
SO_CHECK_METHOD_POSITION(BLUIGateway, ShowMailDialog, 4);
