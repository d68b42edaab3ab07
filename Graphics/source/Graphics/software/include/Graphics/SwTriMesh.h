#pragma once

#include <Graphics/BitmapSource.h>
#include <Graphics/Gradient.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Graphics {

// A mesh vertex: colour is a straight 0xAARRGGBB.
struct Vertex {
    Point<float> position;
    uint32_t color = 0;
};

// Colours an area by a triangle strip with one colour per vertex: triangle k
// (k >= 2) is made of vertices k - 2, k - 1 and k.
class GRAPHICS_API TriMeshGradient : public Gradient {
public:
    // Copies `count` vertices; a null array gives an empty mesh. More
    // vertices than a vector can hold throw std::length_error.
    TriMeshGradient(const Vertex* vertices, unsigned long count);
    ~TriMeshGradient() override;

    int32_t GetType() const override { return TriMeshType; }
    const std::vector<Vertex>& GetVertices() const { return m_vertices; }

private:
    std::vector<Vertex> m_vertices;
};

// Paints a mesh, Gouraud-shaded, into a premultiplied 32-bit bitmap. A pixel
// is painted when its centre lies inside a triangle by the top-left rule
// (edges on the 1/16-pixel grid); other pixels keep their values. `matrix`
// maps the mesh onto a space whose pixel `origin` is the bitmap's first.
struct TriMeshFiller {
    static void Fill(const std::shared_ptr<TriMeshGradient>& mesh, const Matrix& matrix,
                     const std::shared_ptr<BitmapBase>& bitmap, const Point<int>& origin = Point<int>(0, 0));
};

}  // namespace Graphics
