// Result codes of the signing module beyond the shared ones.
#pragma once

#include <cstdint>

#include "service-common/so_result.h"

namespace signing {

// 19 stands for a failed cryptographic step here: a DER or PKCS#12 decode,
// a signature, an encoding.
inline constexpr int32_t kCryptoFailed = SOResult::kPageNotFound;

}  // namespace signing
