#include <Graphics/PixelFormat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ORLO_PIXELS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORLO_PIXELS_ASAN 1
#endif
#endif
#if defined(ORLO_PIXELS_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace Graphics {

int32_t PixelFormat::GetBitsPerPixel(Enum format) {
    switch (format) {
    case RGB8: return 24;
    case ARGB8p:
    case ARGB8:
    case XRGB8: return 32;
    case A8:
    case P8:
    case L8: return 8;
    case A1:
    case P1:
    case L1: return 1;
    }
    return -1;
}

bool PixelFormat::HasAlpha(Enum format) {
    return format == ARGB8p || format == ARGB8 || format == A8 || format == A1;
}

bool PixelFormat::IsIndexed(Enum format) { return format == P8 || format == P1; }

bool PixelFormat::IsPremultiplied(Enum format) { return format == ARGB8p; }

namespace {

uint32_t ChannelByte(uint32_t word, int shift) { return (word >> shift) & 0xFF; }

// Truncates toward zero and keeps the low 8 bits, without clamping; values
// beyond any integer (and NaN) give 0 rather than undefined behaviour.
uint32_t ToByte(float channel) {
    const float product = channel * 255.0f;
    if (!(std::fabs(product) < 9.0e18f))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(product)) & 0xFF;
}

}  // namespace

Color::Color(uint32_t argb)
    : r(static_cast<float>(ChannelByte(argb, 16)) / 255.0f),
      g(static_cast<float>(ChannelByte(argb, 8)) / 255.0f),
      b(static_cast<float>(ChannelByte(argb, 0)) / 255.0f),
      a(static_cast<float>(ChannelByte(argb, 24)) / 255.0f) {}

uint32_t Color::ToARGB() const { return (ToByte(a) << 24) | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b); }

uint32_t Color::ToABGR() const { return (ToByte(a) << 24) | (ToByte(b) << 16) | (ToByte(g) << 8) | ToByte(r); }

Palette::Palette(const uint32_t* c, unsigned long count) {
    if (count)
        colors.assign(c, c + count);
}

uint32_t Palette::GetColor(unsigned long index) const { return index < colors.size() ? colors[index] : 0; }

PixelBuffer::PixelBuffer(const Size<int>& s, PixelFormat::Enum format) { Init(s, PixelFormat::GetBitsPerPixel(format)); }

PixelBuffer::PixelBuffer(const Size<int>& s, unsigned int bits) { Init(s, bits); }

