// The alignment of a field's text rows (the field key Q). Any other stored
// value aligns as Left.
#pragma once

#include <cstdint>

namespace Core {

class VariableText {
 public:
  enum Quadding : int32_t { Left = 0, Center = 1, Right = 2 };
};

}  // namespace Core
