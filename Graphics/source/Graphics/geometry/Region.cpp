/*
 * Represents a region as a bounding rectangle plus, when one rectangle is not enough, a run array
 * of horizontal bands. The layout is the top Y, then for each band its bottom Y, left/right pairs
 * and S, and a last S; a band's top is the previous band's bottom. Combine settles simple cases
 * from the bounds; otherwise both operands become runs, PerformOperation slices them vertically,
 * PerformSpanOperation merges the spans of each slice, and the Region constructor trims the
 * result. Rectangle lists are converted to and from this form, and can also be made free of
 * overlaps directly.
 */
#include <Graphics/Region.h>

#include <algorithm>

namespace Graphics {

namespace {

// S closes each span list and the whole array. The merge loops also rely on it comparing greater
// than every real coordinate, so an exhausted input never sorts first.
constexpr int32_t S = kRunSentinel;

// Cursor over one band of a run array. bottom == S means there are no more bands, which is the
// test the band loops use.
struct Band {
    const int32_t* next;  // slot of the next band's bottom
    int32_t top = S;
    int32_t bottom = S;
    const int32_t* intervals = nullptr;
};

// Stands in for an operand that has no band in the current slice, so the span merge needs no null
// case.
const int32_t kEmptyList[1] = {S};

Band FirstBand(const int32_t* runs) {
    Band b;
    b.top = runs[0];
    b.bottom = runs[1];
    b.intervals = runs + 2;
    // An array without bands is just {top, S}. Raising top to S as well keeps its leftover Y from
    // taking part in the slicing comparisons.
    if (b.bottom == S)
        b.top = S;
    return b;
}

void NextBand(Band& b) {
    // Past the current list lies either the next band's bottom or the closing S. Bands touch, so
    // the old bottom becomes the new top; a vertical gap is stored as a band with an empty list.
    const int32_t* p = SkipScanline(b.intervals);
    if (*p == S) {
        b.top = b.bottom = S;
        b.intervals = kEmptyList;
        return;
    }
    b.top = b.bottom;
    b.bottom = *p;
    b.intervals = p + 1;
}

// Counts the closing S too: 1 for an empty list, 3 for a single span.
int ListLength(const int32_t* list) { return static_cast<int>(SkipScanline(list) - list); }

// Class 1 is covered by the first operand only, class 2 by the second only, class 3 by both. Each
// operation keeps one contiguous range, so two bounds describe it; Difference keeps 1 and 2, which
// is a symmetric difference.
void SurvivingClasses(CombineMode::Enum op, int* min, int* max) {
    switch (op) {
        case CombineMode::Intersect:
            *min = 3, *max = 3;
            break;
        case CombineMode::Union:
            *min = 1, *max = 3;
            break;
        case CombineMode::Difference:
            *min = 1, *max = 2;
            break;
        default:  // Exclude; Complement arrives here with its operands exchanged
            *min = 1, *max = 1;
            break;
    }
}

}  // namespace

// dst needs room for six values; the return value is the count written.
int CreateRectRuns(const Rect<int>& r, int32_t* dst) {
    dst[0] = r.top;
    dst[1] = r.bottom;
    dst[2] = r.left;
    dst[3] = r.right;
    dst[4] = S;
    dst[5] = S;
    return 6;
}

// Steps by pairs, so the list must hold complete pairs and no coordinate may equal S, or the walk
// stops in the wrong place.
const int32_t* SkipScanline(const int32_t* intervals) {
    while (*intervals != S)
        intervals += 2;
    return intervals + 1;
}

// Returns true only for exactly one band with exactly one span. Empty bands still count towards
// top and bottom, which is why the constructor trims them at both ends before calling this.
bool ComputeRunsBound(const int32_t* runs, Rect<int>* out) {
    Rect<int> r(S, runs[0], -S, runs[0]);
    bool single = true;
    int bands = 0;
    for (Band b = FirstBand(runs); b.bottom != S; NextBand(b)) {
        ++bands;
        const int32_t* p = b.intervals;
        if (*p != S) {
            r.left = std::min(r.left, p[0]);
            // The list ends with left, right, S, so three back from its end is the last pair.
            // Spans are in ascending order, so that pair holds the band's rightmost edge.
            const int32_t* last = SkipScanline(p) - 3;
            r.right = std::max(r.right, last[1]);
            if (ListLength(p) != 3)
                single = false;
        } else {
            single = false;
        }
        r.bottom = b.bottom;
    }
    if (out)
        *out = r;
    return single && bands == 1;
}

// Sweeps both lists from left to right, cutting them into pieces of constant coverage. For a =
// [0,10) and b = [5,15) the pieces are [0,5) class 1, [5,10) class 3 and [10,15) class 2. Union
// joins them into [0,15), Intersect keeps [5,10), Difference keeps the outer two. Both inputs must
// be sorted and end in S.
int32_t* PerformSpanOperation(const int32_t* a, const int32_t* b, int32_t* dst, int min, int max) {
    int32_t aL = a[0], aR = aL == S ? S : a[1];
    int32_t bL = b[0], bR = bL == S ? S : b[1];
    auto advanceA = [&] {
        a += 2;
        aL = a[0];
        aR = aL == S ? S : a[1];
    };
    auto advanceB = [&] {
        b += 2;
        bL = b[0];
        bR = bL == S ? S : b[1];
    };
    int32_t* out = dst;
    while (aL != S || bL != S) {
        int cls;
        int32_t left, right;
        if (aL < bL) {
            cls = 1;
            left = aL;
            if (aR <= bL) {
                right = aR;
                advanceA();
            } else {
                right = bL;
                // Only the part before bL is used up; the rest of this span stays current by
                // moving its left edge.
                aL = bL;
            }
        } else if (bL < aL) {
            cls = 2;
            left = bL;
            if (bR <= aL) {
                right = bR;
                advanceB();
            } else {
                right = aL;
                bL = aL;
            }
        } else {
            cls = 3;
            left = aL;
            right = std::min(aR, bR);
            // Both decisions are taken before either cursor moves, because advanceA overwrites aR.
            const bool moveA = aR <= bR, moveB = bR <= aR;
            if (moveA)
                advanceA();
            else
                aL = right;
            if (moveB)
                advanceB();
            else
                bL = right;
        }
        if (cls >= min && cls <= max && left < right) {
            // Joins a piece that touches the previous one, so neighbouring pieces of different
            // classes become one span. Without this, equal bands could have different lists and
            // would not merge in PerformOperation.
            if (out != dst && out[-1] >= left)
                out[-1] = right;
            else {
                *out++ = left;
                *out++ = right;
            }
        }
    }
    *out++ = S;
    return out;
}

// Walks both band lists from top to bottom in slices within which neither operand changes. Bands
// 0..10 and 5..15 give slices 0..5, 5..10 and 10..15. dst receives a run array and the return
// value is its length; a result with no area is just {top, S}, length 2.
int PerformOperation(const int32_t* a, const int32_t* b, std::vector<int32_t>& dst, CombineMode::Enum op) {
    int min, max;
    SurvivingClasses(op, &min, &max);
    Band A = FirstBand(a), B = FirstBand(b);
    dst.assign(2, 0);
    int32_t outTop = std::min(A.top, B.top);
    int32_t prevBottom = S;
    size_t prevBand = 0;  // index of the previous output band's bottom, 0 for none
    bool written = false;

    auto addBand = [&](int32_t bottom, const int32_t* ia, const int32_t* ib) {
        const size_t at = dst.size();
        // Reserves the worst case, since a merge never yields more pairs than both inputs
        // together. This must come before dst.data() is taken, as growing can move the buffer.
        dst.resize(at + 2 + size_t(ListLength(ia)) + size_t(ListLength(ib)));
        int32_t* end = PerformSpanOperation(ia, ib, dst.data() + at + 1, min, max);
        const size_t len = size_t(end - (dst.data() + at + 1));
        const size_t prevLen = written ? at - prevBand - 1 : 0;
        // A band with the same spans as the one above only extends that band's bottom, and the new
        // copy is dropped.
        if (written && prevLen == len && std::equal(dst.begin() + at + 1, dst.begin() + at + 1 + len,
                                                    dst.begin() + prevBand + 1)) {
            dst[prevBand] = bottom;
            dst.resize(at);
        } else if (len == 1 && !written) {
            // Empty bands before the first real one are not stored; they push the top of the
            // result down instead.
            outTop = bottom;
            dst.resize(at);
        } else {
            dst[at] = bottom;
            dst.resize(at + 1 + len);
            prevBand = at;
            written = true;
        }
    };

    // Slot 0 is held for the top Y, which is known only after the loop. It also lets prevBand use
    // 0 for none.
    dst.resize(1);
    while (A.bottom != S || B.bottom != S) {
        int32_t sliceTop, sliceBottom;
        const int32_t *ia = kEmptyList, *ib = kEmptyList;
        if (A.top < B.top) {
            sliceTop = A.top;
            ia = A.intervals;
            if (A.bottom <= B.top) {
                sliceBottom = A.bottom;
                NextBand(A);
            } else {
                sliceBottom = B.top;
                A.top = B.top;
            }
        } else if (B.top < A.top) {
            sliceTop = B.top;
            ib = B.intervals;
            if (B.bottom <= A.top) {
                sliceBottom = B.bottom;
                NextBand(B);
            } else {
                sliceBottom = A.top;
                B.top = A.top;
            }
        } else {
            sliceTop = A.top;
            ia = A.intervals;
            ib = B.intervals;
            sliceBottom = std::min(A.bottom, B.bottom);
            const bool moveA = A.bottom == sliceBottom, moveB = B.bottom == sliceBottom;
            if (moveA)
                NextBand(A);
            else
                A.top = sliceBottom;
            if (moveB)
                NextBand(B);
            else
                B.top = sliceBottom;
        }
        // Neither operand covers the space between these slices, so it needs an explicit empty
        // band. Joining x 0..5 at y 0..10 and y 20..30 gives {0, 10,0,5,S, 20,S, 30,0,5,S, S};
        // without the middle band the lower one would start at 10.
        if (prevBottom != S && sliceTop > prevBottom)
            addBand(sliceTop, kEmptyList, kEmptyList);
        addBand(sliceBottom, ia, ib);
        prevBottom = sliceBottom;
    }
    dst[0] = outTop;
    dst.push_back(S);
    return static_cast<int>(dst.size());
}

// ------------------------------------------------------------------ Region

Region::Region(const RectList<int>& list) {
    // Folds the rectangles in one at a time, so they may overlap and come in any order.
    for (const auto& r : list.rects)
        *this = Combine(*this, Region(r), CombineMode::Union);
}

// Copies count values and normalises them: empty outer bands go, and a single rectangle is kept as
// m_bound alone with m_runs unset. Fewer than three values, such as the {top, S} of an empty
// result, leave the region empty.
Region::Region(const int32_t* runs, int count) {
    if (!runs || count < 3)
        return;
    std::vector<int32_t> v(runs, runs + count);
    // v[2] == S means the first band has no spans. Its bottom and S are removed and its bottom
    // becomes the new top.
    if (v.size() >= 7 && v[2] == S) {
        v.erase(v.begin() + 1, v.begin() + 3);
        v[0] = runs[1];
    }
    // A last band without spans ends the array as S, bottom, S, S; removing the middle two leaves
    // the normal double S.
    if (v.size() >= 7 && v[v.size() - 4] == S && v[v.size() - 2] == S) {
        v.erase(v.end() - 3, v.end() - 1);
    }
    if (v.size() < 6)
        return;
    if (v.size() == 6 && v[4] == S && v[5] == S) {
        m_bound = Rect<int>(v[2], v[0], v[3], v[1]);
        return;
    }
    Rect<int> r;
    ComputeRunsBound(v.data(), &r);
    m_bound = r;
    auto head = std::make_shared<RunHead>();
    head->runs.assign(v.begin(), v.end());
    m_runs = std::move(head);
}

// Gives a plain rectangle the same run layout, so PerformOperation needs no special case for it.
std::vector<int32_t> Region::RunsOrRect() const {
    if (m_runs)
        return std::vector<int32_t>(m_runs->runs.begin(), m_runs->runs.end());
    std::vector<int32_t> v(6);
    CreateRectRuns(m_bound, v.data());
    return v;
}

Region Region::Combine(const Region& a0, const Region& b0, CombineMode::Enum mode) {
    if (mode < CombineMode::Intersect || mode > CombineMode::Complement)
        return Region();
    // The operands must be chosen while mode still says Complement; after that it is handled as
    // Exclude with the two exchanged.
    const Region& a = mode == CombineMode::Complement ? b0 : a0;
    const Region& b = mode == CombineMode::Complement ? a0 : b0;
    if (mode == CombineMode::Complement)
        mode = CombineMode::Exclude;
    const bool emptyA = a.IsBoundEmpty(), emptyB = b.IsBoundEmpty();
    const Rect<int>&ra = a.m_bound, &rb = b.m_bound;
    // Edges that merely touch count as disjoint, since spans and bands exclude their right and
    // bottom edges.
    const bool disjoint = ra.left >= rb.right || ra.top >= rb.bottom || ra.right <= rb.left || ra.bottom <= rb.top;
    switch (mode) {
        case CombineMode::Intersect:
            if (emptyA || emptyB || disjoint)
                return Region();
            // Two plain rectangles intersect in one rectangle, so no runs are built.
            if (!a.m_runs && !b.m_runs)
                return Region(Rect<int>(std::max(ra.left, rb.left), std::max(ra.top, rb.top),
                                        std::min(ra.right, rb.right), std::min(ra.bottom, rb.bottom)));
            break;
        case CombineMode::Union:
        case CombineMode::Difference:
            if (emptyA)
                return b;
            if (emptyB)
                return a;
            break;
        default:  // Exclude
            if (emptyA)
                return Region();
            if (emptyB || disjoint)
                return a;
            break;
    }
    const std::vector<int32_t> runsA = a.RunsOrRect(), runsB = b.RunsOrRect();
    std::vector<int32_t> out;
    const int count = PerformOperation(runsA.data(), runsB.data(), out, mode);
    return Region(out.data(), count);
}

// A non-empty bound does not prove area, because clamping in Offset can collapse spans or bands to
// zero size. The runs are therefore searched for one span with positive width and height.
bool Region::IsAreaEmpty() const {
    if (IsBoundEmpty())
        return true;
    if (!m_runs)
        return false;
    for (Band b = FirstBand(m_runs->runs.data()); b.bottom != S; NextBand(b)) {
        if (b.bottom <= b.top)
            continue;
        for (const int32_t* p = b.intervals; *p != S; p += 2)
            if (p[1] > p[0])
                return false;
    }
    return true;
}

bool Region::Contains(const Point<int>& p) const {
    return m_bound.left <= p.x && p.x <= m_bound.right && m_bound.top <= p.y && p.y <= m_bound.bottom;
}

bool Region::Contains(const Region& other) const {
    return !Combine(other, *this, CombineMode::Exclude).IsAreaEmpty();
}

bool Region::HasIntersection(const Region& other) const {
    return !Combine(other, *this, CombineMode::Intersect).IsAreaEmpty();
}

namespace {

// Must run before the rectangle is pushed, because an empty list is what tells it to start the
// bound afresh.
void Widen(RectList<int>& list, const Rect<int>& r) {
    if (list.rects.empty()) {
        list.bound = r;
        return;
    }
    list.bound.left = std::min(list.bound.left, r.left);
    list.bound.top = std::min(list.bound.top, r.top);
    list.bound.right = std::max(list.bound.right, r.right);
    list.bound.bottom = std::max(list.bound.bottom, r.bottom);
}

void Append(RectList<int>& list, const Rect<int>& r) {
    Widen(list, r);
    list.rects.push_back(r);
}

}  // namespace

// Yields one rectangle per span per band, ordered by top and then left. A shape crossing several
// bands comes back in several pieces.
RectList<int> Region::GetRects() const {
    RectList<int> list;
    if (!m_runs) {
        if (!IsBoundEmpty())
            Append(list, m_bound);
        return list;
    }
    for (Band b = FirstBand(m_runs->runs.data()); b.bottom != S; NextBand(b))
        for (const int32_t* p = b.intervals; *p != S; p += 2)
            if (p[1] > p[0] && b.bottom > b.top)
                Append(list, Rect<int>(p[0], b.top, p[1], b.bottom));
    return list;
}

namespace {

// Moves a coordinate without overflow; the sentinel value stays out of reach.
int32_t Moved(int32_t v, int d) {
    // Values past the limit are clamped to S - 1 or its negative, so a moved coordinate can never
    // be read as the end of a list.
    const int64_t m = int64_t(v) + d;
    return static_cast<int32_t>(std::clamp<int64_t>(m, -int64_t(S) + 1, int64_t(S) - 1));
}

}  // namespace

void Region::Offset(int dx, int dy) {
    m_bound = Rect<int>(Moved(m_bound.left, dx), Moved(m_bound.top, dy), Moved(m_bound.right, dx),
                        Moved(m_bound.bottom, dy));
    if (!m_runs)
        return;
    // Edits a copy, because other Region objects may share the current run head.
    auto head = std::make_shared<RunHead>(*m_runs);
    auto& v = head->runs;
    // Y0, then per band its bottom (y) and its pairs (x) up to S.
    size_t i = 0;
    v[i] = Moved(v[i], dy);
    ++i;
    while (v[i] != S) {
        v[i] = Moved(v[i], dy);
        ++i;
        for (; v[i] != S; ++i)
            v[i] = Moved(v[i], dx);
        ++i;
    }
    m_runs = std::move(head);
}

// Takes the topmost, then leftmost rectangle, cuts it out of all later ones and repeats. With
// (0,0,10,10) and (5,5,15,15) as left, top, right, bottom, the second splits into (10,5,15,15) and
// (5,10,15,15). These overlap each other, but go back into work, where the next round trims the
// latter to (5,10,10,15).
RectList<int> RemoveRectListIntersections(const RectList<int>& list) {
    auto order = [](const Rect<int>& a, const Rect<int>& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    };
    std::vector<Rect<int>> work(list.rects.begin(), list.rects.end());
    std::stable_sort(work.begin(), work.end(), order);
    RectList<int> result;
    while (!work.empty()) {
        const Rect<int> c = work.front();
        work.erase(work.begin());
        std::vector<Rect<int>> kept, parts;
        size_t i = 0;
        // Sorting by top lets the scan stop at the first rectangle starting at or below c. It also
        // means nothing here starts above c, so no upper piece is needed.
        for (; i < work.size() && work[i].top < c.bottom; ++i) {
            const Rect<int>& n = work[i];
            if (c.left < n.right && c.right > n.left) {
                if (n.left < c.left)
                    parts.emplace_back(n.left, n.top, c.left, n.bottom);
                if (c.right < n.right)
                    parts.emplace_back(c.right, n.top, n.right, n.bottom);
                if (c.bottom < n.bottom)
                    parts.emplace_back(n.left, c.bottom, n.right, n.bottom);
            } else {
                kept.push_back(n);
            }
        }
        kept.insert(kept.end(), work.begin() + i, work.end());
        std::stable_sort(parts.begin(), parts.end(), order);
        work.clear();
        // kept is still in order and parts has just been sorted, so a merge restores the order the
        // next round depends on.
        std::merge(kept.begin(), kept.end(), parts.begin(), parts.end(), std::back_inserter(work), order);
        // Rectangles without area are dropped here, so they reach neither the result nor its
        // bound.
        if (c.right > c.left && c.bottom > c.top)
            Append(result, c);
    }
    return result;
}

}  // namespace Graphics
