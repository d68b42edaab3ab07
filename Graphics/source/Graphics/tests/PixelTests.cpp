#include "TestSupport.h"

#include <Graphics/PixelConversion.h>
#include <Graphics/PixelFormat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Graphics;
using GraphicsTest::ExpectLibraryError;

namespace {

using F = PixelFormat;

TEST(PixelFormat, Queries) {
    struct Row {
        int value;
        int bits;
        bool alpha, indexed, premultiplied;
    };
    const Row rows[] = {
        {0, -1, false, false, false},  {1, 24, false, false, false}, {2, 32, true, false, true},
        {3, 32, true, false, false},   {4, 32, false, false, false}, {5, 8, true, false, false},
        {6, 8, false, true, false},    {7, 8, false, false, false},  {8, 1, true, false, false},
        {9, 1, false, true, false},    {10, 1, false, false, false}, {11, -1, false, false, false},
        {-3, -1, false, false, false},
    };
    for (const Row& r : rows) {
        const auto f = static_cast<F::Enum>(r.value);
        EXPECT_EQ(r.bits, F::GetBitsPerPixel(f)) << r.value;
        EXPECT_EQ(r.alpha, F::HasAlpha(f)) << r.value;
        EXPECT_EQ(r.indexed, F::IsIndexed(f)) << r.value;
        EXPECT_EQ(r.premultiplied, F::IsPremultiplied(f)) << r.value;
    }
}

TEST(Color, WordsRoundTripAndPackBothWays) {
    const Color c(0x80FF0000u);
    EXPECT_EQ(1.0f, c.r);
    EXPECT_EQ(0.0f, c.g);
    EXPECT_EQ(0.0f, c.b);
    EXPECT_EQ(128.0f / 255.0f, c.a);
    EXPECT_EQ(0x80FF0000u, c.ToARGB());
    EXPECT_EQ(0x800000FFu, c.ToABGR());
    // Channels are independent, so every byte value in every channel covers
    // every word.
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t word = (v << 24) | ((255 - v) << 16) | (((v * 7) & 0xFF) << 8) | ((v * 13) & 0xFF);
        EXPECT_EQ(word, Color(word).ToARGB());
    }
    // No clamping: the low 8 bits of the truncated product.
    EXPECT_EQ(126u, (Color(1.5f, 0, 0, 1).ToARGB() >> 16) & 0xFF);
    EXPECT_EQ(0x81u, (Color(-0.5f, 0, 0, 1).ToARGB() >> 16) & 0xFF);
    EXPECT_EQ(0xFF000000u, Color(1e30f, 0, 0, 1).ToARGB());
}

TEST(Palette, CopiesWordsAndAnswersBeyondTheEndWithZero) {
    const uint32_t words[3] = {0xFF000000, 0xFFFFFFFF, 0x80102030};
    Palette p(words, 3);
    EXPECT_EQ(3u, p.GetCount());
    EXPECT_EQ(0x80102030u, p.GetColor(2));
    EXPECT_EQ(0u, p.GetColor(3));
    EXPECT_EQ(0u, Palette(nullptr, 0).GetCount());
}

TEST(PixelBuffer, StrideBlockAndPointers) {
    struct Row {
        Size<int> size;
        F::Enum format;
        int stride;
        size_t block;
    };
    const Row rows[] = {
        {{10, 1}, F::A1, 16, 17},    {{5, 3}, F::RGB8, 16, 49},  {{100, 2}, F::ARGB8, 400, 801},
        {{0, 5}, F::ARGB8, 0, 1},    {{7, 0}, F::L8, 16, 1},     {{129, 1}, F::P1, 32, 33},
    };
    for (const Row& r : rows) {
        PixelBuffer b(r.size, r.format);
        EXPECT_EQ(r.stride, b.GetStride());
        EXPECT_EQ(r.block, b.GetBlockSize());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b.GetPointer()) % 16);
        std::memset(b.GetPointer(), 0xAB, b.GetBlockSize());  // the whole block is ours
    }
    PixelBuffer a1(Size<int>(10, 3), F::A1);
    EXPECT_EQ(a1.GetPointer() + 1, a1.GetPointer(9, 0));
    EXPECT_EQ(a1.GetPointer() + 2 * a1.GetStride(), a1.GetPointer(7, 2));
    EXPECT_EQ(a1.GetPointer(2), a1.GetPointer(0, 2));
    PixelBuffer packed(Size<int>(3, 2), 16u);
    EXPECT_EQ(16, packed.GetStride());
}