namespace {

// Blocks of at least this size (a page bitmap) are mapped on their own and
// unmapped when freed.
//
// One such block at a time starts on a huge-page boundary and is offered to
// the kernel as huge pages: the bitmap of a one-page drawing, or of one
// drawing thread, then faults in a few 2 MiB pages instead of thousands of
// small ones (about 3 ms on a page at 150 dpi) and every later pass over it
// misses the TLB far less. The others, mapped while it lives, take small
// pages: a fresh huge page needs a free 2 MiB run, and on a virtual machine
// that hands its free memory back to the host those runs are mostly the
// memory handed back, which the host faults in again under the zeroing (5 to
// 7 ms a huge page). With eight drawing threads all on huge pages that came to
// a fifth of a book's drawing in some runs and almost none in others; small
// pages come from memory the guest still holds.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMappedMinBytes = kHugePage;
// Larger requests (sizes that have wrapped) fail like an exhausted heap
// instead of reaching the system, as the heap's own limit does.
constexpr size_t kMaxMappedBytes = size_t(1) << 40;

// The block offered as huge pages; null while there is none.
std::atomic<void*> g_hugeBlock{nullptr};
// Set once that block took small pages again (GiveBackHugePages) until it
// is unmapped: it stays the one block asked for as huge pages meanwhile, so
// that no other takes them in its place.
std::atomic<bool> g_hugeGivenBack{false};

size_t SmallPage() {
    static const size_t page = [] {
        const long answer = sysconf(_SC_PAGESIZE);
        return answer > 0 ? size_t(answer) : size_t(4096);
    }();
    return page;
}

size_t MappedLength(size_t bytes) { return (bytes + SmallPage() - 1) / SmallPage() * SmallPage(); }

// length bytes from a huge-page boundary; null when the system has no room.
void* MapAligned(size_t length) {
    // Enough more than the block that a huge-page boundary falls inside
    // with the whole block after it; the rest is given back at once.
    const size_t span = length + kHugePage - SmallPage();
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (first + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
    const uintptr_t end = start + length;
    if (start > first)
        munmap(raw, start - first);
    if (first + span > end)
        munmap(reinterpret_cast<void*>(end), first + span - end);
    return reinterpret_cast<void*>(start);
}

// Null when the system has no room.
void* MapBlock(size_t bytes) {
    if (bytes > kMaxMappedBytes)
        return nullptr;
    const size_t length = MappedLength(bytes);
    void* block = nullptr;
    void* none = nullptr;
    // Claimed before the block exists, so that two threads never both take
    // huge pages; given up again if the mapping fails.
    static char claiming;
    if (g_hugeBlock.compare_exchange_strong(none, &claiming)) {
        block = MapAligned(length);
#if defined(MADV_HUGEPAGE)
        // Advice only: where the kernel refuses it the block is as good.
        if (block)
            madvise(block, length, MADV_HUGEPAGE);
#endif
        g_hugeBlock.store(block);
    } else {
        block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            block = nullptr;
    }
    if (!block)
        return nullptr;
#if defined(ORLO_PIXELS_ASAN)
    // The sanitizer still sees a write past the block's last byte.
    ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(block) + bytes, length - bytes);
#endif
    return block;
}

void UnmapBlock(void* block, size_t bytes) {
#if defined(ORLO_PIXELS_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(block, MappedLength(bytes));
#endif
    // Given up first: a block mapped before the unmapping ends may then take
    // huge pages as well, which only costs what the rule saves.
    if (g_hugeBlock.load() == block) {
        g_hugeGivenBack.store(false);
        void* expected = block;
        g_hugeBlock.compare_exchange_strong(expected, nullptr);
    }
    munmap(block, MappedLength(bytes));
}

void* AllocBlock(size_t bytes) {
    if (bytes < kMappedMinBytes)
        return ProcessHeap::AllocAligned(bytes, 16);
    void* block = MapBlock(bytes);
    if (!block)
        GRAPHICS_THROW("AllocAligned", "Not enough memory");
    return block;
}

void FreeBlock(void* block, size_t bytes) {
    if (!block)
        return;
    if (bytes < kMappedMinBytes)
        ProcessHeap::FreeAligned(block);
    else
        UnmapBlock(block, bytes);
}

// The last few large blocks freed, kept for the next bitmap of the same size:
// pages drawn one after another would otherwise take fresh memory from the
// system for each page and fault every one of its pages in again. The room
// holds a page bitmap at 150 dpi for each of eight drawing threads.
// A program that keeps its drawn bitmaps itself (the window's page views,
// under their own budget) gives the room a smaller limit.
constexpr size_t kRecycledMinBytes = size_t(1) << 20;
constexpr size_t kRecycledMaxBytes = size_t(128) << 20;
constexpr size_t kRecycledMaxBlocks = 16;

struct RecycledBlocks {
    struct Block {
        void* data;
        size_t bytes;
    };
    std::mutex lock;
    std::vector<Block> blocks;  // oldest first
    size_t bytes = 0;
    size_t room = kRecycledMaxBytes;
    // Set when the program ends: blocks freed afterwards go straight back.
    bool closed = false;
};

// Never destroyed: a bitmap may still be freed while the program's statics go.
RecycledBlocks& Recycled() {
    static RecycledBlocks* recycled = new RecycledBlocks();
    return *recycled;
}

// The kept blocks go back to the system when the program ends, so that
// nothing of them outlives the run.
struct ReleaseAtExit {
    ~ReleaseAtExit() {
        RecycledBlocks& r = Recycled();
        std::vector<RecycledBlocks::Block> kept;
        {
            std::lock_guard<std::mutex> guard(r.lock);
            r.closed = true;
            kept.swap(r.blocks);
            r.bytes = 0;
        }
        for (const RecycledBlocks::Block& b : kept)
            FreeBlock(b.data, b.bytes);
    }
} releaseAtExit;

// The oldest blocks beyond the room, taken out of it (under its lock).
std::vector<RecycledBlocks::Block> OverRoom(RecycledBlocks& r) {
    std::vector<RecycledBlocks::Block> dropped;
    while (!r.blocks.empty() && (r.blocks.size() > kRecycledMaxBlocks || r.bytes > r.room)) {
        dropped.push_back(r.blocks.front());
        r.bytes -= r.blocks.front().bytes;
        r.blocks.erase(r.blocks.begin());
    }
    return dropped;
}

void* TakeRecycled(size_t bytes) {
    if (bytes < kRecycledMinBytes || bytes > kRecycledMaxBytes)
        return nullptr;
    RecycledBlocks& r = Recycled();
    std::lock_guard<std::mutex> guard(r.lock);
    for (size_t i = r.blocks.size(); i-- > 0;) {
        if (r.blocks[i].bytes != bytes)
            continue;
        void* data = r.blocks[i].data;
        r.blocks.erase(r.blocks.begin() + static_cast<std::ptrdiff_t>(i));
        r.bytes -= bytes;
        return data;
    }
    return nullptr;
}

void GiveBack(void* data, size_t bytes) {
    if (!data)
        return;
    if (bytes >= kRecycledMinBytes && bytes <= kRecycledMaxBytes) {
        RecycledBlocks& r = Recycled();
        std::vector<RecycledBlocks::Block> dropped;
        {
            std::lock_guard<std::mutex> guard(r.lock);
            if (r.closed || bytes > r.room) {
                dropped.push_back({data, bytes});
            } else {
                r.blocks.push_back({data, bytes});
                r.bytes += bytes;
            }
            for (const RecycledBlocks::Block& d : OverRoom(r))
                dropped.push_back(d);
        }
        for (const RecycledBlocks::Block& d : dropped)
            FreeBlock(d.data, d.bytes);
        return;
    }
    FreeBlock(data, bytes);
}

// The huge pages of the block offered them go back to the system, and its
// bytes come again as small pages, each where it is next written.
bool GiveBackHugePagesOf(void* block, size_t bytes) {
    if (!block || bytes < kMappedMinBytes || g_hugeBlock.load() != block || g_hugeGivenBack.exchange(true))
        return false;
    const size_t length = MappedLength(bytes);
#if defined(MADV_NOHUGEPAGE)
    madvise(block, length, MADV_NOHUGEPAGE);
#endif
    return madvise(block, length, MADV_DONTNEED) == 0;
}

}  // namespace

