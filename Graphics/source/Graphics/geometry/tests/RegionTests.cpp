/*
 * Checks region arithmetic on integer rectangles in two ways: hand-worked cases with literal run
 * arrays, and random rectangle sets compared with pixman. Runs and Rects copy a region's contents
 * into vectors, so that results compare by value. ExpectWellFormed walks a run array and holds it
 * to the canonical form, while Paint turns rectangle lists into pixel counts, so two lists that
 * split the same area differently still match. The random test feeds the same rectangles to both
 * libraries before it compares combine modes, queries and list functions.
 */
#include <Graphics/Region.h>

#include <gtest/gtest.h>
#include <pixman.h>

#include <random>

using namespace Graphics;

namespace {

// Closes the interval list of a band and appears once more to close the whole array. A coordinate
// equal to it would be read as an end mark, so coordinates must stay below it.
constexpr int32_t S = kRunSentinel;

// The array holds the first top, then for each band its bottom, its left/right pairs and a
// sentinel; a band's top is the bottom before it. The result is empty both for a plain rectangle
// and for an empty region, so tests need IsRect, IsAreaEmpty or GetBound to tell the two apart.
std::vector<int32_t> Runs(const Region& r) {
    if (!r.GetRuns())
        return {};
    return std::vector<int32_t>(r.GetRuns()->runs.begin(), r.GetRuns()->runs.end());
}

std::vector<Rect<int>> Rects(const Region& r) {
    auto list = r.GetRects();
    return std::vector<Rect<int>>(list.rects.begin(), list.rects.end());
}

// The squares share (5,5)-(10,10). Their edges cut the plane at y = 0, 5, 10 and 15, which gives
// the three bands seen in the expected arrays.
const Region kA(Rect<int>(0, 0, 10, 10));
const Region kB(Rect<int>(5, 5, 15, 15));

// The stored form's rules: no leading or trailing gap, no two equal
// neighbouring bands, increasing non-touching intervals, more than one
// rectangle.
void ExpectWellFormed(const Region& r) {
    const auto v = Runs(r);
    if (v.empty())
        return;
    // A single rectangle would take six values: top, bottom, left, right and two sentinels. It
    // must be stored plain, so a real array is longer than that.
    ASSERT_GE(v.size(), 7u);
    std::vector<std::vector<int32_t>> bands;
    size_t i = 1;
    // Here v[i] is either the bottom of the next band or the closing sentinel. Index 0 was skipped
    // because it holds the top of the first band.
    while (v[i] != S) {
        std::vector<int32_t> band;
        ++i;
        while (v[i] != S)
            band.push_back(v[i++]);
        ++i;
        for (size_t k = 0; k + 1 < band.size(); k += 2) {
            EXPECT_LT(band[k], band[k + 1]);
            // Strictly less, because intervals that touch, such as 0-5 and 5-9, have to be merged
            // into one.
            if (k + 2 < band.size()) {
                EXPECT_LT(band[k + 1], band[k + 2]);
            }
        }
        if (!bands.empty()) {
            EXPECT_NE(band, bands.back());
        }
        bands.push_back(band);
    }
    // The walk must stop on the last element; anything left over would be data behind the closing
    // sentinel.
    EXPECT_EQ(i, v.size() - 1);
    EXPECT_FALSE(bands.front().empty());
    EXPECT_FALSE(bands.back().empty());
}

}  // namespace

