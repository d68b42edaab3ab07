// The image code's colour spaces are the document model's own.
#pragma once

#include "resources/ColorSpace.h"
