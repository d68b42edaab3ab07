/*
 * Defines the resource destructor out of line, where GLDevice.h is included.
 */
#include <Graphics/GLDevice.h>
#include <Graphics/GLResource.h>

namespace Graphics {

GLResource::~GLResource() = default;

}  // namespace Graphics
