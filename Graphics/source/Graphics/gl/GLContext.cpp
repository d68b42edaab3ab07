/*
 * Gives GLContext its destructor, defaulted out of line in this source.
 */
#include <Graphics/GLContext.h>

namespace Graphics {

GLContext::~GLContext() = default;

}  // namespace Graphics
