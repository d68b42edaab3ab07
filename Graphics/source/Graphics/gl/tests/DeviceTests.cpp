// The device: capabilities, texture storage, sampler mappings, the blend
// switch, draws into framebuffers, copies and fills, deferred release.
#include "GLTestSupport.h"

#include <GL/glew.h>

#include <Graphics/GLShaderCache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace Graphics;
using GLTest::Thrown;

// The texture size is a fixed 2048 and the display mode is empty, while the sampler count must
// equal what the current context reports.
TEST(GLDevice, FixedCapabilitiesAndTheContextsTextureUnits) {
    GL_TEST_DEVICE(device);
    EXPECT_EQ(Size<int>(2048, 2048), device->GetMaxTextureSize());
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    EXPECT_EQ(uint32_t(units), device->GetMaxSamplersCount());
    // A nested layer under a clip with two bitmap masks samples nine.
    EXPECT_GE(device->GetMaxSamplersCount(), 9u);
    EXPECT_EQ(0, device->GetDisplayMode().width);
    EXPECT_EQ(0, device->GetDisplayMode().height);
    EXPECT_NE(nullptr, device->GetNativeGLContext());
}

// Each number is tried as both enums: 1 is linear as an interpolation mode and repeat as an extend
// mode. Values outside the known ones, 3 and -1, fall back to nearest and clamp.
TEST(GLDevice, SamplingModesMapToFiltersAndWrapModes) {
    struct Row {
        int32_t value;
        GLenum filter;
        GLenum wrap;
    } rows[] = {{0, GL_NEAREST, GL_CLAMP_TO_EDGE}, {1, GL_LINEAR, GL_REPEAT}, {2, GL_LINEAR, GL_MIRRORED_REPEAT},
                {3, GL_NEAREST, GL_CLAMP_TO_EDGE}, {-1, GL_NEAREST, GL_CLAMP_TO_EDGE}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.filter, ConvertInterpolationModeToTextureFilter(InterpolationMode::Enum(r.value))) << r.value;
        EXPECT_EQ(r.wrap, ConvertExtendModeToTextureAddress(ExtendMode::Enum(r.value))) << r.value;
    }
}

// Both ways to create a texture must agree. A format without storage still gets a valid name and
// the same sampler parameters, but no image.
TEST(GLDevice, TextureStorageFollowsThePixelFormat) {
    GL_TEST_DEVICE(device);
    struct Row {
        int32_t format;
        GLint internalFormat;  // 0: no storage
    } rows[] = {{1, GL_RGB8},          {2, GL_RGBA8}, {3, GL_RGBA8}, {4, GL_RGB8}, {5, GL_ALPHA8}, {6, 0},
                {7, GL_LUMINANCE8},    {8, 0},        {9, 0},        {10, 0},      {0, 0},         {11, 0}};
    for (const Row& r : rows) {
        const uint32_t name = device->CreateRenderTexture(Size<int>(5, 3), PixelFormat::Enum(r.format));
        const uint32_t other = device->CreateVidMemTexture(Size<int>(5, 3), PixelFormat::Enum(r.format), true);
        ASSERT_NE(0u, name) << r.format;
        ASSERT_NE(0u, other) << r.format;
        GLint bound = -1;
        // Creating a texture must not leave it bound.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(0, bound);
        for (uint32_t t : {name, other}) {
            glBindTexture(GL_TEXTURE_2D, t);
            GLint w = 0, h = 0, internal = 0, mag = 0, min = 0, s = 0, tw = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &tw);
            glBindTexture(GL_TEXTURE_2D, 0);
            if (r.internalFormat) {
                EXPECT_EQ(5, w) << r.format;
                EXPECT_EQ(3, h) << r.format;
                EXPECT_EQ(r.internalFormat, internal) << r.format;
            } else {
                // Level 0 has a width of zero when no image was ever specified for it.
                EXPECT_EQ(0, w) << r.format;
            }
            // A new GL texture starts with a linear magnifying filter, a mipmap minifying filter
            // and repeat wrapping, so these values prove that creation set all four.
            EXPECT_EQ(GL_NEAREST, mag);
            EXPECT_EQ(GL_NEAREST, min);
            EXPECT_EQ(GL_CLAMP_TO_EDGE, s);
            EXPECT_EQ(GL_CLAMP_TO_EDGE, tw);
        }
        device->ReleaseTexture(name);
        device->ReleaseTexture(other);
    }
    // Released names wait in a queue; EndFrame deletes them.
    device->EndFrame();
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

