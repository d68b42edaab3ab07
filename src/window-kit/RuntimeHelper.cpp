#include "ui/RuntimeHelper.h"

#include "pk/ClassRegistry.h"

namespace UI {

bool RuntimeHelper::overrideClassFunction(const std::string& classA, const ui::Selector& a, const std::string& classB,
                                          const ui::Selector& b) {
  return pk::ClassRegistry::Shared().ReplaceClassMethod(classA, a, classB, b);
}

bool RuntimeHelper::copyClassFunctionIMP(const std::string& classA, const ui::Selector& a, const std::string& classB,
                                         const ui::Selector& b) {
  return pk::ClassRegistry::Shared().ReplaceClassMethod(classB, b, classA, a);
}

bool RuntimeHelper::copyInstanceFunctionIMP(const std::string& classA, const ui::Selector& a,
                                            const std::string& classB, const ui::Selector& b) {
  return pk::ClassRegistry::Shared().ReplaceInstanceMethod(classB, b, classA, a);
}

bool RuntimeHelper::overrideInstanceFunction(const std::string& classA, const ui::Selector& a,
                                             const std::string& classB, const ui::Selector& b) {
  return pk::ClassRegistry::Shared().ReplaceInstanceMethod(classA, a, classB, b);
}

}  // namespace UI
