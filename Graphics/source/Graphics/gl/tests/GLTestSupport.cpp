/*
 * Backs the GL tests with one lazily created device, a log listener that stores records, texture
 * transfers through locks, and a single quad draw. Device creates the device once, makes its
 * context current on each successful call and returns null on failure, with the message kept for
 * Why. The four transfer helpers share one path: size, lock, row-by-row copy, unlock. Run takes a
 * Draw from shader lookup through uniforms, samplers and vertices to the draw call, then takes
 * down the render targets, program, attributes and samplers it had set.
 */
#include "GLTestSupport.h"

#include <GL/glew.h>

#include <Graphics/GLContext.h>
#include <Graphics/GLSamplerState.h>
#include <Graphics/GLShader.h>
#include <Graphics/GLVertexBuffer.h>

#include <cstring>

using namespace Graphics;

namespace GLTest {

namespace {

struct DeviceHolder {
    std::once_flag once;
    std::shared_ptr<GLDevice> device;
    std::string why;
};

// A function-local static is built on first use, so Device and Why work whatever the order in
// which globals are initialised.
DeviceHolder& Holder() {
    static DeviceHolder holder;
    return holder;
}

}  // namespace

std::shared_ptr<GLDevice> Device() {
    DeviceHolder& h = Holder();
    // A failed creation counts as done: the lambda catches the std::exception, so call_once does
    // not run it again and later calls return null at once.
    std::call_once(h.once, [&h] {
        try {
            h.device = GLDevice::Create();
        } catch (const std::exception& e) {
            h.why = e.what();
        }
    });
    // A GL context is current per thread, so each call binds it again for the thread that asks.
    if (h.device)
        h.device->GetContext()->MakeCurrent();
    return h.device;
}

std::string Why() { return Holder().why; }

std::shared_ptr<LogCapture> LogCapture::Attach() {
    auto capture = std::make_shared<LogCapture>();
    // A weak pointer lets Detach pass a shared_ptr to this object without the capture keeping
    // itself alive.
    capture->self = capture;
    AttachLogListener(capture);
    return capture;
}

LogCapture::~LogCapture() = default;

void LogCapture::Write(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex);
    records.push_back(message);
}

std::vector<std::string> LogCapture::Records() {
    std::lock_guard<std::mutex> lock(mutex);
    return records;
}

void LogCapture::Detach() {
    if (auto me = self.lock())
        DetachLogListener(me);
}

std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

std::vector<uint32_t> ReadWords(const GLTexture& texture) {
    const Size<int> s = texture.GetSize();
    std::vector<uint32_t> words(size_t(s.width) * size_t(s.height));
    const LockedData locked = texture.Lock(nullptr, LockMode::Read);
    // Rows are copied one by one because the stride, in bytes, may differ from width × 4. When the
    // lock gives no data the words stay zero.
    if (locked.data)
        for (int y = 0; y < s.height; ++y)
            std::memcpy(&words[size_t(y) * size_t(s.width)], locked.data + ptrdiff_t(y) * locked.stride,
                        size_t(s.width) * 4);
    texture.Unlock();
    return words;
}

void WriteWords(GLTexture& texture, const std::vector<uint32_t>& words) {
    const Size<int> s = texture.GetSize();
    const LockedData locked = texture.Lock(nullptr, LockMode::Write);
    if (locked.data)
        for (int y = 0; y < s.height; ++y)
            std::memcpy(locked.data + ptrdiff_t(y) * locked.stride, &words[size_t(y) * size_t(s.width)],
                        size_t(s.width) * 4);
    texture.Unlock();
}

std::vector<uint8_t> ReadBytes(const GLTexture& texture) {
    const Size<int> s = texture.GetSize();
    std::vector<uint8_t> bytes(size_t(s.width) * size_t(s.height));
    const LockedData locked = texture.Lock(nullptr, LockMode::Read);
    if (locked.data)
        for (int y = 0; y < s.height; ++y)
            std::memcpy(&bytes[size_t(y) * size_t(s.width)], locked.data + ptrdiff_t(y) * locked.stride,
                        size_t(s.width));
    texture.Unlock();
    return bytes;
}

