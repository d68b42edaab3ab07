// What an annotation edit tool is doing with the annotation it edits.
#pragma once

#include <cstdint>

namespace review {

enum TransformType : uint32_t { kTransformNone = 0, kTransformMove = 1, kTransformScale = 2, kTransformRotate = 3 };

}  // namespace review
