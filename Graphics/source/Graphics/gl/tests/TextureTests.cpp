// GL textures as bitmaps: locks through the staging buffer, fills, copies
// between textures, the generic bitmap copies, and bad rectangles.
#include "GLTestSupport.h"

#include <Graphics/Bitmap.h>
#include <Graphics/GLVidMemTexture.h>

#include <gtest/gtest.h>

#include <random>

using namespace Graphics;
using GLTest::Thrown;

namespace {

// The standard fixes the output of mt19937 for a given seed, so a failing pixel can be reproduced
// on another machine.
std::vector<uint32_t> RandomWords(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> words(n);
    for (auto& w : words)
        w = random();
    return words;
}

}  // namespace

TEST(GLTexture, ThirtyTwoBitFormatsRoundTripExactly) {
    GL_TEST_DEVICE(device);
    for (PixelFormat::Enum f : {PixelFormat::ARGB8p, PixelFormat::ARGB8, PixelFormat::XRGB8}) {
        // Both texture classes must behave alike under a lock, so each format is tested with each
        // of them.
        for (bool vidMem : {false, true}) {
            std::shared_ptr<GLTexture> texture;
            if (vidMem)
                texture = std::make_shared<GLVidMemTexture>(device, Size<int>(7, 5), f, 96.0f, 96.0f, false);
            else
                texture = GLTest::MakeTexture(device, 7, 5, f);
            // The words are fully random, so many ARGB8p pixels have colours greater than their
            // alpha. They must come back unchanged, which rules out any premultiplying or clamping
            // on the way.
            const auto words = RandomWords(35, uint32_t(f));
            GLTest::WriteWords(*texture, words);
            auto back = GLTest::ReadWords(*texture);
            // A read lock changes nothing.
            EXPECT_EQ(back, GLTest::ReadWords(*texture));
            for (size_t i = 0; i < words.size(); ++i) {
                // XRGB8 keeps no alpha: the GL answers opaque.
                const uint32_t expected = f == PixelFormat::XRGB8 ? (words[i] | 0xFF000000u) : words[i];
                ASSERT_EQ(expected, back[i]) << f << " " << i;
            }
        }
    }
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

TEST(GLTexture, ARectangleLockStagesFourBytesAPixelAndStoresOnlyThatRectangle) {
    GL_TEST_DEVICE(device);
    auto texture = GLTest::MakeTexture(device, 40, 70);
    GLTest::WriteWords(*texture, std::vector<uint32_t>(40 * 70, 0xFF101010u));
    // The rectangle is 20 by 40 pixels, so a staged row takes 20 * 4 = 80 bytes, not the 160 of a
    // full texture row. It has 20 rows above it and 10 below, so an upside-down store would miss
    // its place.
    const Rect<int> rect(10, 20, 30, 60);
    const LockedData locked = texture->Lock(&rect, LockMode::Write);
    ASSERT_NE(nullptr, locked.data);
    EXPECT_EQ(80, locked.stride);
    EXPECT_EQ(80, locked.rowBytes);
    // Each pixel holds its own position in the rectangle, y in the second byte and x in the
    // lowest, so a shifted or swapped row is noticed.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            reinterpret_cast<uint32_t*>(locked.data + y * locked.stride)[x] = 0xFF000000u | uint32_t(y << 8 | x);
    texture->Unlock();
    const auto words = GLTest::ReadWords(*texture);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 20 && y < 60;
            ASSERT_EQ(inside ? 0xFF000000u | uint32_t((y - 20) << 8 | (x - 10)) : 0xFF101010u,
                      words[size_t(y * 40 + x)])
                << x << "," << y;
        }
}

// A row of 5 bytes is not a multiple of 4. GL's default row alignment would pad it to 8, so the
// transfers must use tight rows to match the stride of 5.
TEST(GLTexture, OneByteFormatsStageOneBytePerPixel) {
    GL_TEST_DEVICE(device);
    for (PixelFormat::Enum f : {PixelFormat::A8, PixelFormat::L8}) {
        auto texture = GLTest::MakeTexture(device, 5, 3, f);
        std::vector<uint8_t> bytes(15);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 17);
        GLTest::WriteBytes(*texture, bytes);
        const LockedData locked = texture->Lock(nullptr, LockMode::Read);
        EXPECT_EQ(5, locked.stride);
        EXPECT_EQ(5, locked.rowBytes);
        texture->Unlock();
        EXPECT_EQ(bytes, GLTest::ReadBytes(*texture)) << f;
    }
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

