// The set-up that every transfer of this library shares.
#pragma once

#include <curl/curl.h>

namespace curl_lib::detail {

void GlobalInit();
// Certificates verified against the system's store or "Deployment"/
// "ca_file"; http and https only; no redirect followed by libcurl itself.
void SetSecureDefaults(CURL* handle);

}  // namespace curl_lib::detail
