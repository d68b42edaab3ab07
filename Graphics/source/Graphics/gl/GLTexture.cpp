/*
 * Lends the CPU access to a GL texture through a pixel buffer, and hands fills and copies to the
 * device. LockStaging sizes a buffer to the requested part of the texture, fills it first when the
 * caller means to read, and maps it; UnlockStaging uploads the buffer after a write and deletes
 * it. The two share the locked rectangle, the mode and the buffer name, and the mutex stays held
 * from one to the other, so they must be paired on the same thread. The GL calls need a current
 * context.
 */
#include <GL/glew.h>

#include <Graphics/GLDevice.h>
#include <Graphics/GLTexture.h>
#include <Graphics/Runtime.h>

#include <algorithm>

namespace Graphics {

namespace {

constexpr int32_t kWordBytes = 4;
constexpr int32_t kByteBytes = 1;

void DrainErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

GLenum ClientFormat(PixelFormat::Enum format) {
    switch (format) {
    case PixelFormat::A8:
        return GL_ALPHA;
    case PixelFormat::L8:
        return GL_LUMINANCE;
    default:
        return GL_BGRA;
    }
}

GLenum MapAccess(LockMode::Enum mode) {
    switch (mode) {
    case LockMode::Read:
        return GL_READ_ONLY;
    case LockMode::Write:
        return GL_WRITE_ONLY;
    default:
        return GL_READ_WRITE;
    }
}

// The level-0 size the GL really stores: 0 by 0 for a texture made without
// storage (a format without a GL image, a size the GL refused).
Size<int> StoredSize(GLuint texture) {
    GLint w = 0, h = 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, 0);
    return Size<int>(w, h);
}

}  // namespace

GLTexture::GLTexture(std::shared_ptr<GLDevice> device, const Size<int>& size, PixelFormat::Enum format, float dpiX,
                     float dpiY)
    : BitmapBase(size, format, dpiX, dpiY), GLResource(std::move(device)) {}

// An exception that escapes a destructor ends the program, so whatever the release calls throw is
// swallowed here.
GLTexture::~GLTexture() {
    try {
        ReleaseAllCaches();
        if (texture != 0 && device)
            device->ReleaseTexture(texture);
    } catch (...) {
    }
}

void GLTexture::SetPalette(std::shared_ptr<Palette>) { GRAPHICS_THROW("SetPalette", "Not applicable"); }

int32_t GLTexture::StagingBytesPerPixel(PixelFormat::Enum format) {
    return format == PixelFormat::A8 || format == PixelFormat::L8 ? kByteBytes : kWordBytes;
}

