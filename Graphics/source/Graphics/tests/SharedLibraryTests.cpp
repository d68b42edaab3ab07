// The API as other modules see it: through Graphics.so, exported symbols only.
#include <Graphics/Bitmap.h>
#include <Graphics/Runtime.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace Graphics;

namespace {

TEST(GraphicsSharedLibrary, StartsDrawsBitmapsAndReportsErrorsAcrossTheBoundary) {
    RuntimeParameters effective;
    Startup({RuntimeMode::Hardware, true}, &effective);
    EXPECT_EQ(RuntimeMode::Software, effective.mode);
    EXPECT_EQ(RuntimeMode::Software, g_RuntimeParameters.mode);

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
}

TEST(GraphicsSharedLibrary, InternalsStayHidden) {
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(nullptr, self);
    // Exported: the start-up functions. Hidden: the codec helpers.
    EXPECT_NE(nullptr, dlsym(self, "_ZN8Graphics7StartupERKNS_17RuntimeParametersEPS0_"));
    EXPECT_EQ(nullptr, dlsym(self, "_ZN8Graphics6Codecs9DecodeBmpEPKhmRNS0_12DecodedImageE"));
    dlclose(self);
}

}  // namespace
