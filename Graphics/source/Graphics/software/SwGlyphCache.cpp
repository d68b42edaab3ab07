#include <Graphics/Rasterizer.h>
#include <Graphics/SwGlyphCache.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <list>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace Graphics {

namespace {

// What an entry costs beyond its mask and outline: the list and map nodes.
constexpr size_t kEntryOverhead = 128;
constexpr uint64_t kHashPrime = 0x100000001b3ull;
// Full coverage: 64, on the glyph grid as on the standard one.
constexpr uint8_t kFullCoverage = 64;

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

struct Key {
    uint64_t outline;
    uint32_t a, b, c, d;
    uint32_t phaseX, phaseY;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    size_t operator()(const Key& k) const {
        uint64_t h = k.outline;
        for (const uint32_t w : {k.a, k.b, k.c, k.d, k.phaseX, k.phaseY}) {
            h ^= w;
            h *= kHashPrime;
        }
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

class MaskSink : public RasterizationSink {
public:
    explicit MaskSink(GlyphMask& mask) : mask(mask) {}

    void AddCoverage(int y, const std::shared_ptr<CoverageBuffer>& coverage) override {
        if (y < 0 || y >= mask.height || !coverage)
            return;
        // Straight from the row's cells, without making them into runs first.
        coverage->MaxInto(mask.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(mask.width), mask.width,
                          kFullCoverage);
    }
    void AddRectangle(int left, int top, int right, int bottom) override {
        for (int y = std::max(top, 0); y < std::min(bottom, mask.height); ++y) {
            uint8_t* row = mask.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(mask.width);
            std::fill(row + std::max(left, 0), row + std::max(std::min(right, mask.width), std::max(left, 0)),
                      kFullCoverage);
        }
    }
    bool CanAcceptTrapezoids() const override { return false; }
    void AddTrapezoid(float, float, float, float, float, float, float, float) override {}

private:
    GlyphMask& mask;
};

void FindInk(GlyphMask& mask) {
    int32_t left = mask.width, right = 0, top = mask.height, bottom = 0;
    for (int32_t y = 0; y < mask.height; ++y) {
        const uint8_t* row = mask.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(mask.width);
        int32_t first = 0;
        while (first < mask.width && row[first] == 0)
            ++first;
        if (first == mask.width)
            continue;
        int32_t last = mask.width;
        while (row[last - 1] == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (right <= left)
        left = right = top = bottom = 0;
    mask.inkLeft = left;
    mask.inkRight = right;
    mask.inkTop = top;
    mask.inkBottom = bottom;
}

}  // namespace

// A hit takes its shard's lock shared, so that threads drawing the same
// letters never wait for one another; it only marks its entry as used. The
// order of the list is that of insertion, and eviction gives a used entry a
// second round at the front instead of dropping it (the clock approximation
// of least recently used): a glyph drawn again and again stays.
struct SwGlyphCache::Shard {
    struct Entry {
        Entry(const Key& key, std::shared_ptr<const Geometry::ContentKey> outline,
              std::shared_ptr<const GlyphMask> mask, size_t bytes)
            : key(key), outline(std::move(outline)), mask(std::move(mask)), bytes(bytes) {}
        Key key;
        // The outline's words, shared with the geometry they came from: the
        // same geometry drawn again is recognised by pointer.
        std::shared_ptr<const Geometry::ContentKey> outline;
        std::shared_ptr<const GlyphMask> mask;
        size_t bytes;
        std::atomic<bool> used{false};
    };
    std::shared_mutex mutex;
    std::list<Entry> lru;  // newest first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index;
    size_t bytes = 0;
    // Counted per shard: one counter for the process would be written by
    // every thread at every glyph.
    std::atomic<uint64_t> hits{0}, misses{0};

    // Entries evicted move to dropped, for the caller to free once the lock
    // is let go.
    void EvictTo(size_t limit, std::list<Entry>& dropped) {
        while (bytes > limit && !lru.empty()) {
            Entry& last = lru.back();
            if (limit > 0 && last.used.load(std::memory_order_relaxed)) {
                last.used.store(false, std::memory_order_relaxed);
                lru.splice(lru.begin(), lru, std::prev(lru.end()));
                continue;
            }
            bytes -= last.bytes;
            index.erase(last.key);
            dropped.splice(dropped.end(), lru, std::prev(lru.end()));
        }
    }
};

// Never destroyed: a renderer thread may still draw while a program that is
// ending runs its static destructors.
SwGlyphCache& SwGlyphCache::Instance() {
    static SwGlyphCache* cache = new SwGlyphCache();
    return *cache;
}

SwGlyphCache::SwGlyphCache() : shards(new Shard[kShards]) {}

SwGlyphCache::~SwGlyphCache() = default;

void SwGlyphCache::SetBudget(size_t bytes) {
    budget.store(bytes, std::memory_order_relaxed);
    const size_t limit = bytes / kShards;
    for (size_t i = 0; i < kShards; ++i) {
        std::list<Shard::Entry> dropped;
        std::unique_lock<std::shared_mutex> lock(shards[i].mutex);
        shards[i].EvictTo(limit, dropped);
    }
}

void SwGlyphCache::Purge() {
    for (size_t i = 0; i < kShards; ++i) {
        std::list<Shard::Entry> dropped;
        std::unique_lock<std::shared_mutex> lock(shards[i].mutex);
        shards[i].EvictTo(0, dropped);
    }
}

SwGlyphCache::Stats SwGlyphCache::GetStats() const {
    Stats stats;
    for (size_t i = 0; i < kShards; ++i) {
        stats.hits += shards[i].hits.load(std::memory_order_relaxed);
        stats.misses += shards[i].misses.load(std::memory_order_relaxed);
        std::shared_lock<std::shared_mutex> lock(shards[i].mutex);
        stats.bytes += shards[i].bytes;
        stats.entries += shards[i].lru.size();
    }
    return stats;
}

void SwGlyphCache::ResetCounters() {
    for (size_t i = 0; i < kShards; ++i) {
        shards[i].hits.store(0, std::memory_order_relaxed);
        shards[i].misses.store(0, std::memory_order_relaxed);
    }
}

std::shared_ptr<GlyphMask> SwGlyphCache::Rasterize(const Geometry& outline, const Matrix& m) {
    const Rect<float> b = outline.GetBound(m);
    if (!(std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom)))
        return nullptr;
    auto mask = std::make_shared<GlyphMask>();
    // A pixel of margin on each side, so that every coordinate the
    // rasteriser sees is positive, as it is on the page.
    const float left = std::floor(b.left) - 1.0f, top = std::floor(b.top) - 1.0f;
    const float width = std::ceil(b.right) + 1.0f - left, height = std::ceil(b.bottom) + 1.0f - top;
    if (!(width * height <= static_cast<float>(kMaxGlyphPixels)))
        return nullptr;
    mask->left = static_cast<int32_t>(left);
    mask->top = static_cast<int32_t>(top);
    mask->width = static_cast<int32_t>(width);
    mask->height = static_cast<int32_t>(height);
    mask->coverage.assign(static_cast<size_t>(mask->width) * static_cast<size_t>(mask->height), 0);
    if (outline.IsEmpty())
        return mask;
    // The geometry is shared with the caller only for the call: a copy
    // would cost what the cache saves.
    const std::shared_ptr<Geometry> view(std::shared_ptr<Geometry>(), const_cast<Geometry*>(&outline));
    const Matrix local = m.Then(Matrix::Translation(-left, -top));
    // The grid of the outline path, so that a mask draws the pixels the
    // outline would.
    RasterizeGeometry(view, local, Rect<float>(0.0f, 0.0f, width, height), false, std::make_shared<MaskSink>(*mask),
                      kGlyphGridShift);
    FindInk(*mask);
    return mask;
}

std::shared_ptr<const GlyphMask> SwGlyphCache::Get(const Geometry& outline, const Matrix& m) {
    const size_t limit = GetBudget() / kShards;
    if (limit == 0)
        return Rasterize(outline, m);
    const std::shared_ptr<const Geometry::ContentKey> content = outline.GetContentKey();
    const Key key{content->hash,
                  Bits(m.m11),
                  Bits(m.m12),
                  Bits(m.m21),
                  Bits(m.m22),
                  static_cast<uint32_t>(std::lround(m.dx * kPhases)),
                  static_cast<uint32_t>(std::lround(m.dy * kPhases))};
    Shard& shard = shards[KeyHash()(key) % kShards];
    {
        std::shared_lock<std::shared_mutex> lock(shard.mutex);
        const auto found = shard.index.find(key);
        if (found != shard.index.end() &&
            (found->second->outline == content || found->second->outline->words == content->words)) {
            Shard::Entry& entry = *found->second;
            // Written only when it changes: a line every thread reads stays
            // unshared.
            if (!entry.used.load(std::memory_order_relaxed))
                entry.used.store(true, std::memory_order_relaxed);
            shard.hits.fetch_add(1, std::memory_order_relaxed);
            return entry.mask;
        }
    }
    shard.misses.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<const GlyphMask> mask = Rasterize(outline, m);
    if (!mask)
        return nullptr;
    const size_t bytes = mask->coverage.size() + content->words.size() * sizeof(uint32_t) + kEntryOverhead;
    if (bytes > limit)
        return mask;
    // The entry's nodes are made before the shard's lock is taken, and what
    // leaves the shard is freed after it is let go: lookups of the shard wait
    // for the links only, never for the allocator.
    std::list<Shard::Entry> made;
    made.emplace_front(key, content, mask, bytes);
    decltype(shard.index) one;
    auto node = one.extract(one.emplace(key, made.begin()).first);
    std::list<Shard::Entry> dropped;
    {
        std::unique_lock<std::shared_mutex> lock(shard.mutex);
        const auto found = shard.index.find(key);
        if (found != shard.index.end()) {
            // Another thread was first, or a different outline shares the
            // hash: the newer one takes the place.
            shard.bytes -= found->second->bytes;
            dropped.splice(dropped.end(), shard.lru, found->second);
            shard.index.erase(found);
        }
        shard.lru.splice(shard.lru.begin(), made);
        shard.index.insert(std::move(node));
        shard.bytes += bytes;
        shard.EvictTo(limit, dropped);
    }
    return mask;
}

}  // namespace Graphics
