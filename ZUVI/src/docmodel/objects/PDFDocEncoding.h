// PDFDocEncoding (ISO 32000-1, Annex D), with fixed values for the codes the
// standard leaves undefined.
#pragma once

#include <cstdint>

namespace Core {

wchar_t PDFDocEncodingToUnicode(uint8_t code);
// False when the character has no code.
bool UnicodeToPDFDocEncoding(wchar_t ch, uint8_t& code);

}  // namespace Core
