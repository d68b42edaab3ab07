/*
 * Gathers coloured vertices in a CPU array and points the GL attributes straight at it. The GL
 * reads the array when it draws, so no vertex may be added between SendDeviceData and the draw,
 * and no array buffer may be bound.
 */
#include <GL/glew.h>

#include <Graphics/GLDevice.h>
#include <Graphics/GLVertexBuffer.h>

#include <cstddef>

namespace Graphics {

namespace {

constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kColorAttribute = 1;
constexpr uint32_t kStripStart = 2;

}  // namespace

static_assert(sizeof(GLVertexBuffer::Vertex) == 12, "the GL reads 12-byte vertices");

GLVertexBuffer::GLVertexBuffer(std::shared_ptr<GLDevice> device) : GLResource(std::move(device)) {}

void GLVertexBuffer::AddVertex(const Point<float>& point, uint32_t color) {
    vertices.push_back(Vertex{point.x, point.y, color});
}

// A strip of n vertices makes n - 2 triangles, so 4 give 2; the test keeps the unsigned
// subtraction from wrapping for shorter lists.
uint32_t GLVertexBuffer::GetPrimitiveCount() const {
    return vertices.size() > kStripStart ? uint32_t(vertices.size() - kStripStart) : 0;
}

void GLVertexBuffer::SendDeviceData() {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    const auto* base = reinterpret_cast<const uint8_t*>(vertices.data());
    glEnableVertexAttribArray(kPositionAttribute);
    glVertexAttribPointer(kPositionAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), base + offsetof(Vertex, x));
    glEnableVertexAttribArray(kColorAttribute);
    // Normalized, so a byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          base + offsetof(Vertex, color));
}

}  // namespace Graphics
