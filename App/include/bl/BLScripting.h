// The scripting module's objects as the logic layer uses them; they are
// declared once, with the scripting services.
#pragma once

#include "support/ScriptServices.h"
