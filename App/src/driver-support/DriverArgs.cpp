/*
 * Turns a driver's command line into checked values. ParseOptions walks the arguments once and
 * hands each option's take a pointer to its values, which take can check with the number parsers.
 * A parser writes its result only on success, but a walk that fails has already run the takes of
 * earlier options.
 */
#include "DriverArgs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace driver {

bool AsksForHelp(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

ExitCode PrintHelp(const char* usage) {
  std::fputs(usage, stdout);
  return kExitOk;
}

bool ParseInt(const char* text, int low, int high, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // Empty text needs its own test, as strtol would give 0 with nothing left over. A number too big
  // for long comes back clamped, and the range test refuses it where long is wider than int.
  if (!*text || *end || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ParseFloat(const char* text, float high, float* out) {
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  if (!*text || *end || !std::isfinite(v) || v <= 0 || v > high) return false;
  *out = v;
  return true;
}

bool ParsePositive(const char* text, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Written as !(v > 0.0) so that NaN is refused too; empty text gives 0 and fails here as well.
  if (!end || *end != '\0' || !(v > 0.0) || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParseOptions(int argc, char* const* argv, const std::vector<Option>& options, std::string* file,
                  std::string* error) {
  file->clear();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const Option* option = nullptr;
    for (const Option& o : options)
      if (o.name == a) option = &o;
    if (option) {
      // For "f.pdf --page", i is 2 and argc 3: 2 + 1 >= 3, so take never reads past the arguments.
      if (i + option->values >= argc) {
        *error = option->missing.empty() ? "bad " + a : option->missing;
        return false;
      }
      // A take that refuses may put a message of its own in place of this one.
      *error = "bad " + a;
      if (!option->take(argv + i + 1)) return false;
      error->clear();
      i += option->values;
    } else if (!a.empty() && a[0] == '-') {
      *error = "unknown option " + a;
      return false;
    } else if (file->empty()) {
      *file = a;
    } else {
      *error = "one file only";
      return false;
    }
  }
  if (file->empty()) {
    *error = "no file";
    return false;
  }
  return true;
}

}  // namespace driver
