// Result codes shared by every layer: the support libraries below the
// service-object framework return them too.
#pragma once

#include <cstdint>

// Shared by every method slot, static and exported C function.
namespace SOResult {
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kNotPresent = 1;
inline constexpr int32_t kFailed = 2;
inline constexpr int32_t kInvalidArgument = 3;
inline constexpr int32_t kNotFound = 8;
inline constexpr int32_t kIndexOutOfRange = 9;
inline constexpr int32_t kBufferTooSmall = 10;
inline constexpr int32_t kAccessDenied = 11;
inline constexpr int32_t kAlreadyPresent = 12;
inline constexpr int32_t kOpenFailed = 13;
inline constexpr int32_t kPageNotFound = 19;
inline constexpr int32_t kNoFactory = 0x10005;
inline constexpr int32_t kNoCreationFunction = 0x10006;
inline constexpr int32_t kNoClasses = 0x10007;
}  // namespace SOResult
