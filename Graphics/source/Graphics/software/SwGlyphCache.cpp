#include <Graphics/Rasterizer.h>
#include <Graphics/SwGlyphCache.h>

#include <algorithm>
#include <climits>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Graphics {

namespace {

// What an entry costs beyond its coverage: its record (the outline's digest
// among it) and its slot in the shard's index.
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

// The whole box of a glyph being drawn, before its ink is cut out of it.
struct MaskBox {
    std::vector<uint8_t>& pixels;
    int32_t width;
    int32_t height;
    uint8_t* Row(int32_t y) const { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
};

class MaskSink : public RasterizationSink {
public:
    explicit MaskSink(const MaskBox& box) : box(box) {}

    void AddCoverage(int y, const std::shared_ptr<CoverageBuffer>& coverage) override {
        if (y < 0 || y >= box.height || !coverage)
            return;
        // Straight from the row's cells, without making them into runs
        // first; the rasteriser empties the row after this anyway.
        coverage->DrainInto(box.Row(y), box.width, kFullCoverage);
    }
    uint8_t* CoverageRow(int y, int32_t& width) override {
        if (y < 0 || y >= box.height)
            return nullptr;
        width = box.width;
        return box.Row(y);
    }
    void AddRectangle(int left, int top, int right, int bottom) override {
        for (int y = std::max(top, 0); y < std::min(bottom, box.height); ++y) {
            uint8_t* row = box.Row(y);
            std::fill(row + std::max(left, 0), row + std::max(std::min(right, box.width), std::max(left, 0)),
                      kFullCoverage);
        }
    }
    bool CanAcceptTrapezoids() const override { return false; }
    void AddTrapezoid(float, float, float, float, float, float, float, float) override {}

private:
    const MaskBox& box;
};

// A row's first pixel with coverage (width for none), and one past its last
// (for a row that has one), passing over eight empty pixels at a time: most
// of a glyph's rows are empty at both ends, and some all through.
constexpr int32_t kWordPixels = int32_t(sizeof(uint64_t));
int32_t FirstInked(const uint8_t* row, int32_t width) {
    int32_t x = 0;
    for (uint64_t word; x + kWordPixels <= width; x += kWordPixels) {
        std::memcpy(&word, row + x, sizeof(word));
        if (word != 0)
            break;
    }
    while (x < width && row[x] == 0)
        ++x;
    return x;
}

int32_t PastLastInked(const uint8_t* row, int32_t width) {
    int32_t x = width;
    for (uint64_t word; x >= kWordPixels; x -= kWordPixels) {
        std::memcpy(&word, row + x - kWordPixels, sizeof(word));
        if (word != 0)
            break;
    }
    while (row[x - 1] == 0)
        --x;
    return x;
}

void FindInk(const MaskBox& box, GlyphMask& mask) {
    int32_t left = box.width, right = 0, top = box.height, bottom = 0;
    for (int32_t y = 0; y < box.height; ++y) {
        const uint8_t* row = box.Row(y);
        const int32_t first = FirstInked(row, box.width);
        if (first == box.width)
            continue;
        const int32_t last = PastLastInked(row, box.width);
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

// The ink of the box, row after row, into the mask's own bytes.
void CopyInk(const MaskBox& box, const GlyphMask& mask, uint8_t* to) {
    const size_t width = static_cast<size_t>(mask.InkWidth());
    for (int32_t y = mask.inkTop; y < mask.inkBottom; ++y, to += width)
        std::memcpy(to, box.Row(y) + mask.inkLeft, width);
}

size_t InkBytes(const GlyphMask& mask) {
    return static_cast<size_t>(mask.InkWidth()) * static_cast<size_t>(mask.inkBottom - mask.inkTop);
}

// Makes a T with `tail` bytes after it in the same block as its count, and
// says where they start: a mask and its coverage take one allocation.
struct TailRequest {
    size_t tail;
    uint8_t* at;
};

template <class T>
struct TailAllocator {
    using value_type = T;
    using Request = TailRequest;
    Request* request;

    explicit TailAllocator(Request* request) : request(request) {}
    template <class U>
    TailAllocator(const TailAllocator<U>& other) : request(other.request) {}
    T* allocate(size_t n) {
        uint8_t* block = static_cast<uint8_t*>(::operator new(n * sizeof(T) + request->tail));
        request->at = block + n * sizeof(T);
        return reinterpret_cast<T*>(block);
    }
    // The size is not asked again: the request is gone by then.
    void deallocate(T* p, size_t) { ::operator delete(p); }
    template <class U>
    bool operator==(const TailAllocator<U>& other) const {
        return request == other.request;
    }
};

// A T made with the glyph's ink after it, its mask (at mask_of(T)) filled
// from the box.
template <class T, class MaskOfT>
std::shared_ptr<T> MakeWithInk(const MaskBox& box, const GlyphMask& shape, MaskOfT maskOf) {
    TailRequest request{InkBytes(shape), nullptr};
    std::shared_ptr<T> made = std::allocate_shared<T>(TailAllocator<T>(&request));
    GlyphMask& mask = maskOf(*made);
    mask.left = shape.left;
    mask.top = shape.top;
    mask.width = shape.width;
    mask.height = shape.height;
    mask.inkLeft = shape.inkLeft;
    mask.inkTop = shape.inkTop;
    mask.inkRight = shape.inkRight;
    mask.inkBottom = shape.inkBottom;
    if (request.tail > 0) {
        CopyInk(box, mask, request.at);
        mask.coverage = GlyphCoverage(request.at, request.tail);
    }
    return made;
}

// Eight threads drawing the same letters moved the mark of every mask they
// drew at each page any of them began, and every other thread then read the
// mask's line back from the writer's cache: the largest cost eight threads
// added to the lookups. A mark now lags by up to kMarkSlack - 1 pages, and
// aging allows for it.
constexpr uint32_t kMarkSlack = SwGlyphCache::kMarkSlack;
// A lag past this (half the count's range) is a mark ahead of the page given.
constexpr uint32_t kMarkAheadLimit = UINT32_MAX / 2;

// A mask as the cache keeps it, with the mark of its use since eviction last
// came round: the front tables share it, so that their hits mark it too.
struct StoredMask {
    GlyphMask mask;
    std::atomic<bool> used{false};
    // A page begun at most kMarkSlack - 1 pages before the one it was drawn
    // from last.
    std::atomic<uint32_t> page{0};

    void MarkUsed(uint32_t now) {
        // Written only when they would change: a line every thread reads
        // stays unshared.
        if (!used.load(std::memory_order_relaxed))
            used.store(true, std::memory_order_relaxed);
        // By difference, so that the count may wrap; a mark another thread
        // moved past the page this lookup began on is not moved back.
        const uint32_t lag = now - page.load(std::memory_order_relaxed);
        if (lag >= kMarkSlack && lag <= kMarkAheadLimit)
            page.store(now, std::memory_order_relaxed);
    }

    // Set before the mask is handed to any table and never changed: the
    // shards and the threads' tables read them to know the mask.
    Key key{};
    // The second half of the outline's digest (the key holds the first).
    // Copied, not shared with the geometry: a glyph whose geometry went
    // would otherwise keep its digest's block for as long as its mask, and
    // most masks of a book outlive the outline they were drawn from.
    uint64_t check = 0;
    // The shard's, read and written under its lock: the entry is the mask's
    // own block, so that keeping a mask takes no list or map node of its own.
    // The shard's count of the entry, held while it is in the shard's list.
    std::shared_ptr<StoredMask> self;
    StoredMask* newer = nullptr;
    StoredMask* older = nullptr;
};

std::shared_ptr<const GlyphMask> MaskOf(const std::shared_ptr<StoredMask>& stored) {
    return std::shared_ptr<const GlyphMask>(stored, &stored->mask);
}

// The masks one thread looked up last, in sets of two by key: a glyph put
// in a set takes its first slot, and the one there moves to the second, so
// two glyphs of one set drawn in turn both stay. Slots hold their masks, so
// nothing a slot names is ever freed under it; the table
// answers for one cache and one of its epochs at a time. It holds at most
// kFrontBytes of coverage: a table that would hold more starts afresh.
// A slot this thread has not drawn from during the last kFrontPagesIdle
// pages goes, a share of the table looked over at each page: its mask has
// most likely left the cache, and the table alone would keep it for as long
// as no other glyph came to its set. Four times the pages the cache keeps:
// letters that come back after that long are still many in a long book
// (tens of pages apart in a manual's examples), and drawing each again
// costs more than the lookups of a page.
constexpr size_t kFrontSets = 2048;
constexpr size_t kFrontWays = 2;
constexpr size_t kFrontBytes = size_t(1) << 21;
constexpr size_t kFrontSlots = kFrontSets * kFrontWays;
constexpr size_t kSweepShares = SwGlyphCache::kAgingRound;
constexpr size_t kSweepSlots = kFrontSlots / kSweepShares;
static_assert(kFrontSlots % kSweepShares == 0, "every slot is looked over once a round");

struct FrontTable {
    struct Slot {
        // Part of the key's hash, so that a slot of another glyph is passed
        // over without reading its mask, which holds the whole key.
        uint32_t tag = 0;
        // The pages begun when this thread last drew from the slot.
        uint32_t page = 0;
        std::shared_ptr<StoredMask> stored;
        // The same mask under a count of this thread's own, which its hits
        // hand out: a copy of `stored` writes the count every thread drawing
        // that letter writes, and the line the mask's use mark shares. Made
        // by the first hit that hands out a count: hits inside a held run
        // need none, and most glyphs are drawn inside one.
        std::shared_ptr<const GlyphMask> mine;
    };
    static uint32_t TagOf(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }
    uint64_t cache = 0;
    uint64_t epoch = 0;
    size_t bytes = 0;
    Slot slots[kFrontSlots];
    // The pages begun when a share was last looked over, and the next share.
    uint32_t sweptAt = 0;
    size_t nextShare = 0;
    // Inside a held run the masks its hits handed out without a count stay
    // alive, though their slots go: what a slot lets go of waits here until
    // the run ends.
    bool holding = false;
    std::vector<std::shared_ptr<const GlyphMask>> retired;

    void Retire(Slot& slot) {
        if (!holding || !slot.stored)
            return;
        if (slot.mine)
            retired.push_back(std::move(slot.mine));
        else
            retired.push_back(MaskOf(slot.stored));
    }
    void Empty(Slot& slot) {
        if (slot.stored)
            bytes -= slot.stored->mask.coverage.size();
        Retire(slot);
        slot.stored.reset();
        slot.mine.reset();
    }
    void Sweep(uint32_t now) {
        sweptAt = now;
        Slot* const share = slots + nextShare * kSweepSlots;
        for (Slot* slot = share; slot != share + kSweepSlots; ++slot) {
            // By difference, so that the count may wrap.
            const uint32_t idle = now - slot->page;
            if (slot->stored && idle >= SwGlyphCache::kFrontPagesIdle && idle <= kMarkAheadLimit)
                Empty(*slot);
        }
        nextShare = (nextShare + 1) % kSweepShares;
    }
    void Reset(uint64_t forCache, uint64_t atEpoch) {
        for (Slot& slot : slots)
            Empty(slot);
        cache = forCache;
        epoch = atEpoch;
        bytes = 0;
    }
    // stored holds the key.
    void Put(Slot* set, size_t hash, const std::shared_ptr<StoredMask>& stored, uint32_t page) {
        const size_t size = stored->mask.coverage.size();
        if (size > SwGlyphCache::kFrontMaxBytes)
            return;
        Empty(set[kFrontWays - 1]);
        if (bytes + size > kFrontBytes) {
            Reset(cache, epoch);
        } else {
            for (size_t way = kFrontWays - 1; way > 0; --way)
                set[way] = std::move(set[way - 1]);
        }
        set[0].tag = TagOf(hash);
        set[0].page = page;
        set[0].stored = stored;
        set[0].mine.reset();
        bytes += size;
    }
    Slot* SetOf(size_t hash) { return slots + ((hash >> 4) % kFrontSets) * kFrontWays; }
};

// What a thread's lookups keep: its front table and the stripe of the
// counters it counts in (threads take stripes in turn as they first look a
// glyph up). One thread_local for both: in a shared library each is found
// through a call, and a lookup is made for every glyph drawn.
struct ThreadLookups {
    std::unique_ptr<FrontTable> front;
    size_t stripe;
    // The stripe is this thread's alone: it counts without a locked
    // instruction, a glyph's lookup being counted every time.
    bool sole;
};

std::atomic<uint64_t> g_nextStripe{0};

// The first threads take a stripe each; the last stripe is shared by every
// thread after them, which count in it with locked instructions.
ThreadLookups MakeLookups(size_t stripes) {
    const uint64_t n = g_nextStripe.fetch_add(1, std::memory_order_relaxed);
    const bool sole = n + 1 < stripes;
    return ThreadLookups{std::make_unique<FrontTable>(), sole ? static_cast<size_t>(n) : stripes - 1, sole};
}

[[gnu::noinline]] ThreadLookups& FirstLookupsOfThisThread(size_t stripes, ThreadLookups*& mine) {
    thread_local ThreadLookups lookups = MakeLookups(stripes);
    mine = &lookups;
    return lookups;
}

// Found through a plain pointer once made: the lookups themselves, made on
// first use and freed when the thread ends, take a guard's check and more
// than one search of the thread's storage at every access, and a glyph's
// lookup makes a few.
ThreadLookups& LookupsOfThisThread(size_t stripes) {
    thread_local ThreadLookups* mine = nullptr;
    if (mine)
        return *mine;
    return FirstLookupsOfThisThread(stripes, mine);
}

// One more in a counter of the thread's stripe. Only the stripe's one
// writer counts by load and store; readers load it whole all the same.
void CountOne(std::atomic<uint64_t>& counter, bool sole) {
    if (sole)
        counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    else
        counter.fetch_add(1, std::memory_order_relaxed);
}

// std::lround of a phase's quarters, without the call for the values a
// phase has: for a float below 2^30 in size, adding a half in double is
// exact and truncation then rounds halves away from zero as lround does.
uint32_t RoundedQuarters(float quarters) {
    constexpr float kExactBelow = 1073741824.0f;  // 2^30
    if (!(std::fabs(quarters) < kExactBelow))
        return static_cast<uint32_t>(std::lround(quarters));
    const double v = quarters;
    return static_cast<uint32_t>(static_cast<long>(v < 0.0 ? v - 0.5 : v + 0.5));
}

// Keys that match hold the digest's first half: the mask is the outline's
// when the second half matches too, whichever geometry it came from.
bool SameOutline(const StoredMask& stored, const Geometry::ContentKey& content) {
    return stored.check == content.check;
}

// Draws the outline under m into box.pixels (the thread's, reused from glyph
// to glyph) and gives shape its box and ink; false when the glyph is too
// large for a mask or its bounds are not finite.
bool DrawBox(const Geometry& outline, const Matrix& m, MaskBox& box, GlyphMask& shape);

// The box glyphs are drawn into before their ink is kept: at most
// kMaxGlyphPixels bytes a thread.
std::vector<uint8_t>& BoxPixelsOfThisThread() {
    thread_local std::vector<uint8_t> pixels;
    return pixels;
}

std::atomic<uint64_t> g_nextSerial{1};

// A shard's lock, held for a few links of a list and a map at a time. A
// thread that finds it taken spins a little, which is all most waits take,
// and then sleeps on the lock's word in the kernel until the holder lets go:
// yielding instead would hand the core to any other runnable thread on a
// busy machine and come back only a time slice later. A waiting writer keeps
// new readers out, so that a stream of readers never starves it. The word has
// a cache line of its own: readers write it, and the shards beside it and
// the shard's own table stay unshared.
//
// Lookups never sleep on it: their Try calls spin as long as the others and
// then give up, since a holder that is still out after that has lost its
// core, and on a loaded machine it and then the woken sleeper each wait for
// one again, far longer than drawing the glyph anew takes.
class ShardLock {
public:
    bool TryLockSharedBriefly() {
        for (unsigned round = 0; round < kSpinRounds; ++round) {
            uint32_t s = state.load(std::memory_order_relaxed);
            if (!(s & (kWriter | kWriterWaiting))) {
                if (state.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
                    return true;
                continue;
            }
            Pause();
        }
        return false;
    }
    // Takes no waiting mark: one left behind by a writer that gave up would
    // keep readers out with no writer to come.
    bool TryLockBriefly() {
        for (unsigned round = 0; round < kSpinRounds; ++round) {
            uint32_t s = state.load(std::memory_order_relaxed);
            if ((s & ~kWriterWaiting) == 0) {
                if (state.compare_exchange_weak(s, kWriter, std::memory_order_acquire, std::memory_order_relaxed))
                    return true;
                continue;
            }
            Pause();
        }
        return false;
    }
    void lock_shared() {
        for (unsigned round = 0;; ++round) {
            uint32_t s = state.load(std::memory_order_relaxed);
            if (!(s & (kWriter | kWriterWaiting))) {
                if (state.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
                    return;
                continue;
            }
            Wait(round, s);
        }
    }
    void unlock_shared() {
        const uint32_t before = state.fetch_sub(1, std::memory_order_seq_cst);
        // The last reader out lets a waiting writer in.
        if ((before & kReaders) == 1)
            WakeAll();
    }
    void lock() {
        for (unsigned round = 0;; ++round) {
            uint32_t s = state.load(std::memory_order_relaxed);
            if ((s & ~kWriterWaiting) == 0) {
                if (state.compare_exchange_weak(s, kWriter, std::memory_order_acquire, std::memory_order_relaxed))
                    return;
                continue;
            }
            if (!(s & kWriterWaiting)) {
                s = state.fetch_or(kWriterWaiting, std::memory_order_relaxed) | kWriterWaiting;
            }
            Wait(round, s);
        }
    }
    // Another writer's waiting mark goes with it; that writer sets it again.
    void unlock() {
        state.store(0, std::memory_order_seq_cst);
        WakeAll();
    }

private:
    static constexpr uint32_t kWriter = 1u << 31;
    static constexpr uint32_t kWriterWaiting = 1u << 30;
    static constexpr uint32_t kReaders = kWriterWaiting - 1;
    static constexpr unsigned kSpinRounds = 128;

    // Spins while round is small; then sleeps until the word is no longer
    // seen (the kernel compares it before sleeping, so a change since seen
    // returns at once).
    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    void Wait(unsigned round, uint32_t seen) {
        if (round < kSpinRounds) {
            Pause();
            return;
        }
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
        sleepers.fetch_sub(1, std::memory_order_relaxed);
    }
    // After the word changed (in the same total order as the sleepers'
    // count): a sleeper counted before the change is woken, one counted after
    // it finds the word changed and does not sleep.
    void WakeAll() {
        if (sleepers.load(std::memory_order_seq_cst) != 0)
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }

    alignas(64) std::atomic<uint32_t> state{0};
    std::atomic<uint32_t> sleepers{0};
};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the kernel sleeps on the lock's word itself");

}  // namespace

// A hit that the thread's front table could not answer takes its shard's
// lock shared, so that threads drawing the same letters never wait for one
// another; a hit only marks its mask as used. The
// order of the list is that of insertion, and eviction gives a used entry a
// second round at the front instead of dropping it (the clock approximation
// of least recently used): a glyph drawn again and again stays.
struct SwGlyphCache::Shard {
    ShardLock mutex;
    // The entries, newest first, each holding its own count.
    StoredMask* newest = nullptr;
    StoredMask* oldest = nullptr;
    size_t count = 0;
    // The entries by key, open addressed with linear probing: a power of
    // two of slots, at most kMaxLoad of them taken.
    std::vector<StoredMask*> slots;
    unsigned shift = 64;
    size_t bytes = 0;

    static constexpr size_t kFirstSlots = 64;
    static constexpr size_t kLoadNumerator = 3, kLoadDenominator = 4;
    static constexpr uint64_t kSpread = 0x9e3779b97f4a7c15ull;

    Shard() = default;
    Shard(const Shard&) = delete;
    Shard& operator=(const Shard&) = delete;
    ~Shard() { const Dropped all(newest); }

    // Entries out of the shard, linked through `older`, whose counts go when
    // this goes: after the lock is let go, so that lookups of the shard wait
    // for the links only, never for the allocator.
    struct Dropped {
        StoredMask* first = nullptr;
        Dropped() = default;
        explicit Dropped(StoredMask* chain) : first(chain) {}
        Dropped(const Dropped&) = delete;
        Dropped& operator=(const Dropped&) = delete;
        ~Dropped() {
            for (StoredMask* e = first; e;) {
                StoredMask* const next = e->older;
                const std::shared_ptr<StoredMask> last = std::move(e->self);
                e = next;
            }
        }
        void Add(StoredMask* e) {
            e->newer = nullptr;
            e->older = first;
            first = e;
        }
    };

    static size_t EntryBytes(const StoredMask& e) {
        return e.mask.coverage.size() + kEntryOverhead;
    }

    // Every key of a shard has the same remainder by kShards: the slot is
    // taken from the hash's high bits, spread.
    size_t Home(const Key& key) const { return static_cast<size_t>((KeyHash()(key) * kSpread) >> shift); }
    size_t Next(size_t i) const { return (i + 1) & (slots.size() - 1); }

    StoredMask* Find(const Key& key) const {
        if (slots.empty())
            return nullptr;
        for (size_t i = Home(key); slots[i]; i = Next(i))
            if (slots[i]->key == key)
                return slots[i];
        return nullptr;
    }

    void Place(StoredMask* e) {
        size_t i = Home(e->key);
        while (slots[i])
            i = Next(i);
        slots[i] = e;
    }

    void Grow() {
        const size_t size = slots.empty() ? kFirstSlots : slots.size() * 2;
        slots.assign(size, nullptr);
        shift = 64 - static_cast<unsigned>(std::countr_zero(size));
        for (StoredMask* e = newest; e; e = e->older)
            Place(e);
    }

    // Takes the slot out and moves the entries after it that may sit
    // closer to their homes back into the gap, so that probes never meet
    // a hole before their key.
    void Unindex(const StoredMask* e) {
        size_t hole = Home(e->key);
        while (slots[hole] != e)
            hole = Next(hole);
        for (size_t j = Next(hole); slots[j]; j = Next(j)) {
            const size_t home = Home(slots[j]->key);
            const bool between = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (!between) {
                slots[hole] = slots[j];
                hole = j;
            }
        }
        slots[hole] = nullptr;
    }

    void Unlink(StoredMask* e) {
        (e->newer ? e->newer->older : newest) = e->older;
        (e->older ? e->older->newer : oldest) = e->newer;
        e->newer = e->older = nullptr;
    }

    void LinkNewest(StoredMask* e) {
        e->older = newest;
        e->newer = nullptr;
        (newest ? newest->newer : oldest) = e;
        newest = e;
    }

    // The entry's count moves to dropped.
    void Drop(StoredMask* e, Dropped& dropped) {
        bytes -= EntryBytes(*e);
        --count;
        Unindex(e);
        Unlink(e);
        dropped.Add(e);
    }

    // Takes the shard's count of e (made for it, not yet in any shard).
    void Insert(const std::shared_ptr<StoredMask>& e) {
        if ((count + 1) * kLoadDenominator > slots.size() * kLoadNumerator)
            Grow();
        e->self = e;
        Place(e.get());
        LinkNewest(e.get());
        ++count;
        bytes += EntryBytes(*e);
    }

    // Entries that none of the last pagesKept pages drew from move to dropped
    // (a mark lags its last use by less than kMarkSlack pages).
    void EvictOlderThan(uint32_t now, uint32_t pagesKept, Dropped& dropped) {
        const uint32_t age = pagesKept + kMarkSlack - 1;
        for (StoredMask* e = newest; e;) {
            StoredMask* const next = e->older;
            // By difference, so that the count may wrap.
            if (now - e->page.load(std::memory_order_relaxed) >= age)
                Drop(e, dropped);
            e = next;
        }
    }

    void EvictTo(size_t limit, Dropped& dropped) {
        while (bytes > limit && oldest) {
            StoredMask* const last = oldest;
            if (limit > 0 && last->used.load(std::memory_order_relaxed)) {
                last->used.store(false, std::memory_order_relaxed);
                Unlink(last);
                LinkNewest(last);
                continue;
            }
            Drop(last, dropped);
        }
    }
};

// Never destroyed: a renderer thread may still draw while a program that is
// ending runs its static destructors.
SwGlyphCache& SwGlyphCache::Instance() {
    static SwGlyphCache* cache = new SwGlyphCache();
    return *cache;
}

SwGlyphCache::SwGlyphCache()
    : serial(g_nextSerial.fetch_add(1, std::memory_order_relaxed)),
      shards(new Shard[kShards]),
      counters(new Counters[kCounterStripes]) {}

SwGlyphCache::~SwGlyphCache() = default;

// The front tables drop what they hold once the shards are done: a table
// emptied earlier could take masks again from a shard not yet evicted.
void SwGlyphCache::SetBudget(size_t bytes) {
    settings.budget.store(bytes, std::memory_order_relaxed);
    const size_t limit = bytes / kShards;
    for (size_t i = 0; i < kShards; ++i) {
        Shard::Dropped dropped;
        std::unique_lock<ShardLock> lock(shards[i].mutex);
        shards[i].EvictTo(limit, dropped);
    }
    settings.epoch.fetch_add(1, std::memory_order_acq_rel);
}

void SwGlyphCache::Purge() {
    for (size_t i = 0; i < kShards; ++i) {
        Shard::Dropped dropped;
        std::unique_lock<ShardLock> lock(shards[i].mutex);
        shards[i].EvictTo(0, dropped);
    }
    settings.epoch.fetch_add(1, std::memory_order_acq_rel);
}

// The threads' front tables keep what they hold (at most kFrontBytes each):
// emptying them at every page would cost the hits of the letters every page
// draws.
void SwGlyphCache::PageBegun() {
    static_assert(kShards % kAgingRound == 0, "every shard is looked over once a round");
    const uint32_t now = settings.page.fetch_add(1, std::memory_order_relaxed) + 1;
    for (size_t i = now % kAgingRound; i < kShards; i += kAgingRound) {
        Shard::Dropped dropped;
        std::unique_lock<ShardLock> lock(shards[i].mutex);
        shards[i].EvictOlderThan(now, kPagesKept, dropped);
    }
}

SwGlyphCache::Counters& SwGlyphCache::CountersOfThisThread() {
    return counters[LookupsOfThisThread(kCounterStripes).stripe];
}

SwGlyphCache::Stats SwGlyphCache::GetStats() const {
    Stats stats;
    for (size_t i = 0; i < kCounterStripes; ++i) {
        stats.hits += counters[i].hits.load(std::memory_order_relaxed);
        stats.misses += counters[i].misses.load(std::memory_order_relaxed);
    }
    for (size_t i = 0; i < kShards; ++i) {
        std::shared_lock<ShardLock> lock(shards[i].mutex);
        stats.bytes += shards[i].bytes;
        stats.entries += shards[i].count;
    }
    return stats;
}

void SwGlyphCache::ResetCounters() {
    for (size_t i = 0; i < kCounterStripes; ++i) {
        counters[i].hits.store(0, std::memory_order_relaxed);
        counters[i].misses.store(0, std::memory_order_relaxed);
    }
}

namespace {

bool DrawBox(const Geometry& outline, const Matrix& m, MaskBox& box, GlyphMask& shape) {
    const Rect<float> b = outline.GetBound(m);
    if (!(std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom)))
        return false;
    // A pixel of margin on each side, so that every coordinate the
    // rasteriser sees is positive, as it is on the page.
    const float left = std::floor(b.left) - 1.0f, top = std::floor(b.top) - 1.0f;
    const float width = std::ceil(b.right) + 1.0f - left, height = std::ceil(b.bottom) + 1.0f - top;
    if (!(width * height <= static_cast<float>(SwGlyphCache::kMaxGlyphPixels)))
        return false;
    shape.left = static_cast<int32_t>(left);
    shape.top = static_cast<int32_t>(top);
    shape.width = box.width = static_cast<int32_t>(width);
    shape.height = box.height = static_cast<int32_t>(height);
    // Nothing to draw: no ink, and so no coverage kept.
    if (outline.IsEmpty())
        return true;
    box.pixels.assign(static_cast<size_t>(box.width) * static_cast<size_t>(box.height), 0);
    // The geometry is shared with the caller only for the call: a copy
    // would cost what the cache saves.
    const std::shared_ptr<Geometry> view(std::shared_ptr<Geometry>(), const_cast<Geometry*>(&outline));
    const Matrix local = m.Then(Matrix::Translation(-left, -top));
    // The sink that writes the box is lent for the call too, from the
    // stack. The grid is the outline path's, so that a mask draws the pixels
    // the outline would.
    MaskSink sink(box);
    RasterizeGeometry(view, local, Rect<float>(0.0f, 0.0f, width, height), false,
                      std::shared_ptr<RasterizationSink>(std::shared_ptr<void>(), &sink), kGlyphGridShift);
    FindInk(box, shape);
    return true;
}

}  // namespace

std::shared_ptr<GlyphMask> SwGlyphCache::Rasterize(const Geometry& outline, const Matrix& m) {
    MaskBox box{BoxPixelsOfThisThread(), 0, 0};
    GlyphMask shape;
    if (!DrawBox(outline, m, box, shape))
        return nullptr;
    return MakeWithInk<GlyphMask>(box, shape, [](GlyphMask& mask) -> GlyphMask& { return mask; });
}

std::shared_ptr<const GlyphMask> SwGlyphCache::Get(const Geometry& outline, const Matrix& m) {
    std::shared_ptr<const GlyphMask> keep;
    Look(outline, m, keep, true);
    return keep;
}

const GlyphMask* SwGlyphCache::GetHeld(const Geometry& outline, const Matrix& m,
                                       std::shared_ptr<const GlyphMask>& keep) {
    return Look(outline, m, keep, false);
}

SwGlyphCache::HeldRun::HeldRun() : was(LookupsOfThisThread(kCounterStripes).front->holding) {
    LookupsOfThisThread(kCounterStripes).front->holding = true;
}

SwGlyphCache::HeldRun::~HeldRun() {
    FrontTable& front = *LookupsOfThisThread(kCounterStripes).front;
    front.holding = was;
    if (!was)
        front.retired.clear();
}

const GlyphMask* SwGlyphCache::Look(const Geometry& outline, const Matrix& m, std::shared_ptr<const GlyphMask>& keep,
                                    bool counted) {
    const size_t limit = GetBudget() / kShards;
    if (limit == 0) {
        keep = Rasterize(outline, m);
        return keep.get();
    }
    const Geometry::ContentKey& content = outline.ContentKeyOf();
    const Key key{content.hash,
                  Bits(m.m11),
                  Bits(m.m12),
                  Bits(m.m21),
                  Bits(m.m22),
                  RoundedQuarters(m.dx * kPhases),
                  RoundedQuarters(m.dy * kPhases)};
    const size_t hash = KeyHash()(key);
    ThreadLookups& mine = LookupsOfThisThread(kCounterStripes);
    Counters& counts = counters[mine.stripe];
    FrontTable& front = *mine.front;
    const uint64_t epoch = settings.epoch.load(std::memory_order_acquire);
    const uint32_t page = settings.page.load(std::memory_order_relaxed);
    if (front.cache != serial || front.epoch != epoch)
        front.Reset(serial, epoch);
    if (front.sweptAt != page)
        front.Sweep(page);
    FrontTable::Slot* const set = front.SetOf(hash);
    for (size_t way = 0; way < kFrontWays; ++way) {
        FrontTable::Slot& slot = set[way];
        if (!(slot.stored && slot.tag == FrontTable::TagOf(hash) && slot.stored->key == key &&
              SameOutline(*slot.stored, content)))
            continue;
        slot.stored->MarkUsed(page);
        slot.page = page;
        CountOne(counts.hits, mine.sole);
        // Inside a held run the slot keeps it alive, or the run's retired
        // list once the slot lets go.
        if (counted || !front.holding) {
            if (!slot.mine)
                slot.mine = std::shared_ptr<const GlyphMask>(
                    std::make_shared<std::shared_ptr<StoredMask>>(slot.stored), &slot.stored->mask);
            keep = slot.mine;
            return keep.get();
        }
        return &slot.stored->mask;
    }
    auto remember = [&](const std::shared_ptr<StoredMask>& stored) { front.Put(set, hash, stored, page); };
    Shard& shard = shards[hash % kShards];
    {
        std::shared_ptr<StoredMask> stored;
        // A shard busy past the spin counts as a miss: the glyph is drawn
        // here instead.
        if (shard.mutex.TryLockSharedBriefly()) {
            std::shared_lock<ShardLock> lock(shard.mutex, std::adopt_lock);
            if (StoredMask* const found = shard.Find(key); found && SameOutline(*found, content))
                stored = found->self;
        }
        if (stored) {
            stored->MarkUsed(page);
            CountOne(counts.hits, mine.sole);
            remember(stored);
            keep = MaskOf(stored);
            return keep.get();
        }
    }
    CountOne(counts.misses, mine.sole);
    MaskBox box{BoxPixelsOfThisThread(), 0, 0};
    GlyphMask shape;
    if (!DrawBox(outline, m, box, shape))
        return nullptr;
    const std::shared_ptr<StoredMask> stored =
        MakeWithInk<StoredMask>(box, shape, [](StoredMask& made) -> GlyphMask& { return made.mask; });
    stored->page.store(page, std::memory_order_relaxed);
    if (Shard::EntryBytes(*stored) > limit) {
        keep = MaskOf(stored);
        return keep.get();
    }
    stored->key = key;
    stored->check = content.check;
    Shard::Dropped dropped;
    {
        // A shard still busy after the spin goes without this mask: the
        // thread's front table keeps it, and a later miss stores it.
        if (!shard.mutex.TryLockBriefly()) {
            remember(stored);
            keep = MaskOf(stored);
            return keep.get();
        }
        std::unique_lock<ShardLock> lock(shard.mutex, std::adopt_lock);
        // Another thread was first, or a different outline shares the
        // hash: the newer one takes the place.
        if (StoredMask* const found = shard.Find(key))
            shard.Drop(found, dropped);
        shard.Insert(stored);
        shard.EvictTo(limit, dropped);
    }
    remember(stored);
    keep = MaskOf(stored);
    return keep.get();
}

}  // namespace Graphics
