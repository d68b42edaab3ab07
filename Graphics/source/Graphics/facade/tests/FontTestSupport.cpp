/*
 * Gives a test process its own fontconfig setup and tells it which font files are absent. The
 * first UseTestFonts call creates a temporary folder, writes a configuration there and exports its
 * path; later calls do nothing. That call has to come before fontconfig loads its configuration,
 * since the variable is read at that moment. MissingFonts looks at the disk directly and needs no
 * prior setup.
 */
#include "FontTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <unistd.h>

namespace FontTest {

const char* const kDejaVuDir = "/usr/share/fonts/truetype/dejavu";
const char* const kNotoDir = "/usr/share/fonts/truetype/noto";
const char* const kUrwOpenTypeDir = "/usr/share/fonts/opentype/urw-base35";

void UseTestFonts() {
    static std::once_flag once;
    std::call_once(once, [] {
        namespace fs = std::filesystem;
        // The process id keeps test processes running side by side out of each other's folder.
        const fs::path dir = fs::temp_directory_path() / ("orlo-facade-fonts-" + std::to_string(getpid()));
        fs::create_directories(dir / "cache");
        const fs::path conf = dir / "fonts.conf";
        std::ofstream out(conf);
        out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
            << "  <dir>" << kDejaVuDir << "</dir>\n"
            << "  <dir>" << kNotoDir << "</dir>\n"
            << "  <dir>" << kUrwOpenTypeDir << "</dir>\n"
            << "  <cachedir>" << (dir / "cache").string() << "</cachedir>\n"
            << "</fontconfig>\n";
        // Closing flushes the text, so the file is complete before the variable names it.
        out.close();
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        // An atexit handler takes no captures, so the path has to live in static storage.
        static std::string made;
        made = dir.string();
        std::atexit([] {
            // The error_code overload reports failure without throwing, which would end the
            // process during exit.
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
    });
}

std::vector<std::string> MissingFonts() {
    const std::string files[] = {
        std::string(kDejaVuDir) + "/DejaVuSans.ttf",          std::string(kDejaVuDir) + "/DejaVuSans-Bold.ttf",
        std::string(kDejaVuDir) + "/DejaVuSans-Oblique.ttf",  std::string(kDejaVuDir) + "/DejaVuSerif.ttf",
        std::string(kDejaVuDir) + "/DejaVuSerif-Bold.ttf",    std::string(kDejaVuDir) + "/DejaVuSerif-Italic.ttf",
        std::string(kDejaVuDir) + "/DejaVuSerif-BoldItalic.ttf",
        std::string(kNotoDir) + "/NotoSansMono-Regular.ttf",  std::string(kUrwOpenTypeDir) + "/NimbusSans-Regular.otf",
        std::string(kUrwOpenTypeDir) + "/NimbusSans-Bold.otf",
    };
    std::vector<std::string> missing;
    for (const auto& f : files)
        if (!std::filesystem::exists(f))
            missing.push_back(f);
    return missing;
}

std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace FontTest
