// Shared by the test programs of every module.
#pragma once

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

namespace orlo_test {

// CI sets CI: there every check has to run.
inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::string_view(ci) != "0" && std::string_view(ci) != "false";
}

}  // namespace orlo_test

// For a missing corpus, tool or oracle: skips the test on a developer's
// machine, fails it under CI. Use in the test body (it returns).
#define ORLO_SKIP_OR_FAIL(why)        \
  do {                                \
    if (::orlo_test::UnderCi()) {     \
      GTEST_FAIL() << (why);          \
    } else {                          \
      GTEST_SKIP() << (why);          \
    }                                 \
  } while (0)
