// A version record of four 32-bit numbers.
#pragma once

#include <cstdint>

extern "C" {
struct SLVersion {
  uint32_t v[4];
};
}
static_assert(sizeof(SLVersion) == 16);
