#pragma once

#include <Graphics/Geometry.h>
#include <Graphics/Robust.h>

#include <boost/pool/object_pool.hpp>

#include <cstdint>
#include <vector>

namespace Graphics {

// The base of the sweep-line algorithms. It takes geometries as a sink
// stream, cuts every figure into chains monotone in sweep order (y, then x,
// growing), and at EndGeometry sweeps them from top to bottom: all input
// segments are first cut at every crossing and at every vertex lying on
// them, decided by exact predicates, so that the pieces meet only at shared
// vertices; then the events run in sweep order. Where pieces run along the
// same line they become one chain carrying the winding of all of them. A
// subclass sees a junction (chains ending and starting at one point) in
// ProcessJunction, and a chain passing a vertex where nothing else happens in
// ProcessCurrentVertex.
//
// Scanner space: X = s·x + 0.5 with s = 1/unit (in float, then widened).
class GRAPHICS_API Scanner : public TessellationSink {
public:
    struct Vertex {
        double x = 0, y = 0;
        Vertex* next = nullptr;
        Vertex* prev = nullptr;
        bool exact = false;
        Vertex* exactLink = nullptr;
        Robust::Intersection* intersection = nullptr;
        int32_t node = -1;  // index in sweep order once the sweep has placed it

        Robust::Position GetPosition() const;
        // Position order; vertices placed by the sweep compare by index.
        int CompareWith(const Vertex& v) const;
        int LocateBy(const Robust::LineSegment& line) const;
    };

    // Geometry slots: chains of geometry index 0 or 1 count for the first,
    // every later index for the second.
    static constexpr int kSlots = 2;

    struct Chain {
        Vertex* head = nullptr;
        Vertex* tail = nullptr;
        Vertex* current = nullptr;
        Chain* left = nullptr;
        Chain* right = nullptr;
        bool coincident = false;  // several input pieces run along this chain
        int32_t direction = 0;    // +1 the path runs head to tail, -1 the other way, 0 one vertex
        FillRule::Enum fillRule = FillRule::NonZero;
        int32_t side = 0;
        int32_t winding = 0;
        void* band = nullptr;
        int32_t geometryIndex = 0;
        int32_t output = 0;

        // Filled in by the sweep: the winding change across the chain per
        // slot (left to right), the winding right of the chain per slot, the
        // line of the current piece.
        int32_t delta[kSlots] = {0, 0};
        int32_t windings[kSlots] = {0, 0};
        Robust::LineSegment line;
        int32_t edge = -1;
        int32_t stamp = -1;

        void StartAt(Vertex* v);
        void InsertVertex(Vertex* v);
    };

    // One entry of a band: a doubly linked list of vertices, left to right.
    struct VertexRef {
        Vertex* vertex = nullptr;
        VertexRef* right = nullptr;
        VertexRef* left = nullptr;
    };

    struct Junction {
        Vertex* point = nullptr;
        Chain* firstTail = nullptr;
        Chain* lastTail = nullptr;
        Chain* firstHead = nullptr;
        Chain* lastHead = nullptr;
        Chain* left = nullptr;
        Chain* right = nullptr;
    };

    explicit Scanner(float unit);
    ~Scanner() override;

    void SetFillRule(FillRule::Enum rule) override;
    void BeginFigure(const Point<float>& p) override;
    void EndFigure() override;
    void EndFigureClose() override { EndFigure(); }
    void LineTo(const Point<float>& p) override;
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;
    void BeginGeometry() override { ++m_geometryIndex; }
    void EndGeometry() override { Sweep(); }

    // The chains built so far, in the order they were finished.
    const std::vector<Chain*>& InputChains() const { return m_inputChains; }
    // False when the unit cannot map points (zero, negative, NaN, infinite
    // scale): then nothing is built and the sweep does nothing.
    bool IsUsable() const { return m_usable; }

protected:
    virtual void ProcessJunction(Junction& junction) = 0;
    virtual void ProcessCurrentVertex(Chain& chain) = 0;

    // Sweeps everything received so far and forgets it.
    void Sweep();
    // The fill rule in force when the slot's figures were built.
    FillRule::Enum SlotFillRule(int slot) const { return m_slotRule[slot]; }
    static int SlotOf(int geometryIndex) { return geometryIndex <= 1 ? 0 : 1; }
    Point<float> ToUser(const Vertex& v) const;
    // The junction's ending (tail) and starting (head) chains that the
    // caller keeps, each list left to right.
    template <class Keep>
    static void CollectChains(const Junction& j, Keep keep, std::vector<Chain*>& tails, std::vector<Chain*>& heads) {
        for (Chain* t = j.firstTail; t; t = t->right) {
            if (keep(*t))
                tails.push_back(t);
            if (t == j.lastTail)
                break;
        }
        for (Chain* h = j.firstHead; h; h = h->right) {
            if (keep(*h))
                heads.push_back(h);
            if (h == j.lastHead)
                break;
        }
    }

    float m_unit;

private:
    Vertex* AllocateVertex();
    Chain* AllocateChain();
    void AddPoint(const Point<float>& p);
    void ProcessVertex(Vertex* v);
    void DropOpenFigure();

    bool m_usable = true;
    double m_scale = 1.0;
    FillRule::Enum m_fillRule = FillRule::NonZero;
    FillRule::Enum m_slotRule[kSlots] = {FillRule::NonZero, FillRule::NonZero};
    int32_t m_geometryIndex = 0;

    boost::object_pool<Vertex> m_vertexPool{32};
    boost::object_pool<Chain> m_chainPool{32};
    boost::object_pool<Robust::Intersection> m_intersectionPool{32};

    // Chain builder state.
    bool m_inFigure = false;
    bool m_figureValid = true;
    size_t m_figureFirstChain = 0;
    Point<float> m_startPoint;
    Point<float> m_lastPoint;
    Vertex* m_lastVertex = nullptr;
    Chain* m_currentChain = nullptr;
    std::vector<Chain*> m_inputChains;
};

}  // namespace Graphics