// A failed draw must leave a single log record, no GL error and no framebuffer bound.
TEST(GLDevice, DrawWithoutTargetsFailsWithOneRecord) {
    GL_TEST_DEVICE(device);
    auto log = GLTest::LogCapture::Attach();
    EXPECT_EQ("ERROR", Thrown([&] { device->Draw(0, 0); }));
    log->Detach();
    const auto records = log->Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(0u, records[0].find("Exception in Draw ("));
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(0, framebuffer);
}

// The hook hears only real changes of the switch: on, nothing for the repeated call, off by the
// fill, on again, off by the copy. That gives true, false, true, false.
TEST(GLDevice, TheBlendSwitchIsCachedAndTheFixedOperationsSwitchItOff) {
    GL_TEST_DEVICE(device);
    std::vector<bool> switches;
    GLDevice::SetBlendSwitchHook([&](bool on) { switches.push_back(on); });
    device->SetSeparateAlphaBlend(true);
    device->SetSeparateAlphaBlend(true);
    EXPECT_EQ(std::vector<bool>{true}, switches);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // A fill with blending on would mix with the old texels; the fill
    // switches it off and stores the colour itself.
    auto texture = GLTest::MakeTexture(device, 4, 4);
    GLTest::WriteWords(*texture, std::vector<uint32_t>(16, 0xFF00FF00u));
    // The colour is stored as given, not multiplied by alpha: 0.2 * 255 = 51 = 0x33 for alpha and
    // a full 0xFF for blue. Multiplied it would read 0x33000033.
    texture->ColorFill(nullptr, Color(0, 0, 1, 0.2f));
    EXPECT_FALSE(device->IsBlendEnabled());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    for (uint32_t w : GLTest::ReadWords(*texture))
        ASSERT_EQ(0x330000FFu, w);
    device->SetSeparateAlphaBlend(true);
    auto target = GLTest::MakeTexture(device, 4, 4);
    target->CopyFromTexture(nullptr, texture, nullptr);
    EXPECT_FALSE(device->IsBlendEnabled());
    EXPECT_EQ((std::vector<bool>{true, false, true, false}), switches);
    // The hook writes to a local vector and must be gone before the test returns.
    GLDevice::SetBlendSwitchHook({});
}

