// Shared by the GL tests: the process's one device on the headless
// context, log capture, texture transfers and a draw of one program.
#pragma once

#include <Graphics/GLDevice.h>
#include <Graphics/GLShaderCache.h>
#include <Graphics/GLRenderTexture.h>
#include <Graphics/GLUniformTable.h>
#include <Graphics/Runtime.h>

#include "OrloTest.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace GLTest {

// The device, current on the calling thread; null when no context comes
// up (Why() says what was thrown).
std::shared_ptr<Graphics::GLDevice> Device();
std::string Why();

#define GL_TEST_DEVICE(name)                                                   \
    auto name = ::GLTest::Device();                                            \
    if (!name) {                                                               \
        ORLO_SKIP_OR_FAIL("no EGL context: " + ::GLTest::Why());               \
        return;                                                                \
    }

// Keeps every log record written while it lives.
class LogCapture : public Graphics::LogListener {
public:
    static std::shared_ptr<LogCapture> Attach();
    ~LogCapture() override;
    void Write(const std::string& message) override;
    std::vector<std::string> Records();
    void Detach();

private:
    std::mutex mutex;
    std::vector<std::string> records;
    std::weak_ptr<LogCapture> self;
};

// The message of the Graphics::Exception f throws, "" when none.
std::string Thrown(const std::function<void()>& f);

// Every pixel of a 32-bit texture as ARGB words, through a read lock.
std::vector<uint32_t> ReadWords(const Graphics::GLTexture& texture);
// Writes the whole 32-bit texture through a write lock.
void WriteWords(Graphics::GLTexture& texture, const std::vector<uint32_t>& words);
// One-byte textures.
std::vector<uint8_t> ReadBytes(const Graphics::GLTexture& texture);
void WriteBytes(Graphics::GLTexture& texture, const std::vector<uint8_t>& bytes);

std::shared_ptr<Graphics::GLRenderTexture> MakeTexture(const std::shared_ptr<Graphics::GLDevice>& device, int w,
                                                       int h,
                                                       Graphics::PixelFormat::Enum format =
                                                           Graphics::PixelFormat::ARGB8p);

// A textured draw of one program over the whole target: the key's program
// with its vertex and pixel tables uploaded in declaration order, the
// samplers bound to units 0, 1, ..., one quad of the target's pixels with
// the vertex colour given. Fragment 0 (Transform2D) maps pixels to clip
// space, so the caller puts it first and its matrix first in `vertex`.
struct Draw {
    Graphics::GLShaderCache::Key key;
    Graphics::GLUniformTable vertex;
    Graphics::GLUniformTable pixel;
    std::vector<std::shared_ptr<Graphics::GLTexture>> samplers;
    std::shared_ptr<Graphics::GLTexture> color;
    std::shared_ptr<Graphics::GLTexture> shape;
    uint32_t vertexColor = 0xFFFFFFFFu;
};
void Run(const std::shared_ptr<Graphics::GLDevice>& device, Draw& draw);

// Pixel space of a w × h target to clip space, and to texture coordinates.
Graphics::Matrix PixelsToClip(int w, int h);
Graphics::Matrix PixelsToTexcoords(int w, int h);

uint32_t GLErrorsPending();

}  // namespace GLTest