bool PixelBuffer::GiveBackHugePages() { return GiveBackHugePagesOf(data, GetBlockSize()); }

PixelBuffer::~PixelBuffer() { GiveBack(data, GetBlockSize()); }

void PixelBuffer::SetRecycledRoom(size_t bytes) {
    RecycledBlocks& r = Recycled();
    std::vector<RecycledBlocks::Block> dropped;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.room = std::min(bytes, kRecycledMaxBytes);
        dropped = OverRoom(r);
    }
    for (const RecycledBlocks::Block& d : dropped)
        FreeBlock(d.data, d.bytes);
}

size_t PixelBuffer::RecycledBytes() {
    RecycledBlocks& r = Recycled();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.bytes;
}

void PixelBuffer::Init(const Size<int>& s, int64_t bits) {
    if (bits <= 0 || bits > std::numeric_limits<int32_t>::max())
        GRAPHICS_THROW("PixelBuffer", "Bad pixel format");
    if (s.width < 0 || s.height < 0)
        GRAPHICS_THROW("PixelBuffer", "Bad bitmap size");
    const int64_t rowBytes = (static_cast<int64_t>(s.width) * bits + 7) / 8;
    const int64_t alignedRow = (rowBytes + 15) / 16 * 16;
    // A stride that does not fit its 32-bit field can never be allocated.
    if (alignedRow > std::numeric_limits<int32_t>::max())
        GRAPHICS_THROW("AllocBuffer", "Not enough memory");
    size = s;
    bitsPerPixel = static_cast<int32_t>(bits);
    stride = static_cast<int32_t>(alignedRow);
    AllocBuffer();
}

size_t PixelBuffer::GetBlockSize() const {
    return static_cast<size_t>(stride) * static_cast<size_t>(size.height) + 1;
}

void PixelBuffer::AllocBuffer() {
    uint8_t* block = static_cast<uint8_t*>(TakeRecycled(GetBlockSize()));
    if (!block)
        block = static_cast<uint8_t*>(AllocBlock(GetBlockSize()));
    data = block;
}

}  // namespace Graphics
