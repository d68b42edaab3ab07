#pragma once

#include <Graphics/Scanner.h>

#include <memory>

namespace Graphics {

// Receives the triangles of a tessellation, in user space. The three points
// are never collinear as the tessellator sees them.
class GRAPHICS_API TriangleSink {
public:
    virtual ~TriangleSink();
    virtual void AddTriangle(const Point<float>& a, const Point<float>& b, const Point<float>& c) = 0;
};

// Triangulates filled geometry: one band (the vertices not yet covered by
// triangles) per monotone piece of the filled area, cut into triangles
// while the sweep moves down. The unit is the flattening tolerance.
class GRAPHICS_API Tessellator : public Scanner {
public:
    Tessellator(float unit, std::shared_ptr<TriangleSink> sink);

protected:
    void ProcessJunction(Junction& junction) override;
    void ProcessCurrentVertex(Chain& chain) override;

private:
    void ClassifyJunction(Junction& junction);
    void ClassifyChain(const Chain* previous, Chain* chain);
    void ProcessVertex(Chain* chain, Vertex* v);
    void ProcessAsRight(Chain* chain, VertexRef* r);
    void ProcessAsLeft(Chain* chain, VertexRef* r);
    void StartBand(Chain* a, Chain* b);
    static void ContinueBand(Chain* from, Chain* to);
    static void MergeBands(Chain* a, Chain* b);
    void SplitBands(Chain* a, Chain* b, Chain* c, Chain* d);
    VertexRef* NewRef(Vertex* v);
    void Emit(const Vertex* a, const Vertex* b, const Vertex* c);

    std::shared_ptr<TriangleSink> m_sink;
    boost::object_pool<VertexRef> m_refPool{32};
};

}  // namespace Graphics
