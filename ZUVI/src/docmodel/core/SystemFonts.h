// The catalogue of installed fonts (class FontSource) lives with the font code.
#pragma once

#include "fonts/FontCatalogue.h"
