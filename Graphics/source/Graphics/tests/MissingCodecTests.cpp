// Picture files of the codec libraries, in a process where none of those
// libraries can be opened: each fails to load or save as a damaged file or
// an unwritable one does, and the formats read without them still work.
#include "TestSupport.h"

#include <Graphics/Bitmap.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Graphics;
using GraphicsTest::ExpectLibraryError;
namespace fs = std::filesystem;

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(MissingCodecLibraries, PicturesFailAsDamagedFilesDo) {
    for (const char* name : {"jpeg-rgb.jpg", "jpeg-progressive.jpg", "jp2-rgb.jp2", "j2k-rgb.j2k",
                             "gif-opaque.gif", "tiff-rgb.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(GRAPHICS_TEST_DATA) + "/" + name;
        ExpectLibraryError([&] { Bitmap::LoadFromFile(Wide(path)); },
                           "Failed to create CGImageRef from CGImageSourceRef", "LoadBitmapFromFile");
    }
    ASSERT_NE(nullptr, Bitmap::LoadFromFile(Wide(std::string(GRAPHICS_TEST_DATA) + "/png-rgba.png")));

    std::string pattern = (fs::temp_directory_path() / "graphics-missing-codecs-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    const fs::path dir = pattern;
    auto b = std::make_shared<Bitmap>(Size<int>(8, 8), PixelFormat::ARGB8, 96.0f, 96.0f);
    b->ColorFill(nullptr, Color(0xFF336699u));
    for (const char* name : {"a.jpg", "a.gif", "a.tif"}) {
        SCOPED_TRACE(name);
        ExpectLibraryError([&] { b->SaveToFile(Wide((dir / name).string())); }, "Failed to save image",
                           "SaveBitmapToFile");
    }
    b->SaveToFile(Wide((dir / "a.png").string()));
    EXPECT_TRUE(fs::exists(dir / "a.png"));
    fs::remove_all(dir);
}

}  // namespace