TEST(Region, UnionExampleRuns) {
    const Region u = Region::Combine(kA, kB, CombineMode::Union);
    // Reads as y 0-5 covering x 0-10, y 5-10 covering x 0-15, and y 10-15 covering x 5-15.
    EXPECT_EQ(Runs(u), (std::vector<int32_t>{0, 5, 0, 10, S, 10, 0, 15, S, 15, 5, 15, S, S}));
    EXPECT_EQ(u.GetBound(), Rect<int>(0, 0, 15, 15));
    auto list = u.GetRects();
    EXPECT_EQ(std::vector<Rect<int>>(list.rects.begin(), list.rects.end()),
              (std::vector<Rect<int>>{{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}));
    EXPECT_EQ(list.bound, Rect<int>(0, 0, 15, 15));

    Region moved = u;
    moved.Offset(3, -2);
    EXPECT_EQ(moved.GetBound(), Rect<int>(3, -2, 18, 13));
    EXPECT_EQ(Rects(moved), (std::vector<Rect<int>>{{3, -2, 13, 3}, {3, 3, 18, 8}, {8, 8, 18, 13}}));
    EXPECT_EQ(Runs(u)[0], 0);  // the shared original is untouched
    Region far = u;
    far.Offset(2147483647, -2147483647);  // saturates instead of overflowing
    // Saturating one short of the sentinel keeps a moved edge from being taken for an end mark.
    EXPECT_EQ(far.GetBound().right, S - 1);
    EXPECT_EQ(far.GetBound().top, -S + 1);
}

TEST(Region, ModesOfTheOverlappingPair) {
    struct Case {
        CombineMode::Enum mode;
        std::vector<int32_t> runs;  // empty: a plain rectangle
        Rect<int> bound;
    };
    // Difference keeps what lies in exactly one operand, Exclude is the first minus the second,
    // and Complement the second minus the first. In the middle band, y 5-10, Difference therefore
    // leaves 0-5 and 10-15, Exclude leaves 0-5 and Complement leaves 10-15.
    const Case cases[] = {
        {CombineMode::Intersect, {}, {5, 5, 10, 10}},
        {CombineMode::Difference,
         {0, 5, 0, 10, S, 10, 0, 5, 10, 15, S, 15, 5, 15, S, S},
         {0, 0, 15, 15}},
        {CombineMode::Exclude, {0, 5, 0, 10, S, 10, 0, 5, S, S}, {0, 0, 10, 10}},
        {CombineMode::Complement, {5, 10, 10, 15, S, 15, 5, 15, S, S}, {5, 5, 15, 15}},
    };
    for (const auto& c : cases) {
        const Region r = Region::Combine(kA, kB, c.mode);
        EXPECT_EQ(Runs(r), c.runs) << int(c.mode);
        EXPECT_EQ(r.GetBound(), c.bound) << int(c.mode);
        EXPECT_EQ(r.IsRect(), c.runs.empty());
        ExpectWellFormed(r);
    }
    EXPECT_EQ(Rects(Region::Combine(kA, kB, CombineMode::Difference)).size(), 4u);
}

TEST(Region, ShortcutsAndEmptyOperands) {
    // Both halves span x 0-10 and meet at y = 5, so their bands are equal neighbours and must
    // merge back into a plain rectangle.
    const Region stacked =
        Region::Combine(Region(Rect<int>(0, 0, 10, 5)), Region(Rect<int>(0, 5, 10, 10)), CombineMode::Union);
    EXPECT_TRUE(stacked.IsRect());
    EXPECT_EQ(stacked.GetBound(), Rect<int>(0, 0, 10, 10));

    const Region far(Rect<int>(20, 20, 30, 30));
    const Region l = Region::Combine(kA, kB, CombineMode::Exclude);
    EXPECT_EQ(Region::Combine(l, far, CombineMode::Complement).GetBound(), far.GetBound());
    EXPECT_EQ(Region::Combine(l, far, CombineMode::Exclude).GetRuns(), l.GetRuns());  // shared, not copied
    EXPECT_TRUE(Region::Combine(l, far, CombineMode::Intersect).IsAreaEmpty());

    const Region empty;
    EXPECT_TRUE(Region::Combine(empty, l, CombineMode::Intersect).IsAreaEmpty());
    EXPECT_EQ(Region::Combine(empty, l, CombineMode::Union).GetRuns(), l.GetRuns());
    EXPECT_EQ(Region::Combine(l, empty, CombineMode::Difference).GetRuns(), l.GetRuns());
    EXPECT_TRUE(Region::Combine(empty, l, CombineMode::Exclude).IsAreaEmpty());
    // A mode value outside the enumeration yields an empty region.
    EXPECT_TRUE(Region::Combine(kA, kB, CombineMode::Enum(9)).IsAreaEmpty());
    EXPECT_TRUE(Region(Rect<int>(5, 5, 5, 9)).IsAreaEmpty());
    EXPECT_TRUE(Region(Rect<int>(5, 5, 3, 9)).GetRects().rects.empty());
}

TEST(Region, QueriesAndConstruction) {
    // With a region as argument, Contains is true when some of the argument lies outside the
    // receiver, so a fully enclosed square gives false.
    EXPECT_FALSE(kA.Contains(Region(Rect<int>(2, 2, 5, 5))));  // inside: nothing sticks out
    EXPECT_TRUE(kA.Contains(kB));
    // The point query counts the right and bottom edges as inside, unlike the half-open way Paint
    // fills pixels.
    EXPECT_TRUE(kA.Contains(Point<int>(10, 10)));
    EXPECT_FALSE(kA.Contains(Point<int>(11, 10)));
    const Region l = Region::Combine(kA, kB, CombineMode::Exclude);
    EXPECT_TRUE(l.Contains(Point<int>(8, 8)));  // the notch, inside the bound
    EXPECT_TRUE(kA.HasIntersection(kB));
    // The query region lies wholly in the notch (5,5)-(10,10). The answer comes from the covered
    // area, not from the bound as in the point query above.
    EXPECT_FALSE(l.HasIntersection(Region(Rect<int>(6, 6, 9, 9))));

    RectList<int> list;
    list.rects.push_back({0, 0, 10, 10});
    list.rects.push_back({5, 5, 15, 15});
    list.bound = Rect<int>(100, 100, 100, 100);  // not used
    EXPECT_EQ(Runs(Region(list)), Runs(Region::Combine(kA, kB, CombineMode::Union)));

    // Run arrays: leading and trailing gaps go; a lone rectangle is stored
    // plain.
    const int32_t gapped[] = {0, 2, S, 5, 0, 10, S, 9, 1, 4, S, 12, S, S};
    const Region g(gapped, 14);
    // The empty bands 0-2 and 9-12 are dropped, so the array now starts at top 2 and its last band
    // ends at 9.
    EXPECT_EQ(Runs(g), (std::vector<int32_t>{2, 5, 0, 10, S, 9, 1, 4, S, S}));
    EXPECT_EQ(g.GetBound(), Rect<int>(0, 2, 10, 9));
    const int32_t single[] = {0, 3, S, 7, 1, 4, S, S};
    const Region s(single, 8);
    EXPECT_TRUE(s.IsRect());
    EXPECT_EQ(s.GetBound(), Rect<int>(1, 3, 4, 7));
    // Two values cannot hold even one band, and the result is an empty region.
    EXPECT_TRUE(Region(gapped, 2).IsAreaEmpty());
    int32_t rect[6];
    EXPECT_EQ(CreateRectRuns(Rect<int>(1, 2, 3, 4), rect), 6);
    Rect<int> bound;
    EXPECT_TRUE(ComputeRunsBound(rect, &bound));
    EXPECT_EQ(bound, Rect<int>(1, 2, 3, 4));
}

TEST(Region, RemoveRectListIntersections) {
    RectList<int> list;
    list.rects.push_back({0, 0, 10, 10});
    list.rects.push_back({5, 5, 15, 15});
    // The first square stays whole and the second loses the shared corner. Its remaining 75 units
    // come out as a 5 by 10 piece on the right and a 5 by 5 piece below. The bound is worked out
    // from the rectangles, since the input's was never set.
    const auto out = RemoveRectListIntersections(list);
    EXPECT_EQ(std::vector<Rect<int>>(out.rects.begin(), out.rects.end()),
              (std::vector<Rect<int>>{{0, 0, 10, 10}, {10, 5, 15, 15}, {5, 10, 10, 15}}));
    EXPECT_EQ(out.bound, Rect<int>(0, 0, 15, 15));
}

namespace {

// Counts how often each pixel is covered instead of just marking it, so overlapping rectangles
// show up as 2 or more. Parts outside the size by size canvas are clipped.
std::vector<uint8_t> Paint(const std::vector<Rect<int>>& rects, int size) {
    std::vector<uint8_t> px(size_t(size) * size, 0);
    for (const auto& r : rects)
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, size); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, size); ++x)
                ++px[size_t(y) * size + x];
    return px;
}

