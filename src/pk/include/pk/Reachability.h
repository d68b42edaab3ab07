// Whether the machine has a way to the network: a network interface other
// than the loopback one is up and has an address.
#pragma once

#include <functional>

#include "pk/Api.h"

namespace pk {

PK_API bool IsNetworkReachable();
// Replaces the check (tests); an empty function restores it.
PK_API void SetReachabilityProbe(std::function<bool()> probe);

}  // namespace pk
