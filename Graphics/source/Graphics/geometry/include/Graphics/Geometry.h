#pragma once

#include <Graphics/Export.h>
#include <Graphics/Runtime.h>
#include <Graphics/Types.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace Graphics {

struct FillRule {
    enum Enum : int32_t {
        NonZero = 0,
        EvenOdd = 1,
    };
};

// Shared by geometry and region combination.
struct CombineMode {
    enum Enum : int32_t {
        Intersect = 0,   // inside both
        Union = 1,       // inside either
        Difference = 2,  // inside exactly one (symmetric difference)
        Exclude = 3,     // inside the first and not the second
        Complement = 4,  // inside the second and not the first
    };
};

// Every path travels as a stream of these calls: SetFillRule once, then
// figures of BeginFigure, LineTo/CurveTo and one EndFigure or EndFigureClose.
class GRAPHICS_API GeometrySink {
public:
    virtual ~GeometrySink();
    virtual void SetFillRule(FillRule::Enum rule) = 0;
    virtual void BeginFigure(const Point<float>& p) = 0;
    virtual void EndFigure() = 0;
    virtual void EndFigureClose() = 0;
    virtual void LineTo(const Point<float>& p) = 0;
    virtual void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) = 0;
};

// Receives one or more geometry streams, each bracketed, and does its work
// when the last one ends.
class GRAPHICS_API TessellationSink : public GeometrySink {
public:
    virtual void BeginGeometry() = 0;
    virtual void EndGeometry() = 0;
};

