// The form service of the plug-in; it keeps no state.
#pragma once

#include <vector>

#include "ScriptSupport.h"
#include "bl/FormService.h"

namespace form_plugin {

class BLFormServiceImpl : public SOImpl::CppBLFormServiceBase<BLFormServiceImpl> {
 public:
  int32_t ResetForm(BLDocument* document);
  int32_t ImportForm(BLDocument* document, const wchar_t* path);
  int32_t ExportForm(BLDocument* document, const wchar_t* path);
};

// The terminal password text fields of the form, depth first in index order,
// which an export leaves out.
std::vector<FieldW> PasswordFields(_PDDocRec* doc);

}  // namespace form_plugin
