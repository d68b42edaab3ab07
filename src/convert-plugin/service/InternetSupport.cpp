/*
 * Hands the connection question to the platform layer and keeps no result.
 */
#include "InternetSupport.h"

#include "pk/Reachability.h"

namespace InternetSupport {

bool IsInternetConectionExists() { return pk::IsNetworkReachable(); }

}  // namespace InternetSupport
