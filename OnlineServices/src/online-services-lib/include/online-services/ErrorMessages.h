// The text shown when an online service cannot be reached.
#pragma once

#include <string>

namespace OnlineServicesNS::ErrorMessages {

// A heading line, then one hyphenated line per thing to check, each
// translated through the locale service (English without one).
std::wstring connection_failed();

}  // namespace OnlineServicesNS::ErrorMessages
