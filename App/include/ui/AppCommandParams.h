// The parameter records of the application's global commands that other
// modules run by class name: the message box and the conversion of image
// files into a PDF. A command that takes a path takes a const std::string*
// holding it in UTF-8; one that takes a message, a const std::u16string*.
#pragma once

#include <string>
#include <vector>

#include "ui/BLUIGateway.h"

namespace UI {

// CommandShowMessageBox: the answer pointer may be null (no answer wanted).
struct ShowMessageBoxParams {
  const wchar_t* message = nullptr;
  UIAlertIcon icon = kUIAlertCritical;
  UIAlertButtons buttons = kUIButtonsOK;
  UIChoice* answer = nullptr;
};

// CommandCreatePDFFromImageFiles: one page per file that loads as an
// image, in this order; the PDF is written to the destination and opened.
struct CreatePDFFromImageFilesParams {
  std::string destination;
  std::vector<std::string> imageFiles;
  bool openAsRecent = true;
};

}  // namespace UI
