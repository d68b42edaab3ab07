#pragma once

#include <Graphics/Scanner.h>

#include <memory>

namespace Graphics {

// Intersection, union, symmetric difference or either one-sided difference
// of exactly two geometries, written to a sink as closed polygons (curves
// flattened within the tolerance). Fed as BeginGeometry, the first
// geometry's figures, EndGeometry, then the same for the second; the second
// EndGeometry runs the sweep. Each polygon is one piece of the result,
// written as soon as its last boundary ends, all in one orientation; filled
// together, with either rule, they cover the result.
class GRAPHICS_API Boolean : public Scanner {
public:
    Boolean(float tolerance, CombineMode::Enum mode, std::shared_ptr<GeometrySink> sink);

    void EndGeometry() override;

protected:
    void ProcessJunction(Junction& junction) override;
    void ProcessCurrentVertex(Chain& chain) override;

private:
    void ClassifyJunction(Junction& junction);
    void ClassifyChain(const Chain* left, Chain* chain);
    bool Inside(const int32_t* windings) const;
    void Append(Chain* chain, Vertex* v);
    void Prepend(Chain* chain, Vertex* v);
    void AddVertex(Chain* chain, Vertex* v);
    void Close(Chain* chain);
    VertexRef* NewRef(Vertex* v);

    CombineMode::Enum m_mode;
    int m_geometriesEnded = 0;
    std::shared_ptr<GeometrySink> m_sink;
    boost::object_pool<VertexRef> m_refPool{32};
};

}  // namespace Graphics
