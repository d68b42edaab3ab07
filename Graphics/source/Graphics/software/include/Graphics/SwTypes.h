#pragma once

#include <Graphics/BlendMode.h>
#include <Graphics/Types.h>

#include <cstdint>

namespace Graphics {

// The plain affine inverse in 32-bit floats. A singular matrix gives
// infinite or NaN entries; callers that care test the result with
// IsFiniteMatrix.
Matrix InverseMatrix(const Matrix& m);
bool IsFiniteMatrix(const Matrix& m);

}  // namespace Graphics
