// What a call raised as a service object exception, for tests that check a
// refusal's code, text, function and source file.
#pragma once

#include <string>

#include "service-common/service_object.h"

namespace orlo_test {

// The accessors answer for the innermost record of a nested chain; code -1
// when the call raised nothing.
struct Failure {
  int code = -1;
  std::wstring message;
  std::string function;
  std::string file;
};

template <class F>
Failure FailureOf(F&& call) {
  Failure out;
  try {
    call();
  } catch (const ServiceObjectException& e) {
    out = {e.GetCode(), e.GetMessage(), e.GetFunction(), e.GetFile()};
  }
  return out;
}

}  // namespace orlo_test
