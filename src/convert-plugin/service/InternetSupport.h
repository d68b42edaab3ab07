// Whether the machine has a network connection, as the platform reports it.
#pragma once

namespace InternetSupport {

bool IsInternetConectionExists();

}  // namespace InternetSupport
