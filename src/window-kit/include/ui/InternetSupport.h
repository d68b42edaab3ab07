// Whether the machine has a network connection, as the platform reports it
// (pk-core's reachability check; link pk-core).
#pragma once

#include "pk/Reachability.h"

namespace InternetSupport {

inline bool IsInternetConectionExists() { return pk::IsNetworkReachable(); }

}  // namespace InternetSupport