// Large blocks freed are kept for the next buffer of their size: one of
// another size must get a block of its own (the sanitizer sees a write past a
// block handed out for a smaller size), one of the same size may reuse it.
TEST(PixelBuffer, LargeBlocksComeBackOnlyForBuffersOfTheirSize) {
    const Size<int> sizes[] = {{1024, 300},  {1024, 400},  {1024, 300},  {1100, 300},
                               {1024, 300},  {1024, 299},  {1275, 1650}, {1275, 1649},
                               {1275, 1650}, {1276, 1650}, {1275, 1650}};
    for (const Size<int>& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        PixelBuffer b(size, F::ARGB8p);
        std::memset(b.GetPointer(), 0x5A, b.GetBlockSize());
        EXPECT_EQ(0x5A, b.GetPointer(size.width - 1, size.height - 1)[3]);
    }
}

// The kernel's flags of the mapping that holds address (the VmFlags line of
// /proc/self/smaps, "hg" when huge pages were asked for); empty when none does.
std::string MappingFlags(const void* address) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(std::strlen("VmFlags:")) + " ";
        }
    }
    return "";
}

// One page bitmap at a time is asked for as huge pages, on a huge-page
// boundary; the others mapped while it lives take small pages (a fresh huge
// page may be memory the host of a virtual machine took back, and costs
// milliseconds to fault in again). Once it is given back, the next one takes
// huge pages again. The blocks of as many pages as eight drawing threads hold
// at once all come back for the next eight pages: each still holds what its
// page left (a block the system gives afresh is zero).
TEST(PixelBuffer, OnePageBlockAtATimeTakesHugePagesAndEightComeBack) {
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    constexpr size_t kWholeRoom = size_t(128) << 20;
    constexpr int kThreads = 8;
    constexpr uint8_t kLeft = 0x11;
    const Size<int> page(1275, 1650);  // a letter page at 150 dpi
    auto hugeCount = [](const std::vector<std::unique_ptr<PixelBuffer>>& held) {
        int huge = 0;
        for (const auto& b : held) {
            const std::string flags = MappingFlags(b->GetPointer());
            EXPECT_NE("", flags);
            if (flags.find(" hg ") != std::string::npos) {
                ++huge;
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b->GetPointer()) % kHugePage);
            }
        }
        return huge;
    };
    // Blocks kept from earlier tests go back first, the huge one among them.
    PixelBuffer::SetRecycledRoom(0);
    PixelBuffer::SetRecycledRoom(kWholeRoom);
    {
        // Mapped by eight threads at once, as drawing threads start.
        std::vector<std::unique_ptr<PixelBuffer>> held(kThreads);
        std::vector<std::thread> threads;
        for (int k = 0; k < kThreads; ++k)
            threads.emplace_back([&held, &page, k] {
                held[size_t(k)] = std::make_unique<PixelBuffer>(page, F::ARGB8p);
                std::memset(held[size_t(k)]->GetPointer(), kLeft, held[size_t(k)]->GetBlockSize());
            });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(1, hugeCount(held));
    }
    {
        std::vector<std::unique_ptr<PixelBuffer>> held;
        for (int k = 0; k < kThreads; ++k) {
            held.push_back(std::make_unique<PixelBuffer>(page, F::ARGB8p));
            EXPECT_EQ(kLeft, held.back()->GetPointer()[0]) << "page " << k;
        }
        EXPECT_EQ(1, hugeCount(held));
    }
    PixelBuffer::SetRecycledRoom(0);
    PixelBuffer::SetRecycledRoom(kWholeRoom);
    std::vector<std::unique_ptr<PixelBuffer>> held;
    held.push_back(std::make_unique<PixelBuffer>(page, F::ARGB8p));
    EXPECT_EQ(1, hugeCount(held)) << "the huge pages were not given up with their block";
}

