// The engine's configuration as this project builds it: the one duktape-dev
// installs, with errors raised as C++ exceptions (so the engine's callers
// unwind cleanly) and the hooks through which a run is stopped. Include this
// instead of duktape.h, so that callers and the engine agree on it.
#pragma once

// What duktape.h says of the amalgamation before it reads the configuration.
#define DUK_SINGLE_FILE
#include <duk_config.h>

#include <exception>
#include <stdexcept>

#undef DUK_USE_CPP_EXCEPTIONS
#define DUK_USE_CPP_EXCEPTIONS
#undef DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_INTERRUPT_COUNTER
#undef DUK_USE_EXEC_TIMEOUT_CHECK
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) orlo_script_timed_out(udata)
#undef DUK_USE_NATIVE_STACK_CHECK
#define DUK_USE_NATIVE_STACK_CHECK() orlo_script_stack_low()
// Local time through localtime_r, which reads the zone data once; the
// engine's own way (mktime) checks the zone file on every call.
#undef DUK_USE_DATE_GET_LOCAL_TZOFFSET
#define DUK_USE_DATE_GET_LOCAL_TZOFFSET(d) orlo_script_local_tzoffset((d))

// The hooks, defined by the script service. The stack check is also where a
// run that is past its time budget is stopped inside the regular-expression
// matcher, which never reaches the interpreter's time check.
extern "C" {
int orlo_script_timed_out(void* udata);
int orlo_script_stack_low(void);
int orlo_script_local_tzoffset(double time);
}

#include <duktape.h>