// Returns empty data for an empty rectangle or a failed mapping, yet the mutex stays locked, so
// UnlockStaging must follow either way. On success the data begins at the corner of the clipped
// rectangle, not of the requested one: on a 100 by 50 four-byte texture, (-10, 20, 120, 80)
// becomes (0, 20, 100, 50), which gives a stride of 400 and 12000 bytes.
LockedData GLTexture::LockStaging(const Rect<int>* rect, LockMode::Enum mode) const {
    lock.lock();
    ++lockDepth;
    lockMode = mode;
    hasRect = rect ? 1 : 0;
    const Size<int> stored = StoredSize(texture);
    const Rect<int> wanted = rect ? *rect : Rect<int>(0, 0, size.width, size.height);
    // Only texels the GL holds can be staged: this keeps the buffer's size
    // from going negative or past the texture.
    lockedRect = Rect<int>(std::max(wanted.left, 0), std::max(wanted.top, 0),
                           std::min(wanted.right, std::min(size.width, stored.width)),
                           std::min(wanted.bottom, std::min(size.height, stored.height)));
    mapped = false;
    stagingBuffer = 0;
    const int32_t w = lockedRect.Width();
    const int32_t h = lockedRect.Height();
    if (w <= 0 || h <= 0) {
        DrainErrors();
        return LockedData();
    }
    const int32_t bpp = StagingBytesPerPixel(format);
    const GLsizeiptr bytes = GLsizeiptr(w) * h * bpp;
    const GLenum clientFormat = ClientFormat(format);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    stagingBuffer = buffer;
    if (mode & LockMode::Read) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        // Rows are packed without padding, as the returned stride promises: three one-byte texels
        // take 3 bytes, not 4.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // GLEW leaves glGetTextureSubImage null where the driver lacks it, so it is tested before
        // the call.
        if (bpp == kWordBytes || !glGetTextureSubImage) {
            GLuint framebuffer = 0;
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            glDrawBuffer(GL_COLOR_ATTACHMENT0);
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            // With a pack buffer bound, the null pointer means offset 0 in that buffer, not client
            // memory.
            glReadPixels(lockedRect.left, lockedRect.top, w, h, clientFormat, GL_UNSIGNED_BYTE, nullptr);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer);
        } else {
            // One-byte textures are not colour-renderable: read the texels
            // themselves, alpha or luminance as stored.
            glGetTextureSubImage(texture, 0, lockedRect.left, lockedRect.top, 0, w, h, 1, clientFormat,
                                 GL_UNSIGNED_BYTE, GLsizei(bytes), nullptr);
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    } else {
        // A write-only lock starts with undefined bytes, and the whole rectangle is uploaded on
        // unlock, so the caller has to write every texel of it.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    DrainErrors();
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    // A buffer is not tied to the target it was filled through, so the unpack target can map it
    // after a read as well.
    void* pointer = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, MapAccess(mode));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    DrainErrors();
    if (!pointer)
        return LockedData();
    mapped = true;
    LockedData locked;
    locked.data = static_cast<uint8_t*>(pointer);
    locked.stride = w * bpp;
    locked.rowBytes = w * bpp;
    return locked;
}

void GLTexture::UnlockStaging() const {
    if (lockDepth == 0)
        return;
    if (stagingBuffer != 0) {
        GLuint buffer = stagingBuffer;
        if (mapped && (lockMode & LockMode::Write)) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture);
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
            // A false result means the mapped contents were lost; the upload is then skipped and
            // the texture keeps its old texels.
            if (glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER)) {
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexSubImage2D(GL_TEXTURE_2D, 0, lockedRect.left, lockedRect.top, lockedRect.Width(),
                                lockedRect.Height(), ClientFormat(format), GL_UNSIGNED_BYTE, nullptr);
            }
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
            glBindTexture(GL_TEXTURE_2D, 0);
            DrainErrors();
        }
        // Deleting a buffer still mapped after a read unmaps it.
        glDeleteBuffers(1, &buffer);
        DrainErrors();
    }
    stagingBuffer = 0;
    mapped = false;
    --lockDepth;
    lock.unlock();
}

void GLTexture::FillThroughDevice(const Rect<int>* rect, const Color& color) {
    device->AcquireExclusiveAccess();
    // Declared before the mutex guard, so on return or exception the mutex is freed first and the
    // device's exclusive access last.
    struct Release {
        GLDevice& device;
        ~Release() { device.ReleaseExclusiveAccess(); }
    } release{*device};
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (IsResourceValid())
        device->ColorFill(texture, rect, color);
}

// Copies without scaling, and does nothing for a null source. A source rectangle (10, 10, 30, 20)
// placed at (5, 5) fills (5, 5, 25, 15).
void GLTexture::CopyThroughDevice(const Point<int>* point, const std::shared_ptr<GLTexture>& source,
                                  const Rect<int>* sourceRect) {
    if (!source)
        return;
    const Size<int> s = source->GetSize();
    const Rect<int> from = sourceRect ? *sourceRect : Rect<int>(0, 0, s.width, s.height);
    const int x = point ? point->x : 0;
    const int y = point ? point->y : 0;
    const Rect<int> to(x, y, x + from.Width(), y + from.Height());
    device->StratchRect(source->GetGLTexture(), &from, texture, &to);
}

}  // namespace Graphics