// The box array belongs to the pixman region, so the boxes are copied out before the region is
// changed or released.
std::vector<Rect<int>> PixmanRects(pixman_region32_t* r) {
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(r, &n);
    std::vector<Rect<int>> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2);
    return out;
}

}  // namespace

TEST(Region, AgreesWithPixmanOnCoveredPixels) {
    constexpr int kSize = 48;
    std::mt19937 rng(1912);
    // Coordinates run from -4 to 52 on a 48-pixel canvas, so some rectangles stick out past its
    // edges. Equal coordinates can occur too, giving empty rectangles.
    std::uniform_int_distribution<int> c(-4, kSize + 4), n(1, 6);
    for (int iter = 0; iter < 400; ++iter) {
        Region a, b;
        pixman_region32_t pa, pb;
        pixman_region32_init(&pa);
        pixman_region32_init(&pb);
        RectList<int> listA;
        for (int side = 0; side < 2; ++side)
            for (int k = n(rng); k > 0; --k) {
                int x0 = c(rng), x1 = c(rng), y0 = c(rng), y1 = c(rng);
                // Sorting the corners matters for pixman, which takes the width and height as
                // unsigned numbers.
                if (x0 > x1)
                    std::swap(x0, x1);
                if (y0 > y1)
                    std::swap(y0, y1);
                Region& target = side ? b : a;
                target = Region::Combine(target, Region(Rect<int>(x0, y0, x1, y1)), CombineMode::Union);
                if (!side)
                    listA.rects.push_back({x0, y0, x1, y1});
                pixman_region32_union_rect(side ? &pb : &pa, side ? &pb : &pa, x0, y0, x1 - x0, y1 - y0);
            }
        // Building a region from the whole list at once must cover the same pixels as adding the
        // rectangles one by one.
        EXPECT_EQ(Paint(Rects(Region(listA)), kSize), Paint(Rects(a), kSize));
        const auto rid = RemoveRectListIntersections(listA);
        const auto disjoint = Paint(std::vector<Rect<int>>(rid.rects.begin(), rid.rects.end()), kSize);
        for (uint8_t v : disjoint)
            ASSERT_LE(v, 1);
        EXPECT_EQ(disjoint, Paint(PixmanRects(&pa), kSize));

        pixman_region32_t inter, uni, aminusb, bminusa, sym;
        for (auto* r : {&inter, &uni, &aminusb, &bminusa, &sym})
            pixman_region32_init(r);
        pixman_region32_intersect(&inter, &pa, &pb);
        pixman_region32_union(&uni, &pa, &pb);
        pixman_region32_subtract(&aminusb, &pa, &pb);
        pixman_region32_subtract(&bminusa, &pb, &pa);
        // Needs the union and the intersection from above, as pixman's own calls here offer no
        // exactly-one operation.
        pixman_region32_subtract(&sym, &uni, &inter);
        const std::pair<CombineMode::Enum, pixman_region32_t*> modes[] = {
            {CombineMode::Intersect, &inter},
            {CombineMode::Union, &uni},
            {CombineMode::Difference, &sym},  // inside exactly one
            {CombineMode::Exclude, &aminusb},
            {CombineMode::Complement, &bminusa},
        };
        for (auto [mode, ref] : modes) {
            const Region r = Region::Combine(a, b, mode);
            ExpectWellFormed(r);
            EXPECT_EQ(Paint(Rects(r), kSize), Paint(PixmanRects(ref), kSize)) << "iteration " << iter << " mode "
                                                                              << int(mode);
            // Paint only sees the canvas; the emptiness check also takes in area that lies outside
            // it.
            EXPECT_EQ(r.IsAreaEmpty(), !pixman_region32_not_empty(ref));
        }
        EXPECT_EQ(a.HasIntersection(b), bool(pixman_region32_not_empty(&inter)));
        // True exactly when b minus a is not empty, in line with the reversed sense pinned down in
        // the query test.
        EXPECT_EQ(a.Contains(b), bool(pixman_region32_not_empty(&bminusa)));
        for (auto* r : {&inter, &uni, &aminusb, &bminusa, &sym, &pa, &pb})
            pixman_region32_fini(r);
    }
}
