// The drivers' exit codes, their answer to --help and the parsers of their
// numeric arguments.
#pragma once

namespace driver {

enum ExitCode : int {
  kExitOk = 0,
  // The work could not be done or its result not written.
  kExitFailed = 1,
  // Bad arguments, or a file that does not open.
  kExitUnusable = 2,
};

// True when an argument before any "--" is "--help" or "-h": the drivers
// answer it before they open a file or start a service.
bool AsksForHelp(int argc, const char* const* argv);
// Writes usage to standard output: the answer to --help.
ExitCode PrintHelp(const char* usage);

// A whole decimal number in [low, high] and nothing after it.
bool ParseInt(const char* text, int low, int high, int* out);
// A finite number above 0 and at most high, and nothing after it.
bool ParseFloat(const char* text, float high, float* out);
// A finite number above 0, and nothing after it.
bool ParsePositive(const char* text, double* out);

}  // namespace driver