// A sequence in one block that grows at either end: the pen prepends when
// it assembles the far side of a stroke. Only for plain values, which move
// by copying their bytes. Growth doubles the block and gives all the new
// room to the end that ran out, so a run of pushes at one end is amortised
// constant time.
template <typename T>
class TwoEnded {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    TwoEnded() = default;
    TwoEnded(const TwoEnded& other) { CopyFrom(other); }
    TwoEnded(TwoEnded&& other) noexcept { Take(other); }
    TwoEnded& operator=(const TwoEnded& other) {
        if (this != &other) {
            if (other.size() > m_capacity) {
                Release();
                CopyFrom(other);
            } else {
                if (!other.empty())
                    std::memcpy(m_block, other.data(), other.size() * sizeof(T));
                m_begin = 0;
                m_end = other.size();
            }
        }
        return *this;
    }
    TwoEnded& operator=(TwoEnded&& other) noexcept {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    ~TwoEnded() { Release(); }

    size_t size() const { return m_end - m_begin; }
    bool empty() const { return m_end == m_begin; }
    size_t capacity() const { return m_capacity; }
    const T* data() const { return m_block + m_begin; }
    const T* begin() const { return data(); }
    const T* end() const { return m_block + m_end; }
    const T& operator[](size_t i) const { return m_block[m_begin + i]; }
    const T& front() const { return m_block[m_begin]; }
    const T& back() const { return m_block[m_end - 1]; }

    // The block stays for the next figure.
    void clear() { m_begin = m_end = m_capacity / 2; }
    void push_back(const T& v) {
        if (m_end == m_capacity) [[unlikely]]
            Grow(false);
        std::construct_at(m_block + m_end, v);
        ++m_end;
    }
    void push_front(const T& v) {
        if (m_begin == 0) [[unlikely]]
            Grow(true);
        --m_begin;
        std::construct_at(m_block + m_begin, v);
    }

private:
    // Room for a short figure, so that most never grow.
    static constexpr size_t kFirstCapacity = 16;

    void Grow(bool atFront) {
        const size_t count = size();
        const size_t capacity = std::max(kFirstCapacity, 2 * m_capacity);
        T* block = std::allocator<T>().allocate(capacity);
        // The end that did not run out keeps the room it had; the first
        // block starts in its middle, since either end may come first.
        size_t begin = atFront ? capacity - count - (m_capacity - m_end) : m_begin;
        if (m_capacity == 0)
            begin = capacity / 2;
        if (count != 0)
            std::memcpy(block + begin, data(), count * sizeof(T));
        Release();
        m_block = block;
        m_capacity = capacity;
        m_begin = begin;
        m_end = begin + count;
    }
    void CopyFrom(const TwoEnded& other) {
        const size_t count = other.size();
        if (count == 0)
            return;
        m_block = std::allocator<T>().allocate(count);
        std::memcpy(m_block, other.data(), count * sizeof(T));
        m_capacity = count;
        m_end = count;
    }
    void Take(TwoEnded& other) {
        m_block = std::exchange(other.m_block, nullptr);
        m_begin = std::exchange(other.m_begin, 0);
        m_end = std::exchange(other.m_end, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    void Release() {
        if (m_block)
            std::allocator<T>().deallocate(m_block, m_capacity);
        m_block = nullptr;
        m_begin = m_end = m_capacity = 0;
    }

    T* m_block = nullptr;
    size_t m_begin = 0;
    size_t m_end = 0;
    size_t m_capacity = 0;
};

// A byte a segment: a glyph's kinds cost a quarter of what they did, and a
// book keeps thousands of glyphs built.
struct SegmentKind {
    enum Enum : uint8_t {
        Line = 0,
        Bezier = 1,
    };
};

// One figure as stored, read in place: its segment kinds, its points (the
// start, then one per line and three per curve) and whether it closes.
struct GRAPHICS_API FigureView {
    std::span<const SegmentKind::Enum> segments;
    std::span<const Point<float>> points;
    bool closed = false;

    bool IsEmpty() const { return points.empty(); }
    // Same closing, same kinds, points equal as numbers.
    bool IsEqual(const FigureView& other) const;
    bool IsRectangle(const Matrix& m, Rect<float>* out) const;
    void SendToSink(GeometrySink& sink) const;
};

// One figure built in place, at either end.
class GRAPHICS_API Figure {
public:
    using Segment = SegmentKind;

    Figure() = default;

    void StartAt(const Point<float>& p);
    void Reset();
    void Close() { closed = true; }
    void LineTo(const Point<float>& p);
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p);
    void LineToReverse(const Point<float>& p);
    void CurveToReverse(const Point<float>& a, const Point<float>& b, const Point<float>& c);
    void JoinFigure(const std::shared_ptr<Figure>& other);
    void JoinFigureReverse(const std::shared_ptr<Figure>& other);
    bool GetStartPoint(Point<float>* out) const;
    bool GetLastPoint(Point<float>* out) const;
    bool IsEqual(const std::shared_ptr<Figure>& other) const;
    bool IsRectangle(const Matrix& m, Rect<float>* out) const;
    void SendToSink(const std::shared_ptr<GeometrySink>& sink) const;
    bool IsEmpty() const { return points.empty(); }
    FigureView View() const { return FigureView{{segments.data(), segments.size()}, {points.data(), points.size()}, closed}; }

    TwoEnded<Segment::Enum> segments;
    TwoEnded<Point<float>> points;
    bool closed = false;
};

// The bound of every point seen, control points included.
class GRAPHICS_API BoundCalculator : public GeometrySink {
public:
    void SetFillRule(FillRule::Enum) override {}
    void BeginFigure(const Point<float>& p) override { UpdateWithPoint(p); }
    void EndFigure() override {}
    void EndFigureClose() override {}
    void LineTo(const Point<float>& p) override { UpdateWithPoint(p); }
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;
    void UpdateWithPoint(const Point<float>& p);

    bool first = true;
    Rect<float> bound;
};

// The figure store behind a geometry. Figures only grow at the end of the
// last one, so all of them share one array of points and one of segment
// kinds, each figure a stretch of both: a geometry of many figures costs
// three blocks, not several a figure.
class GRAPHICS_API Shape : public GeometrySink {
public:
    Shape() = default;

    void SetFillRule(FillRule::Enum rule) override { fillRule = rule; }
    void BeginFigure(const Point<float>& p) override;
    void EndFigure() override;
    void EndFigureClose() override;
    void LineTo(const Point<float>& p) override;
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;

    void SendToSink(GeometrySink& sink) const;
    void SendToSink(const std::shared_ptr<GeometrySink>& sink) const { SendToSink(*sink); }
    // The figures kept in room for them and no more: a shape built segment
    // by segment holds up to as much again, and one kept for long (a
    // glyph's) need not. Points that are all whole numbers of 16 bits (a
    // glyph's in its own space, nearly always) are packed into two bytes a
    // coordinate, half what their floats take, and read back as the same
    // floats; a book keeps thousands of glyphs of a hundred points and more
    // (Han ones). Figures built on afterwards grow the room again.
    void ShrinkToFit();
    Rect<float> GetBound() const { return boundCalculator.bound; }
    bool IsEqual(const Shape& other) const;
    bool IsRectangle(const Matrix& m, Rect<float>* out) const;
    bool HasActiveFigure() const { return m_active; }
    bool GetLastPoint(Point<float>* out) const;

    // The finished figures; the active one is not among them.
    size_t FigureCount() const { return m_stretches.size() - (m_active ? 1 : 0); }
    bool HasFigures() const { return FigureCount() != 0; }
    // The view of a packed shape holds points unpacked into the calling
    // thread's room, valid until the thread's next GetFigure.
    FigureView GetFigure(size_t i) const;
    // The same, the points of a packed shape unpacked into `room`.
    FigureView GetFigure(size_t i, std::vector<Point<float>>& room) const;
    size_t PointCount() const { return m_packed.empty() ? m_points.size() : m_packed.size() / 2; }
    bool IsPacked() const { return !m_packed.empty(); }
    size_t SegmentCount() const { return m_segments.size(); }
    // The room the figures' arrays hold, used or not, in bytes.
    size_t Bytes() const {
        return m_points.capacity() * sizeof(Point<float>) + m_packed.capacity() * sizeof(int16_t) +
               m_segments.capacity() * sizeof(SegmentKind::Enum) + m_stretches.capacity() * sizeof(Stretch);
    }
    // What Bytes would be with no spare room.
    size_t UsedBytes() const {
        return m_points.size() * sizeof(Point<float>) + m_packed.size() * sizeof(int16_t) +
               m_segments.size() * sizeof(SegmentKind::Enum) + m_stretches.size() * sizeof(Stretch);
    }

    FillRule::Enum fillRule = FillRule::NonZero;
    BoundCalculator boundCalculator;

private:
    struct Stretch {
        uint32_t firstPoint = 0;
        uint32_t firstSegment = 0;
        bool closed = false;
    };
    // A figure's stretch ends where the next one's starts.
    size_t PointEnd(size_t i) const { return i + 1 < m_stretches.size() ? m_stretches[i + 1].firstPoint : PointCount(); }
    size_t SegmentEnd(size_t i) const {
        return i + 1 < m_stretches.size() ? m_stretches[i + 1].firstSegment : m_segments.size();
    }
    void Finish(bool close);
    void Unpack();

    std::vector<Point<float>> m_points;  // empty while packed
    // Packed: x then y of each point (and m_points empty); else empty.
    std::vector<int16_t> m_packed;
    std::vector<SegmentKind::Enum> m_segments;
    std::vector<Stretch> m_stretches;  // the finished figures, then the active one
    bool m_active = false;
};

// Caps and joins carry PDF's numbers.
struct LineCap {
    enum Enum : int32_t {
        Flat = 0,
        Round = 1,
        Square = 2,
    };
};

struct LineJoin {
    enum Enum : int32_t {
        Miter = 0,
        Round = 1,
        Bevel = 2,
    };
};

struct StrokeParameters {
    LineJoin::Enum lineJoin = LineJoin::Miter;
    LineCap::Enum lineCap = LineCap::Flat;
    float miterLimit = 10.0f;
    std::vector<float> dashes;  // empty: a solid line
    float dashOffset = 0.0f;
};

struct AxisAlignedPlacement {
    Rect<int> bounds;
    Matrix transform;
};

// Signed distance of v from the nearest whole pixel, in [-0.5, 0.5].
GRAPHICS_API float PixelOffset(float v);

GRAPHICS_API AxisAlignedPlacement ComputeAxisAlignedPlacement(const Size<int>& target, const Rect<float>& rect,
                                                              const Matrix& m);

class GRAPHICS_API Geometry : public GraphicsBase, public GeometrySink {
public:
    Geometry();
    // A copy has figures of its own, so that a change to either leaves the
    // other, and the content key kept for it, as it was.
    Geometry(const Geometry& other);
    Geometry& operator=(const Geometry&) = delete;
    ~Geometry() override;

    void SetFillRule(FillRule::Enum rule) override;
    FillRule::Enum GetFillRule() const;
    bool IsEmpty() const;

    void BeginFigure(const Point<float>& p) override;
    void EndFigure() override;
    void EndFigureClose() override;
    void LineTo(const Point<float>& p) override;
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;
    // Quadratic-style form: first control point at the current point.
    virtual void CurveTo(const Point<float>& c, const Point<float>& p);

    void Rectangle(const Rect<float>& r);
    void Ellipse(const Rect<float>& r);
    void RoundRectangle(const Rect<float>& r, float rx, float ry);

    bool GetLastPoint(Point<float>* out) const;
    Rect<float> GetBound(const Matrix& m) const;
    bool IsRectangle(const Matrix& m, Rect<float>* out) const;
    bool IsEqual(const std::shared_ptr<Geometry>& other) const;

    void SendToSink(const std::shared_ptr<GeometrySink>& sink) const;
    void SendToSink(GeometrySink& sink) const;
    void Transform(const Matrix& m, const std::shared_ptr<GeometrySink>& sink) const;
    void Widen(float width, const StrokeParameters& parameters, float tolerance,
               const std::shared_ptr<GeometrySink>& sink) const;
    // Where the bounds overlap the Boolean combiner writes the result's
    // polygons, curves flattened within the tolerance.
    void Combine(const std::shared_ptr<Geometry>& other, const Matrix& otherTransform, CombineMode::Enum mode,
                 float tolerance, const std::shared_ptr<GeometrySink>& sink) const;
    bool HitTest(const Point<float>& p) const;

    const Shape& GetShape() const { return m_shape; }
    // See Shape::ShrinkToFit; the figures and their key stay as they are.
    void ShrinkToFit() { m_shape.ShrinkToFit(); }

    // A digest of the figures' words (the fill rule, then per figure its
    // closing, its segment kinds and its points): equal digests, equal
    // geometry, but for a chance of about one in 2^128 (the digest is keyed
    // by a secret of the process, so a file cannot make two outlines meet).
    // The words themselves are not kept: as long as the outline, they cost
    // every holder of a key what the outline costs. `hash` is the digest's
    // first half. Worked out once and kept until the geometry changes, so that
    // a glyph outline drawn many times is walked once. The geometry alone
    // holds its key, in a block that goes when the key is dropped: holders
    // that outlive the geometry copy what they need of it (a glyph mask, the
    // digest), since a key shared for as long as the masks of its glyph
    // cost a book more than the digests. A caller looking it up while it
    // holds the geometry takes ContentKeyOf, a plain load once the key is
    // made. The key also carries what a glyph drawn again asks of its geometry
    // (whether it has figures, their bound), so that such a glyph reads the
    // key and nothing else.
    struct ContentKey {
        uint64_t hash = 0;
        uint64_t check = 0;  // the digest's second half
        bool SameContent(const ContentKey& other) const { return hash == other.hash && check == other.check; }
        bool empty = true;   // IsEmpty()
        Rect<float> bound;   // GetBound(m) is m.TransformRect(bound)
    };
    // Valid until the geometry changes or goes.
    const ContentKey& ContentKeyOf() const {
        if (const ContentKey* kept = m_key.load(std::memory_order_acquire))
            return *kept;
        return MakeContentKey();
    }

private:
    void BeginImplicitFigure();
    // Called for every segment added: a geometry being built has no key to drop.
    void Changed() {
        if (m_key.load(std::memory_order_relaxed) != nullptr)
            DropContentKey();
    }
    const ContentKey& MakeContentKey() const;
    void DropContentKey();

    Shape m_shape;
    // m_key is m_keyOwner's key once published; both change only with the
    // geometry, which no one draws while it changes.
    mutable std::atomic<const ContentKey*> m_key{nullptr};
    mutable std::unique_ptr<const ContentKey> m_keyOwner;
};

}  // namespace Graphics
