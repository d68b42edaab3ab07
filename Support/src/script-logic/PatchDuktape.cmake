# Makes the engine's build copy from the amalgamation that duktape-dev
# installs: the installed configuration with the execution-time hooks on, and
# the regular-expression step limit lowered, so that every long-running
# script can be stopped. Run as: cmake -DSOURCE=<dir> -DOUT=<dir> -P <this>.
foreach(_f duk_config.h duktape.h duktape.c)
  if(NOT EXISTS ${SOURCE}/${_f})
    message(FATAL_ERROR "${SOURCE}/${_f} is missing: install duktape-dev (scripts/install-deps)")
  endif()
endforeach()

# Replaces `from` by `to` in the text held by `var`; the text must contain it.
function(_replace var from to)
  string(FIND "${${var}}" "${from}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "the duktape amalgamation has no '${from}'")
  endif()
  string(REPLACE "${from}" "${to}" _text "${${var}}")
  set(${var} "${_text}" PARENT_SCOPE)
endfunction()

file(READ ${SOURCE}/duk_config.h _config)
# Errors travel as C++ exceptions, so the engine's callers unwind cleanly.
_replace(_config "#undef DUK_USE_CPP_EXCEPTIONS" "#define DUK_USE_CPP_EXCEPTIONS")
_replace(_config "#undef DUK_USE_INTERRUPT_COUNTER" "#define DUK_USE_INTERRUPT_COUNTER")
_replace(_config "#undef DUK_USE_EXEC_TIMEOUT_CHECK"
  "#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) orlo_script_timed_out(udata)")
_replace(_config "#undef DUK_USE_NATIVE_STACK_CHECK"
  "#define DUK_USE_NATIVE_STACK_CHECK() orlo_script_stack_low()")
# Local time through localtime_r, which reads the zone data once; the
# engine's own way (mktime) checks the zone file on every call.
_replace(_config "#undef DUK_USE_DATE_GET_LOCAL_TZOFFSET"
  "#define DUK_USE_DATE_GET_LOCAL_TZOFFSET(d) orlo_script_local_tzoffset((d))")
_replace(_config "#endif  /* DUK_CONFIG_H_INCLUDED */" "
/* The engine's hooks, defined by script-logic. */
#if defined(__cplusplus)
extern \"C\" {
#endif
int orlo_script_timed_out(void *udata);
int orlo_script_stack_low(void);
int orlo_script_local_tzoffset(double time);
#if defined(__cplusplus)
}
#endif
/* Steps of one regular-expression match before it fails. */
#define ORLO_SCRIPT_REGEXP_STEP_LIMIT 10000000L

#endif  /* DUK_CONFIG_H_INCLUDED */")
file(WRITE ${OUT}/duk_config.h "${_config}")

file(READ ${SOURCE}/duktape.c _engine)
_replace(_engine "#define DUK_RE_EXECUTE_STEPS_LIMIT 1000000000L /* 1e9 */"
  "#define DUK_RE_EXECUTE_STEPS_LIMIT ORLO_SCRIPT_REGEXP_STEP_LIMIT")
file(WRITE ${OUT}/duktape.cpp "${_engine}")
configure_file(${SOURCE}/duktape.h ${OUT}/duktape.h COPYONLY)
