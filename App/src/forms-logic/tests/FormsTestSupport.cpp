/*
 * Brings up the forms module for the tests and reads saved forms back. Registration must come
 * before the service lookup by the same name, and the unregistration repeats the four strings used
 * to register.
 */
#include "FormsTestSupport.h"

#include "service-common/ServiceProvider.h"

namespace fmt_test {

namespace {

constexpr const char* kInitName = "BLInitForms";
constexpr const char* kModule = "forms-logic.so";
constexpr const char* kInstancing = "single";

}  // namespace

rvt::Ptr<InitService> InitForms() {
  ServiceProviderRegService(kInitName, kInitName, kModule, kInstancing, 0);
  return SP::GetServiceAs<InitService>(kInitName);
}

void UnregisterInitForms() { ServiceProviderUnregService(kInitName, kInitName, kModule, kInstancing); }

nlohmann::json Fields(const std::string& path) {
  std::string text;
  EXPECT_EQ(mlt::RunTool({"/usr/bin/python3", std::string(ORLO_FORMS_TEST_DIR) + "/fields.py", path}, &text), 0)
      << text;
  // With exceptions off, output that is not JSON becomes a discarded value instead of a throw.
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace fmt_test
