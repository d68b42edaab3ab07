/*
 * Gives the surface class its destructor, with the default body.
 */
#include <Graphics/GLDevice.h>
#include <Graphics/GLSurface.h>

namespace Graphics {

GLSurface::~GLSurface() = default;

}  // namespace Graphics
