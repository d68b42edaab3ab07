// The image record lives with the colour spaces it is decoded through.
#pragma once

#include "resources/Image.h"
