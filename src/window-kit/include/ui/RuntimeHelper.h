// Replacing method implementations at run time, between classes of pk's
// class registry: each call gives one method the implementation of another
// (false when a class or a method is missing).
#pragma once

#include <string>

#include "notice-hub/ObjectModel.h"
#include "ui/WindowKitApi.h"

namespace UI {

class WINDOW_KIT_API RuntimeHelper {
 public:
  // Class method a of A gets the implementation of class method b of B.
  static bool overrideClassFunction(const std::string& classA, const ui::Selector& a, const std::string& classB,
                                    const ui::Selector& b);
  // Class method b of B gets the implementation of class method a of A.
  static bool copyClassFunctionIMP(const std::string& classA, const ui::Selector& a, const std::string& classB,
                                   const ui::Selector& b);
  // Instance method b of B gets the implementation of instance method a of A.
  static bool copyInstanceFunctionIMP(const std::string& classA, const ui::Selector& a, const std::string& classB,
                                      const ui::Selector& b);
  // Instance method a of A gets the implementation of instance method b of B.
  static bool overrideInstanceFunction(const std::string& classA, const ui::Selector& a, const std::string& classB,
                                       const ui::Selector& b);
};

}  // namespace UI