// From 2x2 to 4x6 each source texel becomes a block 2 wide and 3 high, so the colour changes
// exactly at x = 2 and y = 3.
TEST(GLDevice, StratchRectStretchesTheWholeSourceWithNearestFiltering) {
    GL_TEST_DEVICE(device);
    auto source = GLTest::MakeTexture(device, 2, 2);
    GLTest::WriteWords(*source, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu});
    auto target = GLTest::MakeTexture(device, 4, 6);
    // Filters other than nearest would blend neighbours at the seams.
    device->SetTexture(0, source->GetGLTexture());
    // The mode is stored in the texture bound to the unit, so each texture is bound in turn and
    // set to linear.
    device->SetSamplerInterpolationMode(0, InterpolationMode::Linear);
    device->SetTexture(0, target->GetGLTexture());
    device->SetSamplerInterpolationMode(0, InterpolationMode::Linear);
    device->RemoveTexture(0);
    device->StratchRect(source->GetGLTexture(), nullptr, target->GetGLTexture(), nullptr);
    const auto words = GLTest::ReadWords(*target);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ((y < 3 ? (x < 2 ? 0xFF0000FFu : 0xFF00FF00u) : (x < 2 ? 0xFFFF0000u : 0xFFFFFFFFu)),
                      words[size_t(y * 4 + x)])
                << x << "," << y;
    // Both textures were linear before the copy, so reading nearest here shows that the copy set
    // the filters itself and left them that way.
    for (auto t : {source, target}) {
        glBindTexture(GL_TEXTURE_2D, t->GetGLTexture());
        GLint mag = 0, min = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        EXPECT_EQ(GL_NEAREST, mag);
        EXPECT_EQ(GL_NEAREST, min);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

TEST(GLDevice, CopyAndFillIntoATextureWithoutStorageFailWithOneRecord) {
    GL_TEST_DEVICE(device);
    auto source = GLTest::MakeTexture(device, 2, 2);
    // This format gives a texture with a name but no image, which cannot complete a framebuffer as
    // the target of a copy or a fill.
    auto empty = GLTest::MakeTexture(device, 2, 2, PixelFormat::P8);
    auto log = GLTest::LogCapture::Attach();
    EXPECT_EQ("Failed to setup framebuffer",
              Thrown([&] { device->StratchRect(source->GetGLTexture(), nullptr, empty->GetGLTexture(), nullptr); }));
    EXPECT_EQ("Failed to setup framebuffer", Thrown([&] { empty->ColorFill(nullptr, Color(1, 1, 1, 1)); }));
    log->Detach();
    const auto records = log->Records();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(0u, records[0].find("Exception in StratchRect ("));
    EXPECT_EQ(0u, records[1].find("Exception in ColorFill ("));
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
    // The texture's lock was released on the way out: another thread can
    // take it.
    std::thread([&] { empty->Lock(nullptr, LockMode::Read); empty->Unlock(); }).join();
}

// Eight threads release 200 textures each while this thread keeps calling EndFrame, so the queue
// is filled and emptied at the same time. Each of the 1600 names must be deleted once and none
// lost.
TEST(GLDevice, TexturesReleasedFromEightThreadsAreEachDeletedOnce) {
    GL_TEST_DEVICE(device);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    // Empties the queue before the hook is set, so earlier releases are not counted.
    device->EndFrame();
    std::vector<uint32_t> names;
    for (int i = 0; i < kThreads * kPerThread; ++i)
        names.push_back(device->CreateRenderTexture(Size<int>(1, 1), PixelFormat::ARGB8p));
    std::mutex seenMutex;
    std::map<uint32_t, int> deleted;
    GLDevice::SetTextureDeleteHook([&](uint32_t name) {
        std::lock_guard<std::mutex> lock(seenMutex);
        ++deleted[name];
    });
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    // Thread t releases the names from t * 200 to t * 200 + 199, so no name is released twice. The
    // index is captured by value because the loop goes on changing it.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                device->ReleaseTexture(names[size_t(t * kPerThread + i)]);
            --running;
        });
    while (running > 0)
        device->EndFrame();
    for (auto& th : threads)
        th.join();
    // The last releases may come after the final EndFrame of the loop, so one more is needed once
    // the threads have joined.
    device->EndFrame();
    GLDevice::SetTextureDeleteHook({});
    // Checked before the loop below, whose lookups would add a missing name with a count of 0.
    // Equal sizes and a count of 1 for each name also rule out deletions of other names.
    ASSERT_EQ(names.size(), deleted.size());
    for (uint32_t name : names) {
        EXPECT_EQ(1, deleted[name]) << name;
        EXPECT_FALSE(glIsTexture(name));
    }
}

TEST(GLDevice, CachesNeedAnOwnerAndADeviceMayGoWithTexturesQueued) {
    GL_TEST_DEVICE(shared);
    {
        // Held by no shared pointer, so the weak reference that the cache needs cannot be made.
        GLDevice unowned;
        EXPECT_THROW(unowned.GetShaderCache(), std::bad_weak_ptr);
    }
    {
        auto second = GLDevice::Create();
        auto texture = GLTest::MakeTexture(second, 8, 8);
        auto cache = second->GetShaderCache();
        EXPECT_EQ(cache, second->GetShaderCache());
        // Released while its device is alive and with no EndFrame after it, so the name is still
        // queued when the device goes.
        texture.reset();
        second.reset();
        // The cache only holds the device weakly.
        EXPECT_FALSE(cache->CreateNewShader(GLShaderCache::Key()));
    }
    GLTest::Device();
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}
