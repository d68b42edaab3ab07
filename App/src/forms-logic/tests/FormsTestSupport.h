// What the form-design tests share: the module brought up through the
// logic-layer provider as its plug-in does it, and the saved form read back
// by pikepdf.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "ReviewTestSupport.h"

namespace fmt_test {

rvt::Ptr<InitService> InitForms();
void UnregisterInitForms();

// fields.py's reading of a saved file.
nlohmann::json Fields(const std::string& path);

}  // namespace fmt_test
