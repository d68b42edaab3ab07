// The API as other modules see it: through Graphics.so, exported symbols only.
#include <Graphics/Bitmap.h>
#include <Graphics/RenderTarget.h>
#include <Graphics/Runtime.h>

#include "FontTestSupport.h"
#include "OrloTest.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Graphics;

namespace {

bool Loaded(const char* library) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// The OpenGL libraries open with the first context, the codec libraries and
// libpng with their first file, fontconfig with the first installed font
// looked up and FreeType with the first face: none comes with loading the
// library or drawing.
TEST(GraphicsSharedLibrary, OpensSystemLibrariesAtTheirFirstUse) {
    const char* const libraries[] = {"libEGL.so.1",  "libGLEW.so.2.2",  "libGL.so.1",  "libX11.so.6",
                                     "libtiff.so.6", "libjpeg.so.62",   "libopenjp2.so.7", "libgif.so.7",
                                     "libpng16.so.16", "libfontconfig.so.1", "libfreetype.so.6"};
    for (const char* library : libraries) {
        EXPECT_FALSE(Loaded(library)) << library << " came with the library";
    }

    RuntimeParameters effective;
    Startup({RuntimeMode::Software, true}, &effective);
    auto b = std::make_shared<Bitmap>(Size<int>(3, 3), PixelFormat::ARGB8p, 96.0f, 96.0f);
    BitmapRenderTarget target(b);
    target.BeginPaint();
    target.FillRectangle(Rect<float>(0, 0, 3, 3), std::make_shared<SolidBrush>(0xFF0000FFu));
    target.EndPaint();
    Shutdown();
    for (const char* library : libraries) {
        EXPECT_FALSE(Loaded(library)) << library << " came with drawing in software";
    }

    // Before the TIFF file: libtiff brings libjpeg.
    const std::string jpeg = ::testing::TempDir() + "graphics-shared-first-use.jpg";
    b->SaveToFile(std::wstring(jpeg.begin(), jpeg.end()));
    EXPECT_TRUE(Loaded("libjpeg.so.62"));
    EXPECT_FALSE(Loaded("libtiff.so.6"));
    std::remove(jpeg.c_str());

    const std::string tiff = ::testing::TempDir() + "graphics-shared-first-use.tif";
    b->SaveToFile(std::wstring(tiff.begin(), tiff.end()), L"TIFF");
    EXPECT_TRUE(Loaded("libtiff.so.6"));
    auto read = Bitmap::LoadFromFile(std::wstring(tiff.begin(), tiff.end()));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(3, read->GetSize().width);
    std::remove(tiff.c_str());

    const std::string png = ::testing::TempDir() + "graphics-shared-first-use.png";
    EXPECT_FALSE(Loaded("libpng16.so.16"));
    b->SaveToFile(std::wstring(png.begin(), png.end()), L"PNG");
    EXPECT_TRUE(Loaded("libpng16.so.16"));
    read = Bitmap::LoadFromFile(std::wstring(png.begin(), png.end()));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(3, read->GetSize().width);
    std::remove(png.c_str());

    // A machine without a graphics processor (this one, under CI) starts a
    // hardware request in software without loading OpenGL.
    SetGpuProbe([] { return false; });
    Startup({RuntimeMode::Hardware, true}, &effective);
    EXPECT_EQ(RuntimeMode::Software, effective.mode);
    Shutdown();
    EXPECT_FALSE(Loaded("libEGL.so.1")) << "came with a hardware request on a machine without a graphics processor";

    // The back end on the software rasteriser, as on a machine with one.
    SetGpuProbe([] { return true; });
    Startup({RuntimeMode::Hardware, true}, &effective);
    if (orlo_test::UnderCi()) {
        EXPECT_EQ(RuntimeMode::Hardware, effective.mode);
    }
    if (effective.mode == RuntimeMode::Hardware) {
        EXPECT_TRUE(Loaded("libEGL.so.1"));
        EXPECT_TRUE(Loaded("libGLEW.so.2.2"));
    }
    Shutdown();
    SetGpuProbe(nullptr);
}

TEST(GraphicsSharedLibrary, StartsDrawsBitmapsAndReportsErrorsAcrossTheBoundary) {
    SetGpuProbe([] { return true; });
    RuntimeParameters effective;
    Startup({RuntimeMode::Hardware, true}, &effective);
    // Hardware with the headless EGL context (always there under CI),
    // otherwise the software fallback.
    EXPECT_EQ(g_RuntimeParameters.mode, effective.mode);
    if (orlo_test::UnderCi())
        EXPECT_EQ(RuntimeMode::Hardware, effective.mode);
    else
        EXPECT_TRUE(effective.mode == RuntimeMode::Hardware || effective.mode == RuntimeMode::Software);

    auto b = std::make_shared<Bitmap>(Size<int>(3, 3), PixelFormat::ARGB8p, 96.0f, 96.0f);
    b->ColorFill(nullptr, Color(0xFF102030u));
    auto copy = std::make_shared<Bitmap>(Size<int>(3, 3), PixelFormat::RGB8, 96.0f, 96.0f);
    copy->CopyFromBitmap(nullptr, b, nullptr);  // recognises the handle behind the source
    uint8_t rgb[3] = {};
    const Rect<int> one(2, 2, 3, 3);
    copy->CopyToMemory(&one, rgb, 3, 3);
    EXPECT_EQ(0x30, rgb[0]);
    EXPECT_EQ(0x20, rgb[1]);
    EXPECT_EQ(0x10, rgb[2]);

    // The library's exception type is the same on both sides.
    EXPECT_THROW(b->CopyFromRenderTarget(nullptr, nullptr, nullptr), Exception);
    Shutdown();
    SetGpuProbe(nullptr);
}

TEST(GraphicsSharedLibrary, RenderTargetsFillAndDrawText) {
    FontTest::UseTestFonts();
    auto bitmap = std::make_shared<Bitmap>(Size<int>(40, 24), PixelFormat::ARGB8p, 96.0f, 96.0f);
    bitmap->ColorFill(nullptr, Color(0u));
    BitmapRenderTarget target(bitmap);
    target.BeginPaint();
    target.FillRectangle(Rect<float>(2.4f, 2.4f, 6.4f, 6.4f), std::make_shared<SolidBrush>(0xFF0000FFu));
    EXPECT_FALSE(Loaded("libfontconfig.so.1"));
    auto font = std::make_shared<Font>(L"DejaVu Sans", FontStyle::Bold, 18.0f);
    ASSERT_FALSE(font->GetGlyphIndexes(L"Hi").empty());
    EXPECT_TRUE(Loaded("libfontconfig.so.1")) << "the face was found without the installed-font library";
    target.TranslateTransform(10, 20);
    target.FillText(font, L"Hi", std::make_shared<SolidBrush>(0xFF000000u));
    target.EndPaint();

    std::vector<uint32_t> pixels(40 * 24);
    bitmap->CopyToMemory(nullptr, reinterpret_cast<uint8_t*>(pixels.data()), 40 * 4, 40 * 4);
    // The snapped square covers pixels 2 to 5 exactly.
    EXPECT_EQ(0xFF0000FFu, pixels[2 * 40 + 2]);
    EXPECT_EQ(0xFF0000FFu, pixels[5 * 40 + 5]);
    EXPECT_EQ(0u, pixels[6 * 40 + 6]);
    // The stem of the "H" stands on the baseline at the pen.
    int inked = 0;
    for (int y = 8; y < 20; ++y)
        inked += pixels[size_t(y) * 40 + 12] == 0xFF000000u;
    EXPECT_GE(inked, 10);
    EXPECT_EQ(0u, pixels[22 * 40 + 12]);
}

TEST(GraphicsSharedLibrary, InternalsStayHidden) {
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(nullptr, self);
    // Exported: the start-up functions. Hidden: the codec helpers.
    EXPECT_NE(nullptr, dlsym(self, "_ZN8Graphics7StartupERKNS_17RuntimeParametersEPS0_"));
    EXPECT_EQ(nullptr, dlsym(self, "_ZN8Graphics6Codecs9DecodeBmpEPKhmRNS0_12DecodedImageE"));
    dlclose(self);
    // The OpenGL entry points the back end forwards stay its own: exported,
    // they would stand in for the system's in every library loaded later.
    void* graphics = dlopen("Graphics.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, graphics);
    for (const char* entry : {"eglGetPlatformDisplay", "glBegin", "glewInit", "__glewGenBuffers"}) {
        EXPECT_EQ(nullptr, dlsym(graphics, entry)) << entry;
    }
    dlclose(graphics);
}

}  // namespace
