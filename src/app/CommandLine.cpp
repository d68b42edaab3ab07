/*
 * Turns the raw arguments into an action and a list of files, and later turns each file argument
 * into a local path. ParseCommandLine only sorts the arguments and keeps addresses as they were
 * typed. LocalPathOf does the resolving: SchemeOf tells a path from an address, and PercentDecode
 * unpacks the path part of a file address. Nothing here prints or touches the disk; texts and
 * reasons go back to the caller.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cctype>

#ifndef ORLO_VERSION
#error "ORLO_VERSION names the program's version"
#endif

namespace app {

namespace {

constexpr const char* kProgram = "OrloPDF";

// The cast matters: isalnum is undefined for a negative char, which bytes above 127 can be.
bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The scheme of an absolute address ("file" of "file:///x"); empty when the
// argument is not one. A path that happens to hold a colon ("a:b.pdf") has no
// "//" after it and stays a path.
std::string SchemeOf(const std::string& argument) {
  const auto colon = argument.find("://");
  // With nothing before the "://" there is no scheme, so "://x" stays a path.
  if (colon == std::string::npos || colon == 0) return {};
  if (!std::isalpha(static_cast<unsigned char>(argument[0]))) return {};
  if (!std::all_of(argument.begin(), argument.begin() + long(colon), IsSchemeChar)) return {};
  std::string scheme = argument.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return scheme;
}

// Answers 0 to 15, or -1 for a character that is no hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes text; false for a broken escape or an encoded NUL, which
// no file name holds.
bool PercentDecode(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out->push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: "%4" at the end fails here, before they are read.
    if (i + 2 >= text.size()) return false;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    // "%2F" gives 2 * 16 + 15 = 47, a slash. Bytes above 127 go in unchanged, so a UTF-8 name
    // spelled in several escapes comes out whole.
    const char c = char(high * 16 + low);
    if (c == '\0') return false;
    out->push_back(c);
    i += 2;
  }
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool options = true;
  for (const std::string& a : args) {
    // Only the first "--" is dropped; a second one is a file name. A file does not end the
    // options, so "a.pdf --help" still answers with the help.
    if (options && a == "--") {
      options = false;
      continue;
    }
    // A lone "-" is a file name, as in other tools that take no standard input.
    if (options && a.size() > 1 && a[0] == '-') {
      // The first option that decides the action ends the parse, so "--help --bad" prints the help
      // and "--bad --help" reports the error.
      if (a == "-h" || a == "--help") {
        line.action = CommandLine::Action::kHelp;
        return line;
      }
      if (a == "--version") {
        line.action = CommandLine::Action::kVersion;
        return line;
      }
      line.action = CommandLine::Action::kBadUsage;
      // Long arguments are cut in the message: the line stays readable.
      constexpr size_t kShownLength = 80;
      const std::string shown = a.size() > kShownLength ? a.substr(0, kShownLength) + "..." : a;
      line.error = std::string(kProgram) + ": unrecognized option '" + shown + "'\nTry '" + kProgram +
                   " --help' for more information.\n";
      return line;
    }
    line.files.push_back(a);
  }
  return line;
}

std::string UsageText() {
  return std::string("Usage: ") + kProgram +
         " [OPTION]... [FILE]...\n"
         "Shows each PDF FILE in a window of its own; without a FILE, one empty window.\n"
         "A FILE may also be a file:// address, as desktop launchers pass them.\n"
         "\n"
         "Options:\n"
         "  -h, --help     print this help and exit\n"
         "      --version  print the version and exit\n"
         "      --         end the options: every later argument is a FILE\n"
         "\n"
         "Environment:\n"
         "  DISPLAY, WAYLAND_DISPLAY  the display the windows open on\n"
         "  QT_QPA_PLATFORM           the windowing platform (xcb, wayland, offscreen)\n"
         "  QT_SCALE_FACTOR           device pixels per point, such as 1.5 or 2\n"
         "  HOME                      the user's folder; settings are kept in ~/.orlopdf\n"
         "  TMPDIR                    the folder for temporary files\n"
         "\n"
         "Exit status: 0 when every FILE opened, 1 when one did not or no display\n"
         "is reachable, 2 for a command-line error.\n";
}

std::string VersionText() { return std::string(kProgram) + " " + ORLO_VERSION + "\n"; }

bool LocalPathOf(const std::string& argument, std::string* path, std::string* reason) {
  const std::string scheme = SchemeOf(argument);
  if (scheme.empty()) {
    *path = argument;
    return true;
  }
  if (scheme != "file") {
    *reason = "only local files open, not \"" + scheme + "\" addresses";
    return false;
  }
  const std::string rest = argument.substr(scheme.size() + 3);
  const auto slash = rest.find('/');
  const std::string host = rest.substr(0, slash);
  std::string lowerHost = host;
  std::transform(lowerHost.begin(), lowerHost.end(), lowerHost.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (!host.empty() && lowerHost != "localhost") {
    *reason = "the address names the host \"" + host + "\": only files on this machine open";
    return false;
  }
  if (slash == std::string::npos) {
    *reason = "the address names no file";
    return false;
  }
  // A query or fragment is not part of a file name.
  std::string encoded = rest.substr(slash);
  // Cut before decoding, so that an encoded "%23" or "%3F" in a file name is not taken for the
  // start of a fragment or query.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  if (!PercentDecode(encoded, path)) {
    *reason = "the address is not well formed";
    return false;
  }
  return true;
}

}  // namespace app
