// The document-wide resource repository lives with the resources.
#pragma once

#include "resources/Repository.h"
