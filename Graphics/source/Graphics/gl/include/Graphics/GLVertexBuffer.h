#pragma once

#include <Graphics/GLResource.h>
#include <Graphics/Types.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace Graphics {

// The triangle strip of one batch, each vertex with its own colour, handed
// to the GL from client memory at each draw.
class GLVertexBuffer : public GLResource {
public:
    // 12 bytes as the GL reads them: x, y in the sub-target's pixels and
    // the premultiplied colour with red in the low byte (Color::ToABGR).
    struct Vertex {
        float x;
        float y;
        uint32_t color;
    };

    explicit GLVertexBuffer(std::shared_ptr<GLDevice> device);

    void AddVertex(const Point<float>& point, uint32_t color);
    void Clear() { vertices.clear(); }
    // Triangles of the strip: vertices less 2, none below 3 vertices.
    uint32_t GetPrimitiveCount() const;
    // Attribute 0 the position, 1 the normalised colour bytes.
    void SendDeviceData();
    bool IsResourceValid() const override { return true; }

    const std::vector<Vertex>& GetVertices() const { return vertices; }

private:
    std::vector<Vertex> vertices;
    std::recursive_mutex mutex;
};

}  // namespace Graphics