// A smaller room for freed blocks holds what is kept to it: blocks beyond it
// go back oldest first, one larger than the room is never kept, and a room
// made smaller gives back at once. Within the room a freed block still comes
// back for the next buffer of its size.
TEST(PixelBuffer, TheRoomForFreedBlocksBoundsWhatIsKept) {
    constexpr size_t kMiB = size_t(1) << 20;
    constexpr size_t kRoom = 12 * kMiB;
    constexpr size_t kWholeRoom = 128 * kMiB;
    constexpr uint8_t kLeft = 0x22;
    const Size<int> page(1024, 1024);  // 4 MiB and a row's padding
    const Size<int> large(2048, 2048); // 16 MiB: beyond the room
    PixelBuffer::SetRecycledRoom(0);
    EXPECT_EQ(PixelBuffer::RecycledBytes(), 0u);
    PixelBuffer::SetRecycledRoom(kRoom);
    {
        std::vector<std::unique_ptr<PixelBuffer>> held;
        for (int k = 0; k < 5; ++k)
            held.push_back(std::make_unique<PixelBuffer>(page, F::ARGB8p));
        std::memset(held.back()->GetPointer(), kLeft, held.back()->GetBlockSize());
        held.push_back(std::make_unique<PixelBuffer>(large, F::ARGB8p));
    }
    const size_t kept = PixelBuffer::RecycledBytes();
    EXPECT_LE(kept, kRoom);
    EXPECT_GE(kept, 2 * page.width * page.height * 4u) << "blocks within the room are kept";
    {
        // The newest block freed, the last page's, is among those kept.
        bool found = false;
        std::vector<std::unique_ptr<PixelBuffer>> again;
        for (int k = 0; k < 2 && !found; ++k) {
            again.push_back(std::make_unique<PixelBuffer>(page, F::ARGB8p));
            found = again.back()->GetPointer()[0] == kLeft;
        }
        EXPECT_TRUE(found);
    }
    PixelBuffer::SetRecycledRoom(5 * kMiB);
    EXPECT_LE(PixelBuffer::RecycledBytes(), 5 * kMiB);
    EXPECT_GT(PixelBuffer::RecycledBytes(), 0u);
    PixelBuffer::SetRecycledRoom(0);
    EXPECT_EQ(PixelBuffer::RecycledBytes(), 0u);
    PixelBuffer::SetRecycledRoom(kWholeRoom);
}

TEST(PixelBuffer, BadSizesAndFormatsFailWithoutAllocating) {
    ExpectLibraryError([] { PixelBuffer(Size<int>(4, 4), static_cast<F::Enum>(0)); }, "Bad pixel format",
                       "PixelBuffer");
    ExpectLibraryError([] { PixelBuffer(Size<int>(4, 4), static_cast<F::Enum>(11)); }, "Bad pixel format",
                       "PixelBuffer");
    ExpectLibraryError([] { PixelBuffer(Size<int>(4, 4), 0u); }, "Bad pixel format", "PixelBuffer");
    ExpectLibraryError([] { PixelBuffer(Size<int>(-1, 4), F::L8); }, "Bad bitmap size", "PixelBuffer");
    // A row stride beyond 32 bits.
    ExpectLibraryError([] { PixelBuffer(Size<int>(1 << 30, 1), F::ARGB8); }, "Not enough memory", "AllocBuffer");
    ExpectLibraryError([] { PixelBuffer(Size<int>(0x7FFFFFFF, 1), F::RGB8); }, "Not enough memory", "AllocBuffer");
    // A stride that fits, times a height, beyond any heap.
    ExpectLibraryError([] { PixelBuffer(Size<int>(1 << 20, 1 << 20), F::ARGB8); }, "Not enough memory",
                       "AllocAligned");
}

// ---- Conversion table ----

