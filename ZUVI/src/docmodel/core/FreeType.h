// The process-wide FreeType wrapper (Core::CFree_Type) and its faces live
// with the font code.
#pragma once

#include "fonts/FreeTypeFace.h"
