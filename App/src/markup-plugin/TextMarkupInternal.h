// What the selection and the provider share inside the module.
#pragma once

#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "ZUVI/Wrappers.h"
#include "service-common/so_result.h"

namespace markup {

// Code 2 "Not initialized" of the named function.
[[noreturn]] void ThrowNotInitialized(const char* function);

}  // namespace markup
