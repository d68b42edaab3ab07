// Raw PDF bytes. A byte string is distinct from std::string so that text and
// binary overloads never collide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Core {

using ByteString = std::basic_string<uint8_t>;
using ByteVector = std::vector<uint8_t>;

inline ByteString ToByteString(const std::string& s) { return ByteString(s.begin(), s.end()); }
inline std::string ToStdString(const ByteString& s) { return std::string(s.begin(), s.end()); }

}  // namespace Core
