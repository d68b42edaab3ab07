#pragma once

#include <Graphics/Export.h>
#include <Graphics/Geometry.h>
#include <Graphics/Types.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Graphics {

// The coverage bytes of a glyph's ink, held in the same block as the mask
// that names them: a book keeps thousands of masks, and each block of its
// own would cost an allocation and its rounding beside them.
class GlyphCoverage {
public:
    GlyphCoverage() = default;
    GlyphCoverage(const uint8_t* bytes, size_t count) : bytes(bytes), count(count) {}
    const uint8_t* data() const { return bytes; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    uint8_t operator[](size_t i) const { return bytes[i]; }
    const uint8_t* begin() const { return bytes; }
    const uint8_t* end() const { return bytes + count; }
    friend bool operator==(const GlyphCoverage& a, const GlyphCoverage& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    const uint8_t* bytes = nullptr;
    size_t count = 0;
};

// The coverage of one glyph drawn at one size, transform and quarter-pixel
// phase: 0 to 64 per pixel (the rasteriser's glyph grid scaled to 64), in a box whose
// corner is an offset in whole pixels from the glyph's pixel origin. Made
// only by SwGlyphCache, in one block with its coverage: a copy would name
// bytes it does not hold.
struct GlyphMask {
    GlyphMask() = default;
    GlyphMask(const GlyphMask&) = delete;
    GlyphMask& operator=(const GlyphMask&) = delete;

    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    // The rows and columns of the box that hold any coverage, from its
    // corner: [inkLeft, inkRight) x [inkTop, inkBottom), empty for a glyph
    // that covers nothing. Outside it every value is 0.
    int32_t inkLeft = 0;
    int32_t inkTop = 0;
    int32_t inkRight = 0;
    int32_t inkBottom = 0;
    // The ink's coverage alone, row after row of InkWidth() values: the
    // box's margins and empty rows and columns hold nothing.
    GlyphCoverage coverage;
    int32_t InkWidth() const { return inkRight - inkLeft; }
    // The coverage from pixel (x, y) of the box on along its row; the pixel
    // must lie in the ink.
    const uint8_t* InkAt(int64_t x, int64_t y) const {
        return coverage.data() + (y - inkTop) * InkWidth() + (x - inkLeft);
    }
};

// Glyph masks shared by every thread of the process. A glyph is known by its
// outline's content (so two faces never share a mask by accident: a hit is
// checked against the whole keyed digest of the stored outline, whose words
// are not kept), its device matrix without the
// translation, and the quarter-pixel phase of its origin. Memory is bounded
// by a budget; masks not used since they last came round go first (close to
// least recently used). Each shard has its own lock; rasterising happens
// outside every lock. Each thread keeps the masks it drew last in a small
// front table of its own, which answers most lookups without touching a
// shard: a shard's lock, even taken shared, is a line every drawing thread
// writes. A lookup that finds its shard's lock held past a short spin (its
// holder preempted) rasterises the glyph itself instead of sleeping until
// the holder has run again.
class GRAPHICS_API SwGlyphCache {
public:
    static constexpr size_t kDefaultBudget = size_t(64) << 20;
    // Masks with more pixels than this are not worth keeping: such glyphs
    // take the outline path.
    static constexpr int32_t kMaxGlyphPixels = 256 * 256;
    static constexpr int32_t kPhases = 4;

    struct Stats {
        uint64_t hits = 0;
        uint64_t misses = 0;
        size_t bytes = 0;
        size_t entries = 0;
    };

    static SwGlyphCache& Instance();

    SwGlyphCache();
    ~SwGlyphCache();
    SwGlyphCache(const SwGlyphCache&) = delete;
    SwGlyphCache& operator=(const SwGlyphCache&) = delete;

    // 0 turns the cache off (every glyph takes the outline path); a lower
    // budget evicts at once.
    void SetBudget(size_t bytes);
    size_t GetBudget() const { return settings.budget.load(std::memory_order_relaxed); }
    bool Enabled() const { return GetBudget() > 0; }
    void Purge();
    // A page starts drawing. Masks that none of the last kPagesKept pages
    // begun drew from go within the next kAgingRound + kMarkSlack pages (a
    // mask's mark of its last page moves only once it lags by kMarkSlack,
    // so that threads seldom write the lines they all read; each page looks
    // over a share of the cache, so that drawing threads seldom find a part
    // of it held): the cache holds what the document's recent pages use,
    // within the budget. A book of few letters keeps a few of them; a book
    // whose pages each bring new ones (CJK text) does not keep every letter
    // it ever drew. Without calls the budget alone bounds it.
    void PageBegun();
    static constexpr uint32_t kPagesKept = 16;
    static constexpr uint32_t kAgingRound = 16;
    static constexpr uint32_t kMarkSlack = 8;
    Stats GetStats() const;
    // Between drawings: a lookup counted on another thread while the
    // counters are reset may keep the count it had.
    void ResetCounters();

    // The mask of `outline` under `m` (whose translation must be the phase:
    // multiples of 1/kPhases in [0, 1)), from the cache or rasterised now.
    // Null when the glyph is too large for a mask.
    std::shared_ptr<const GlyphMask> Get(const Geometry& outline, const Matrix& m);
    // Get for a thread inside a HeldRun: a mask its own front table holds
    // comes without a count of its own, valid until the run ends; any other
    // is held by `keep` as well.
    const GlyphMask* GetHeld(const Geometry& outline, const Matrix& m, std::shared_ptr<const GlyphMask>& keep);
    // While one lives, the masks GetHeld hands this thread stay alive: the
    // thread's front table keeps those its slots let go of until it ends.
    class GRAPHICS_API HeldRun {
    public:
        HeldRun();
        ~HeldRun();
        HeldRun(const HeldRun&) = delete;
        HeldRun& operator=(const HeldRun&) = delete;

    private:
        bool was;
    };

    // The same mask, never stored: what a glyph costs without the cache.
    static std::shared_ptr<GlyphMask> Rasterize(const Geometry& outline, const Matrix& m);

    // Masks of more coverage bytes than this stay out of the threads' front
    // tables, which bounds what a table can hold on to after its masks left
    // the cache.
    static constexpr size_t kFrontMaxBytes = 4096;
    // A thread's front table lets go of a mask it has not drawn from during
    // this many pages begun, within kAgingRound pages more: the masks the
    // cache let go of are not kept by a table that no longer draws them.
    static constexpr uint32_t kFrontPagesIdle = 4 * kPagesKept;

private:
    struct Shard;
    static constexpr size_t kShards = 16;
    static constexpr size_t kCounterStripes = 32;
    // The counters of the lookups, spread over stripes of their own lines
    // (each thread counts in one) so that counting writes no shared line.
    struct alignas(64) Counters {
        std::atomic<uint64_t> hits{0};
        std::atomic<uint64_t> misses{0};
    };
    Counters& CountersOfThisThread();
    // Get and GetHeld: with counted, a mask of the front table comes with a
    // count of its own in keep as every other does.
    const GlyphMask* Look(const Geometry& outline, const Matrix& m, std::shared_ptr<const GlyphMask>& keep,
                          bool counted);

    // Read at every lookup and written only by SetBudget and Purge: a line
    // of their own. Every SetBudget and Purge starts a new epoch, and a
    // front table of an older epoch is emptied before it answers.
    struct alignas(64) Settings {
        std::atomic<size_t> budget{kDefaultBudget};
        std::atomic<uint64_t> epoch{1};
        // Pages begun; each mask keeps the number of the last it was drawn on.
        std::atomic<uint32_t> page{0};
    };
    Settings settings;
    // Names this cache in the threads' front tables: an address may be
    // reused by a cache made later, a serial never is.
    const uint64_t serial;
    std::unique_ptr<Shard[]> shards;
    std::unique_ptr<Counters[]> counters;
};

}  // namespace Graphics
