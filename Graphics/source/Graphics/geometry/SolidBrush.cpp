/*
 * Holds one colour for painting, with packed 32-bit values converted to Color before they are
 * stored.
 */
#include <Graphics/SolidBrush.h>

namespace Graphics {

Brush::~Brush() = default;

SolidBrush::SolidBrush(uint32_t argb) : m_color(argb) {}
SolidBrush::SolidBrush(const Color& color) : m_color(color) {}
SolidBrush::~SolidBrush() = default;

void SolidBrush::SetColor(uint32_t argb) { m_color = Color(argb); }

}  // namespace Graphics