TEST(GLTexture, BitmapCopiesWorkThroughTheLock) {
    GL_TEST_DEVICE(device);
    auto source = std::make_shared<SysMemBitmap>(Size<int>(6, 4), PixelFormat::ARGB8p, 96.0f, 96.0f);
    const auto words = RandomWords(24, 7);
    for (auto& w : const_cast<std::vector<uint32_t>&>(words))
        w |= 0xFF000000u;
    // A row is 6 * 4 = 24 bytes, with no padding.
    source->CopyFromMemory(nullptr, reinterpret_cast<const uint8_t*>(words.data()), 24, 24);
    auto texture = GLTest::MakeTexture(device, 6, 4);
    texture->CopyFromBitmap(nullptr, source, nullptr);
    EXPECT_EQ(words, GLTest::ReadWords(*texture));
    std::vector<uint32_t> out(24);
    texture->CopyToMemory(nullptr, reinterpret_cast<uint8_t*>(out.data()), 24, 24);
    EXPECT_EQ(words, out);
    // An 8-bit grey bitmap lands in an L8 texture byte for byte.
    auto grey = std::make_shared<SysMemBitmap>(Size<int>(3, 2), PixelFormat::L8, 96.0f, 96.0f);
    const uint8_t levels[6] = {0, 40, 80, 120, 200, 255};
    grey->CopyFromMemory(nullptr, levels, 3, 3);
    auto l8 = GLTest::MakeTexture(device, 3, 2, PixelFormat::L8);
    // Source and target have the same format, so the levels must arrive without any scaling,
    // including both ends, 0 and 255.
    l8->CopyFromBitmap(nullptr, grey, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(levels, levels + 6), GLTest::ReadBytes(*l8));
}

