// The drivers' exit codes, their answer to --help and the parsers of their
// numeric arguments.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// One option of a driver's command line: its name, the number of values
// that follow it and what it does with them. take answers false for values
// it refuses: the message is then "bad NAME", unless take wrote one of its
// own; missing is the message when fewer values follow than the option
// takes ("bad NAME" when empty).
struct Option {
  std::string name;
  int values = 0;
  std::function<bool(char* const* values)> take;
  std::string missing = {};
};

// The drivers' one command-line walk: each argument that names an option
// of the table hands it its values, any other argument starting with '-' is
// refused ("unknown option NAME"), and the one remaining argument is the
// file ("one file only" for a second, "no file" for none). False with the
// message in *error.
bool ParseOptions(int argc, char* const* argv, const std::vector<Option>& options, std::string* file,
                  std::string* error);

}  // namespace driver
