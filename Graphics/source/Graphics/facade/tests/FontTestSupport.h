// The fonts every text test sees: a fontconfig configuration of its own,
// listing the DejaVu, Noto Mono and URW OpenType folders, set before
// fontconfig is first used so that results do not depend on the machine.
#pragma once

#include <string>
#include <vector>

namespace FontTest {

extern const char* const kDejaVuDir;
extern const char* const kNotoDir;
extern const char* const kUrwOpenTypeDir;

// Writes the configuration and points FONTCONFIG_FILE at it; once per process.
void UseTestFonts();

// The font files the tests name that are not installed.
std::vector<std::string> MissingFonts();

std::string BaseName(const std::string& path);

}  // namespace FontTest