TEST(GLTexture, ColorFillAndCopyFromTexture) {
    GL_TEST_DEVICE(device);
    auto texture = GLTest::MakeTexture(device, 4, 3);
    // Random contents first, so that a fill which does nothing cannot pass.
    GLTest::WriteWords(*texture, RandomWords(12, 3));
    texture->ColorFill(nullptr, Color(0, 1, 0, 1));
    for (uint32_t w : GLTest::ReadWords(*texture))
        ASSERT_EQ(0xFF00FF00u, w);
    // Right and bottom are exclusive: this covers the two pixels (1, 1) and (2, 1).
    const Rect<int> rect(1, 1, 3, 2);
    texture->ColorFill(&rect, Color(1, 0, 0, 1));
    auto words = GLTest::ReadWords(*texture);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ((y == 1 && x >= 1 && x < 3) ? 0xFFFF0000u : 0xFF00FF00u, words[size_t(y * 4 + x)]);

    // A larger source is copied to the top-left corner and cut off there.
    auto source = GLTest::MakeTexture(device, 6, 5);
    const auto pattern = RandomWords(30, 11);
    GLTest::WriteWords(*source, pattern);
    auto target = GLTest::MakeTexture(device, 4, 3);
    // No point and no rectangle mean the whole source at the origin. It is 6 wide and the target
    // 4, so the same pixel is y * 6 + x in one and y * 4 + x in the other.
    target->CopyFromTexture(nullptr, source, nullptr);
    words = GLTest::ReadWords(*target);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(pattern[size_t(y * 6 + x)], words[size_t(y * 4 + x)]) << x << "," << y;
    // A rectangle of it at a point.
    const Rect<int> from(2, 1, 4, 3);
    const Point<int> at(1, 0);
    target->CopyFromTexture(&at, source, &from);
    words = GLTest::ReadWords(*target);
    // The 2 by 2 block moves from (2, 1) to (1, 0). Its first pixel lands at word 1 and its last,
    // source (3, 2), at target (2, 1), which is word 6. Word 0 lies outside and keeps the earlier
    // copy.
    EXPECT_EQ(pattern[size_t(1 * 6 + 2)], words[1]);
    EXPECT_EQ(pattern[size_t(2 * 6 + 3)], words[size_t(1 * 4 + 2)]);
    EXPECT_EQ(pattern[0], words[0]);
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

TEST(GLTexture, NoPaletteAndValidityFollowsTheName) {
    GL_TEST_DEVICE(device);
    auto texture = GLTest::MakeTexture(device, 2, 2);
    auto log = GLTest::LogCapture::Attach();
    // Setting a palette both throws and writes a log record, while asking for one just answers
    // null.
    EXPECT_EQ("Not applicable", Thrown([&] { texture->SetPalette(std::make_shared<Palette>()); }));
    log->Detach();
    ASSERT_EQ(1u, log->Records().size());
    EXPECT_EQ(0u, log->Records()[0].find("Exception in SetPalette ("));
    EXPECT_FALSE(texture->GetPalette());
    EXPECT_TRUE(texture->IsResourceValid());
    // GL reserves the name 0, so a texture that owns a name has another value.
    EXPECT_NE(0u, texture->GetGLTexture());
}

TEST(GLTexture, BadFormatsAndRectanglesLockNothing) {
    GL_TEST_DEVICE(device);
    // Formats without storage have a name and nothing to stage.
    for (int32_t f : {0, 11, int32_t(PixelFormat::P8), int32_t(PixelFormat::A1)}) {
        auto texture = GLTest::MakeTexture(device, 8, 8, PixelFormat::Enum(f));
        EXPECT_TRUE(texture->IsResourceValid());
        for (LockMode::Enum mode : {LockMode::Read, LockMode::Write, LockMode::ReadWrite}) {
            const LockedData locked = texture->Lock(nullptr, mode);
            EXPECT_EQ(nullptr, locked.data) << f;
            EXPECT_EQ(0, locked.rowBytes) << f;
            // Unlock is also called after a lock that returned nothing, so callers need not treat
            // that case apart.
            texture->Unlock();
        }
        // A fill goes through a framebuffer, which a texture without
        // storage cannot complete.
        EXPECT_EQ("Failed to setup framebuffer", Thrown([&] { texture->ColorFill(nullptr, Color(1, 1, 1, 1)); }));
    }
    auto texture = GLTest::MakeTexture(device, 8, 8);
    GLTest::WriteWords(*texture, std::vector<uint32_t>(64, 0xFF123456u));
    // A stride of 0 marks a rectangle with no pixels in the texture: inverted, of zero width,
    // right of it or above it. The others are clipped first: {6, 0, 100, 8} leaves 2 columns, so 8
    // bytes. In the INT32_MIN row a width taken before clipping would overflow; after clipping it
    // is 8 pixels, or 32 bytes.
    struct Row {
        Rect<int> rect;
        int32_t stride;
    } rows[] = {
        {{5, 5, 2, 2}, 0},        {{3, 3, 3, 6}, 0},          {{20, 0, 30, 8}, 0},  {{0, -10, 8, -1}, 0},
        {{-4, -4, 4, 4}, 16},     {{6, 0, 100, 8}, 8},        {{INT32_MIN, 0, INT32_MAX, 1}, 32},
    };
    for (const Row& r : rows) {
        const LockedData locked = texture->Lock(&r.rect, LockMode::Write);
        EXPECT_EQ(r.stride, locked.stride) << r.rect.left << "," << r.rect.top << "," << r.rect.right;
        EXPECT_EQ(r.stride, locked.rowBytes);
        EXPECT_EQ(r.stride == 0, locked.data == nullptr);
        texture->Unlock();
    }
    // A clipped rectangle is what Unlock stores, at the clipped place
    // (the write locks above stored undefined staging bytes).
    GLTest::WriteWords(*texture, std::vector<uint32_t>(64, 0xFF123456u));
    // Clipping leaves (0, 0, 2, 1), two pixels. The data pointer stands for the first pixel kept,
    // not for the corner at (-4, -4), so the caller writes from index 0.
    const Rect<int> over(-4, -4, 2, 1);
    const LockedData locked = texture->Lock(&over, LockMode::Write);
    ASSERT_NE(nullptr, locked.data);
    for (int i = 0; i < 2; ++i)
        reinterpret_cast<uint32_t*>(locked.data)[i] = 0xFFABCDEFu;
    texture->Unlock();
    const auto words = GLTest::ReadWords(*texture);
    EXPECT_EQ(0xFFABCDEFu, words[0]);
    EXPECT_EQ(0xFFABCDEFu, words[1]);
    // The neighbour just past the clipped edge must keep its value.
    EXPECT_EQ(0xFF123456u, words[2]);
    // An Unlock without a lock does nothing.
    texture->Unlock();
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

TEST(GLTexture, DestructionQueuesTheNameForTheNextEndFrame) {
    GL_TEST_DEVICE(device);
    // This empties the queue of names left by earlier textures, so the list below can hold just
    // this one.
    device->EndFrame();
    auto texture = GLTest::MakeTexture(device, 2, 2);
    // The name has to be read now, since the texture is moved away before the check.
    const uint32_t name = texture->GetGLTexture();
    std::vector<uint32_t> deleted;
    GLDevice::SetTextureDeleteHook([&](uint32_t n) { deleted.push_back(n); });
    // The move gives the thread the last reference, so the destructor runs there. That thread has
    // made no GL context current, so the name can only be queued; the join makes sure this is done
    // before the list is checked.
    std::thread([t = std::move(texture)]() mutable { t.reset(); }).join();
    EXPECT_TRUE(deleted.empty());
    device->EndFrame();
    // The hook refers to the local list and must be cleared before that list goes out of scope.
    GLDevice::SetTextureDeleteHook({});
    EXPECT_EQ(std::vector<uint32_t>{name}, deleted);
}
