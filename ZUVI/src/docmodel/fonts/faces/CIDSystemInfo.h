// The character collection of a CID-keyed font (/CIDSystemInfo).
#pragma once

#include <cstdint>
#include <string>

namespace Core {

struct CIDSystemInfo {
  std::string registry;
  std::string ordering;
  std::int32_t supplement = 0;
};

}  // namespace Core
