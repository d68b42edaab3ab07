#pragma once

#include <Graphics/Geometry.h>

#include <memory>
#include <vector>

namespace Graphics {

// Offsets each figure by half the width on both sides, with joins at corners
// and caps at open ends. The outline overlaps itself at inner corners and is
// meant to be filled NonZero.
class GRAPHICS_API Pen : public GeometrySink {
public:
    Pen(float tolerance, float width, LineCap::Enum cap, LineJoin::Enum join, float miterLimit,
        std::shared_ptr<GeometrySink> sink);

    void SetFillRule(FillRule::Enum) override {}
    void BeginFigure(const Point<float>& p) override;
    void EndFigure() override;
    void EndFigureClose() override;
    void LineTo(const Point<float>& p) override;
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;

    // The direction a figure without extent is capped along (a dot's square
    // cap follows the dashed path); cleared when the figure ends.
    void SetDegenerateDirection(const Point<float>& d);

    // Returns whether the point was far enough to make a segment.
    bool AdvanceTo(const Point<float>& p, bool join);
    void DoJoin(LineJoin::Enum join, const Point<float>& a, const Point<float>& b, const Point<float>& c,
                Figure& figure);
    void DoMiterJoin(const Point<float>& a, const Point<float>& b, const Point<float>& c, Figure& figure);
    void DoRoundJoin(const Point<float>& a, const Point<float>& b, const Point<float>& c, Figure& figure);
    void DoCap(LineCap::Enum cap, const Point<float>& a, const Point<float>& b, bool atStart, Figure& figure);
    void DoSquareCap(const Point<float>& a, const Point<float>& b, bool atStart, Figure& figure);
    void DoRoundCap(const Point<float>& a, const Point<float>& b, bool atStart, Figure& figure);
    void ProcessDegenerateSegment();
    Point<float> GetOffsetVector(const Point<float>& a, const Point<float>& b) const;

    float tolerance;
    float width;
    LineCap::Enum cap;
    LineJoin::Enum join;
    float miterLimit;
    float halfWidth;
    Point<float> start;
    Point<float> firstSegmentEnd;
    Point<float> previous;
    Point<float> current;
    std::shared_ptr<Figure> sideA;
    std::shared_ptr<Figure> sideB;

private:
    void FinishOpen();
    void Join(const Point<float>& a, const Point<float>& b, const Point<float>& c);
    void AddPivot(const Point<float>& a, const Point<float>& b, const Point<float>& c);
    double RoundStepLimit() const;

    std::shared_ptr<GeometrySink> m_sink;
    Point<float> m_degenerateDirection{0.0f, 1.0f};
};

// Cuts figures into dashes. The pattern starts afresh with every figure, as
// PDF draws dashed subpaths.
class GRAPHICS_API Dasher : public GeometrySink {
public:
    class GRAPHICS_API Sequence {
    public:
        // Throws Exception for an empty pattern, one summing to zero, or one
        // holding a negative or non-finite length.
        Sequence(const std::vector<float>& lengths, float dashOffset);

        void UpdateInternal();
        void Increment(float d) {
            position += d;
            UpdateInternal();
        }
        float CurrentLength() const { return lengths[element]; }

        std::vector<float> lengths;
        size_t element = 0;
        float position = 0.0f;
        float period = 0.0f;
        bool off = false;
        bool zeroVisited = false;
    };

    // Throws as the Sequence does, and for a pattern whose period is far
    // below the tolerance.
    Dasher(float tolerance, const std::vector<float>& lengths, float dashOffset, std::shared_ptr<GeometrySink> sink);

    void SetFillRule(FillRule::Enum) override {}
    void BeginFigure(const Point<float>& p) override;
    void EndFigure() override;
    void EndFigureClose() override;
    void LineTo(const Point<float>& p) override { AdvanceTo(p); }
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;

    void AdvanceTo(const Point<float>& p);
    void DoDashAndIncrement(const Point<float>& p, float length);

    // Pieces a single widening may cut before the rest is drawn solid; a
    // pattern far finer than the path would otherwise run for hours.
    static constexpr uint64_t kMaxPieces = uint64_t(1) << 21;
    uint64_t maxPieces = kMaxPieces;

    float tolerance;
    Sequence sequence;
    Sequence initial;
    Point<float> start;
    Point<float> current;
    bool previousOff = false;

private:
    void EmitPiece(const Point<float>& to);

    std::shared_ptr<GeometrySink> m_sink;
    Pen* m_pen = nullptr;
    uint64_t m_pieces = 0;
};

// The stroking pipeline: a pen, with a dasher in front when there are dashes.
class GRAPHICS_API Widener : public GeometrySink {
public:
    Widener(float tolerance, float width, const StrokeParameters& parameters, std::shared_ptr<GeometrySink> sink);

    void SetFillRule(FillRule::Enum rule) override { head->SetFillRule(rule); }
    void BeginFigure(const Point<float>& p) override { head->BeginFigure(p); }
    void EndFigure() override { head->EndFigure(); }
    void EndFigureClose() override { head->EndFigureClose(); }
    void LineTo(const Point<float>& p) override { head->LineTo(p); }
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override {
        head->CurveTo(c1, c2, p);
    }

    std::shared_ptr<GeometrySink> head;
};

}  // namespace Graphics
