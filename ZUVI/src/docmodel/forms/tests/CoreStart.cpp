// Pages load their fonts only with the core started.
#include "CoreEnvironment.h"

namespace {
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new orlotest::CoreEnvironment("forms-tests"));
}