struct Case {
    std::vector<uint8_t> input;
    int count;
    std::vector<uint8_t> expected;
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

// Every pair with a conversion, on sample pixels: RGB8 (blue 0x40, green
// 0x80, red 0xFF), ARGB8p 0x80804020, ARGB8 0x80FF8040, XRGB8 0x12FF8040, A8
// and L8 0x80; 1-bit sources hold the pixels 1, 0, 1.
std::map<std::pair<int, int>, Case> SupportedPairs() {
    const std::vector<uint8_t> rgb8 = {0x40, 0x80, 0xFF};
    const auto argb8p = Words({0x80804020, 0xFF202020});
    const auto argb8 = Words({0x80FF8040});
    const auto xrgb8 = Words({0x12FF8040, 0x00808080});
    const std::vector<uint8_t> bits = {0xA0};
    return {
        {{F::RGB8, F::ARGB8p}, {rgb8, 1, Words({0xFFFF8040})}},
        {{F::RGB8, F::ARGB8}, {rgb8, 1, Words({0xFFFF8040})}},
        {{F::RGB8, F::XRGB8}, {rgb8, 1, Words({0xFFFF8040})}},
        {{F::RGB8, F::L8}, {rgb8, 1, {159}}},
        {{F::ARGB8p, F::ARGB8}, {argb8p, 2, Words({0x80FE7F3F, 0xFF202020})}},
        {{F::ARGB8p, F::XRGB8}, {argb8p, 2, Words({0xFFFE7F3F, 0xFF202020})}},
        {{F::ARGB8p, F::RGB8}, {argb8p, 2, {0x3F, 0x7F, 0xFE, 0x20, 0x20, 0x20}}},
        {{F::ARGB8p, F::L8}, {argb8p, 2, {158, 32}}},
        {{F::ARGB8p, F::P8}, {argb8p, 2, {158, 32}}},
        {{F::ARGB8p, F::A8}, {argb8p, 2, {0x80, 0xFF}}},
        {{F::ARGB8p, F::A1}, {argb8p, 2, {0xC0}}},
        {{F::ARGB8p, F::L1}, {argb8p, 2, {0x80}}},
        {{F::ARGB8p, F::P1}, {argb8p, 2, {0x80}}},
        {{F::ARGB8, F::ARGB8}, {argb8, 1, Words({0x80FF8040})}},
        {{F::ARGB8, F::ARGB8p}, {argb8, 1, Words({0x80804020})}},
        {{F::ARGB8, F::XRGB8}, {argb8, 1, Words({0xFFFF8040})}},
        {{F::ARGB8, F::RGB8}, {argb8, 1, {0x40, 0x80, 0xFF}}},
        {{F::ARGB8, F::A8}, {argb8, 1, {0x80}}},
        {{F::ARGB8, F::L8}, {argb8, 1, {159}}},
        {{F::ARGB8, F::A1}, {argb8, 1, {0x80}}},
        {{F::XRGB8, F::ARGB8}, {xrgb8, 2, Words({0xFFFF8040, 0xFF808080})}},
        {{F::XRGB8, F::ARGB8p}, {xrgb8, 2, Words({0xFFFF8040, 0xFF808080})}},
        {{F::XRGB8, F::RGB8}, {xrgb8, 2, {0x40, 0x80, 0xFF, 0x80, 0x80, 0x80}}},
        {{F::XRGB8, F::L8}, {xrgb8, 2, {159, 128}}},
        {{F::XRGB8, F::L1}, {xrgb8, 2, {0x80}}},
        {{F::A8, F::ARGB8p}, {{0x80, 0x00}, 2, Words({0x80808080, 0})}},
        {{F::A8, F::ARGB8}, {{0x80, 0x00}, 2, Words({0x80FFFFFF, 0x00FFFFFF})}},
        {{F::A8, F::XRGB8}, {{0x80, 0x00}, 2, Words({0xFF808080, 0xFF000000})}},
        {{F::A8, F::A1}, {{0x80, 0x00}, 2, {0x80}}},
        {{F::L8, F::ARGB8p}, {{0x80, 0x01}, 2, Words({0xFF808080, 0xFF010101})}},
        {{F::L8, F::ARGB8}, {{0x80, 0x01}, 2, Words({0xFF808080, 0xFF010101})}},
        {{F::L8, F::XRGB8}, {{0x80, 0x01}, 2, Words({0xFF808080, 0xFF010101})}},
        {{F::L8, F::P8}, {{0x80, 0x01}, 2, {0x80, 0x01}}},
        {{F::L8, F::L1}, {{0x00, 0x01}, 2, {0x40}}},
        {{F::A1, F::ARGB8p}, {bits, 3, Words({0xFFFFFFFF, 0x00000000, 0xFFFFFFFF})}},
        {{F::A1, F::ARGB8}, {bits, 3, Words({0xFFFFFFFF, 0x00FFFFFF, 0xFFFFFFFF})}},
        {{F::A1, F::XRGB8}, {bits, 3, Words({0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF})}},
        {{F::A1, F::A8}, {bits, 3, {0xFF, 0x00, 0xFF}}},
        {{F::A1, F::L8}, {bits, 3, {0xFF, 0x00, 0xFF}}},
        {{F::A1, F::P1}, {bits, 3, {0xA0}}},
        {{F::L1, F::ARGB8p}, {bits, 3, Words({0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF})}},
        {{F::L1, F::ARGB8}, {bits, 3, Words({0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF})}},
        {{F::L1, F::XRGB8}, {bits, 3, Words({0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF})}},
        {{F::L1, F::L8}, {bits, 3, {0xFF, 0x00, 0xFF}}},
        {{F::L1, F::P1}, {bits, 3, {0xA0}}},
    };
}

TEST(PixelConversion, EveryPairOfTheTable) {
    const auto supported = SupportedPairs();
    for (int s = 1; s <= 10; ++s) {
        for (int d = 1; d <= 10; ++d) {
            SCOPED_TRACE(testing::Message() << "pair " << s << " -> " << d);
            const PixelConverter converter(static_cast<F::Enum>(s), static_cast<F::Enum>(d));
            ASSERT_NE(nullptr, converter.proc);
            std::vector<uint8_t> out(16, 0x00);
            auto it = supported.find({s, d});
            if (it == supported.end()) {
                std::vector<uint8_t> in(16, 0x5A);
                ExpectLibraryError([&] { converter.Convert(in.data(), out.data(), 2); }, "Bad format conversion",
                                   "ThrowBadConversion");
                EXPECT_EQ(std::vector<uint8_t>(16, 0x00), out) << "nothing written";
                continue;
            }
            const Case& c = it->second;
            converter.Convert(c.input.data(), out.data(), c.count);
            EXPECT_EQ(c.expected, std::vector<uint8_t>(out.begin(), out.begin() + long(c.expected.size())));
            EXPECT_EQ(std::vector<uint8_t>(16 - c.expected.size(), 0x00),
                      std::vector<uint8_t>(out.begin() + long(c.expected.size()), out.end()))
                << "written past the pixels";
            // A count below 1 writes nothing.
            std::vector<uint8_t> untouched(16, 0x33);
            converter.Convert(c.input.data(), untouched.data(), 0);
            converter.Convert(c.input.data(), untouched.data(), -4);
            EXPECT_EQ(std::vector<uint8_t>(16, 0x33), untouched);
        }
    }
}

TEST(PixelConversion, InvalidFormatsSelectNothing) {
    for (int bad : {0, 11, -1}) {
        EXPECT_EQ(nullptr, PixelConverter::SelectConvertProc(static_cast<F::Enum>(bad), F::ARGB8));
        EXPECT_EQ(nullptr, PixelConverter::SelectConvertProc(F::ARGB8, static_cast<F::Enum>(bad)));
        const PixelConverter converter(static_cast<F::Enum>(bad), F::ARGB8);
        uint8_t src[4] = {1, 2, 3, 4}, dst[4] = {9, 9, 9, 9};
        converter.Convert(src, dst, 1);
        EXPECT_EQ(9, dst[0]);
    }
}

uint32_t One(PixelConvertProc proc, uint32_t word) {
    const auto in = Words({word});
    uint8_t out[4] = {};
    proc(in.data(), out, 1);
    return uint32_t(out[0]) | (uint32_t(out[1]) << 8) | (uint32_t(out[2]) << 16) | (uint32_t(out[3]) << 24);
}

TEST(PixelConversion, PremultiplicationRules) {
    EXPECT_EQ(0x80804020u, One(PixelConversion::Convert_ARGB8_ARGB8p, 0x80FF8040));
    EXPECT_EQ(0x80FE7F3Fu, One(PixelConversion::Convert_ARGB8p_ARGB8, 0x80804020));
    EXPECT_EQ(0x10E1D2C3u, One(PixelConversion::Convert_ARGB8p_ARGB8, 0x10203040));
    EXPECT_EQ(0xFF123456u, One(PixelConversion::Convert_ARGB8_ARGB8p, 0xFF123456));
    EXPECT_EQ(0xFF123456u, One(PixelConversion::Convert_ARGB8p_ARGB8, 0xFF123456));
    EXPECT_EQ(0u, One(PixelConversion::Convert_ARGB8_ARGB8p, 0x00FFFFFF));
}

TEST(PixelConversion, LuminanceAndOneBitThresholds) {
    const auto lum = [](uint32_t w) {
        const auto in = Words({w});
        uint8_t out = 0;
        PixelConversion::Convert_XRGB8_L8(in.data(), &out, 1);
        return int(out);
    };
    EXPECT_EQ(76, lum(0xFFFF0000));
    EXPECT_EQ(150, lum(0xFF00FF00));
    EXPECT_EQ(27, lum(0xFF0000FF));
    EXPECT_EQ(255, lum(0xFFFFFFFF));

    const auto grey = Words({0xFF808080, 0xFF818181});
    uint8_t bitsOut = 0;
    PixelConversion::Convert_XRGB8_L1(grey.data(), &bitsOut, 2);
    EXPECT_EQ(0x40, bitsOut);  // 128 gives 0, 129 gives 1

    // Only the bits of the converted pixels change.
    const auto three = Words({0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF});
    uint8_t row[2] = {0xFF, 0xFF};
    PixelConversion::Convert_ARGB8_A1(three.data(), row, 3);
    EXPECT_EQ(0x1F, row[0]);
    EXPECT_EQ(0xFF, row[1]);
}

}  // namespace