void WriteBytes(GLTexture& texture, const std::vector<uint8_t>& bytes) {
    const Size<int> s = texture.GetSize();
    const LockedData locked = texture.Lock(nullptr, LockMode::Write);
    if (locked.data)
        for (int y = 0; y < s.height; ++y)
            std::memcpy(locked.data + ptrdiff_t(y) * locked.stride, &bytes[size_t(y) * size_t(s.width)],
                        size_t(s.width));
    texture.Unlock();
}

std::shared_ptr<GLRenderTexture> MakeTexture(const std::shared_ptr<GLDevice>& device, int w, int h,
                                             PixelFormat::Enum format) {
    return std::make_shared<GLRenderTexture>(device, Size<int>(w, h), format, 96.0f, 96.0f);
}

// For w = 4 the scale is 0.5 and the offset -1, so x = 0 goes to -1 and x = 4 to 1.
Matrix PixelsToClip(int w, int h) { return Matrix(2.0f / float(w), 0, 0, 2.0f / float(h), -1, -1); }

Matrix PixelsToTexcoords(int w, int h) { return Matrix(1.0f / float(w), 0, 0, 1.0f / float(h), 0, 0); }

void Run(const std::shared_ptr<GLDevice>& device, Draw& draw) {
    std::shared_ptr<GLShader> shader = device->GetShaderCache()->GetShader(draw.key);
    ASSERT_TRUE(shader);
    const Size<int> size = draw.color->GetSize();
    GLSamplerState samplers(device->GetMaxSamplersCount());
    for (size_t i = 0; i < draw.samplers.size(); ++i)
        samplers.SetTexture(uint32_t(i), draw.samplers[i], ExtendMode::Clamp, ExtendMode::Clamp,
                            InterpolationMode::Nearest);
    GLVertexBuffer vertices(device);
    const float w = float(size.width), h = float(size.height);
    vertices.AddVertex(Point<float>(0, 0), draw.vertexColor);
    vertices.AddVertex(Point<float>(w, 0), draw.vertexColor);
    vertices.AddVertex(Point<float>(0, h), draw.vertexColor);
    vertices.AddVertex(Point<float>(w, h), draw.vertexColor);
    shader->SendDeviceData(device);
    const std::vector<int32_t> locations = shader->GetUniformLocations();
    // Locations come as one list, vertex entries first and pixel entries after. The two loops
    // below walk it with the shared index, so the counts must agree.
    ASSERT_EQ(locations.size(), size_t(draw.vertex.GetNumEntries() + draw.pixel.GetNumEntries()));
    uint32_t at = 0;
    for (uint32_t i = 0; i < draw.vertex.GetNumEntries(); ++i)
        GLUniformTable::Upload(draw.vertex.GetEntry(i), locations[at++]);
    for (uint32_t i = 0; i < draw.pixel.GetNumEntries(); ++i)
        GLUniformTable::Upload(draw.pixel.GetEntry(i), locations[at++]);
    samplers.SendDeviceData(device);
    vertices.SendDeviceData();
    glViewport(0, 0, size.width, size.height);
    device->SetRenderTarget(0, draw.color->GetGLTexture());
    if (draw.shape)
        device->SetRenderTarget(1, draw.shape->GetGLTexture());
    device->Draw(0, vertices.GetPrimitiveCount());
    device->RemoveRenderTarget(0);
    device->RemoveRenderTarget(1);
    glUseProgram(0);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    // Clear is followed by a second send so that the device gets the emptied state too.
    samplers.Clear();
    samplers.SendDeviceData(device);
    glActiveTexture(GL_TEXTURE0);
}

uint32_t GLErrorsPending() {
    uint32_t n = 0;
    // glGetError hands back one flag at a time and resets it, so the loop also leaves nothing
    // pending for the next caller.
    while (glGetError() != GL_NO_ERROR)
        ++n;
    return n;
}

}  // namespace GLTest
