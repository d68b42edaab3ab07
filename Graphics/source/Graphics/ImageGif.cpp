/*
 * Writes and reads GIF files through giflib. EncodeGif holds the whole image, counts its distinct
 * colours, settles a palette and then emits screen, control block, image descriptor and lines in
 * the order the format requires; MedianCut and Nearest come in only when the colours do not fit.
 * DecodeGif steps through the records up to the first image, noting the transparent index on the
 * way, and places the lines on the logical screen through SampledRows. Both hand giflib a callback
 * and a pointer to their own source or target.
 */
#include "ImageCodecs.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace Graphics::Codecs {

namespace {

constexpr size_t kMaxColours = 256;
constexpr int kMinMapSize = 2;
constexpr int kNoTransparency = NO_TRANSPARENT_COLOR;
constexpr uint32_t kTransparentKey = 0xFF000000u;  // above every RGB value
constexpr int kChannels = 3;
constexpr int kByteBits = 8;

// Alpha is dropped, so pixels that differ only in nonzero alpha count as one colour. Bytes 0x10,
// 0x20, 0x30 give 0x302010.
uint32_t Rgb(const uint8_t* pixel) {  // ARGB8 bytes: blue, green, red, alpha
    return (uint32_t(pixel[2]) << 16) | (uint32_t(pixel[1]) << 8) | pixel[0];
}
// Channel 0 is red: the shift is 8 * (3 - 1 - 0) = 16, which takes 0x30 out of 0x302010.
int ChannelOf(uint32_t rgb, int c) { return int((rgb >> (kByteBits * (kChannels - 1 - c))) & 0xFF); }

struct Weighted {
    uint32_t rgb;
    uint64_t count;
};

// Median cut over the distinct colours, each weighted by its pixel count:
// the box with the widest channel range is cut at its weighted median until
// there are `wanted` boxes; each box gives its weighted mean.
std::vector<uint32_t> MedianCut(std::vector<Weighted> colours, size_t wanted) {
    struct Box {
        // A box is the half-open range begin to end of the colours vector. The boxes never
        // overlap, so sorting inside one leaves the others intact.
        size_t begin, end;
        int axis = 0, range = 0;
    };
    const auto measure = [&](Box& box) {
        std::array<int, kChannels> low{255, 255, 255}, high{0, 0, 0};
        for (size_t i = box.begin; i < box.end; ++i)
            for (int c = 0; c < kChannels; ++c) {
                low[c] = std::min(low[c], ChannelOf(colours[i].rgb, c));
                high[c] = std::max(high[c], ChannelOf(colours[i].rgb, c));
            }
        // Starting below zero lets a single colour, whose range is 0, still record its axis. Equal
        // ranges go to the earlier channel.
        box.range = -1;
        for (int c = 0; c < kChannels; ++c)
            if (high[c] - low[c] > box.range) {
                box.range = high[c] - low[c];
                box.axis = c;
            }
    };
    std::vector<Box> boxes{{0, colours.size()}};
    measure(boxes[0]);
    while (boxes.size() < wanted) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.range < b.range;
        });
        // The colours are distinct, so a widest range of 0 means that every box is down to one
        // colour and nothing is left to cut.
        if (widest->range <= 0 || widest->end - widest->begin < 2)
            break;
        Box& box = *widest;
        const int axis = box.axis;
        std::sort(colours.begin() + long(box.begin), colours.begin() + long(box.end),
                  [axis](const Weighted& a, const Weighted& b) { return ChannelOf(a.rgb, axis) < ChannelOf(b.rgb, axis); });
        uint64_t total = 0;
        for (size_t i = box.begin; i < box.end; ++i)
            total += colours[i].count;
        uint64_t running = 0;
        size_t cut = box.begin + 1;
        // The loop stops one short of the end, so both halves keep at least one colour. With
        // counts 1, 1, 6 the total is 8; running reaches 2 without meeting half, and the cut falls
        // before the last colour.
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            running += colours[i].count;
            cut = i + 1;
            if (running * 2 >= total)
                break;
        }
        // The box must be finished with before push_back, which may move the vector's storage and
        // leave the reference dangling.
        Box upper{cut, box.end};
        box.end = cut;
        measure(box);
        measure(upper);
        boxes.push_back(upper);
    }
    std::vector<uint32_t> palette;
    for (const Box& box : boxes) {
        std::array<uint64_t, kChannels> sum{};
        uint64_t count = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            for (int c = 0; c < kChannels; ++c)
                sum[c] += uint64_t(ChannelOf(colours[i].rgb, c)) * colours[i].count;
            count += colours[i].count;
        }
        uint32_t rgb = 0;
        // Adding half the count rounds to nearest: one pixel of 10 and two of 20 give (50 + 1) / 3
        // = 17.
        for (int c = 0; c < kChannels; ++c)
            rgb = (rgb << kByteBits) | uint32_t((sum[c] + count / 2) / std::max<uint64_t>(count, 1));
        palette.push_back(rgb);
    }
    return palette;
}

// Uses squared distance in RGB, and the lowest index wins a tie. The count argument lets the
// caller keep the transparent entry at the end out of the search.
size_t Nearest(const std::vector<uint32_t>& palette, size_t count, uint32_t rgb) {
    size_t best = 0;
    int bestDistance = INT32_MAX;
    for (size_t i = 0; i < count; ++i) {
        int distance = 0;
        for (int c = 0; c < kChannels; ++c) {
            const int d = ChannelOf(palette[i], c) - ChannelOf(rgb, c);
            distance += d * d;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Returns what was really written; a count short of length tells giflib that the write failed.
int WriteToFile(GifFileType* gif, const GifByteType* bytes, int length) {
    return int(std::fwrite(bytes, 1, size_t(length), static_cast<std::FILE*>(gif->UserData)));
}

}  // namespace

// A fully transparent pixel takes the one transparent entry; every other
// pixel is written opaque. Up to 256 entries are kept exactly.
bool EncodeGif(std::FILE* file, int width, int height, const RowSource& rows) {
    const size_t rowBytes = size_t(width) * 4;
    // The palette goes into the file ahead of the pixels but depends on all of them, so the image
    // is buffered and gone through twice.
    std::vector<uint8_t> pixels(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y)
        rows(y, pixels.data() + rowBytes * size_t(y));

    std::unordered_map<uint32_t, uint64_t> counts;
    for (size_t i = 0; i < pixels.size(); i += 4)
        ++counts[pixels[i + 3] == 0 ? kTransparentKey : Rgb(&pixels[i])];
    const bool transparent = counts.count(kTransparentKey) != 0;
    std::vector<Weighted> colours;
    for (const auto& [rgb, count] : counts)
        if (rgb != kTransparentKey)
            colours.push_back({rgb, count});
    // The order of a hash map is unspecified. Sorting by colour makes the palette depend on the
    // pixels alone.
    std::sort(colours.begin(), colours.end(), [](const Weighted& a, const Weighted& b) { return a.rgb < b.rgb; });

    // A transparent pixel anywhere costs one entry and leaves 255 for the opaque colours.
    const size_t room = kMaxColours - (transparent ? 1 : 0);
    std::vector<uint32_t> palette;
    if (colours.size() <= room) {
        for (const Weighted& w : colours)
            palette.push_back(w.rgb);
    } else {
        // MedianCut sorts its own copy; the colours vector here keeps its size, which the exact
        // test below relies on.
        palette = MedianCut(colours, room);
    }
    const size_t opaque = palette.size();
    // The transparent entry follows the opaque ones, so its index equals their number.
    const int transparentIndex = transparent ? int(opaque) : kNoTransparency;
    if (transparent)
        palette.push_back(0);
    // A GIF colour map holds a power of two: 5 entries need 8. A single entry still gets a map of
    // 2, and unused slots are zeroed below.
    int mapSize = kMinMapSize;
    while (size_t(mapSize) < palette.size())
        mapSize *= 2;

    std::unordered_map<uint32_t, GifByteType> index;
    // With an exact palette the table is complete from the start. Otherwise it begins empty and
    // serves as a cache of Nearest results.
    const bool exact = colours.size() <= room;
    for (size_t i = 0; i < opaque && exact; ++i)
        index[palette[i]] = GifByteType(i);
    std::vector<GifByteType> line(static_cast<size_t>(width));

    int error = 0;
    GifFileType* gif = EGifOpen(file, &WriteToFile, &error);
    if (!gif)
        return false;
    bool ok = true;
    ColorMapObject* map = GifMakeMapObject(mapSize, nullptr);
    if (!map) {
        // From here on the giflib handle is open, so every way out has to close it.
        EGifCloseFile(gif, &error);
        return false;
    }
    std::memset(map->Colors, 0, sizeof(GifColorType) * size_t(mapSize));
    for (size_t i = 0; i < palette.size(); ++i)
        map->Colors[i] = GifColorType{GifByteType(ChannelOf(palette[i], 0)), GifByteType(ChannelOf(palette[i], 1)),
                                      GifByteType(ChannelOf(palette[i], 2))};
    // Selects GIF89a, the version that defines the graphics control extension.
    EGifSetGifVersion(gif, true);
    ok = EGifPutScreenDesc(gif, width, height, kByteBits, 0, map) == GIF_OK;
    // The control block applies to the image that follows it, so it must be written before the
    // image descriptor.
    if (ok && transparent) {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, transparentIndex};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
    }
    // No map is given for the image itself, so its indices refer to the screen's map.
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    // A failed step ends the loop through ok instead of returning, so the map and the handle are
    // still released below.
    for (int y = 0; ok && y < height; ++y) {
        const uint8_t* row = pixels.data() + rowBytes * size_t(y);
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = row + size_t(x) * 4;
            // The count above used the same alpha test, so a pixel that gets here implies that a
            // transparent entry exists.
            if (pixel[3] == 0) {
                line[size_t(x)] = GifByteType(transparentIndex);
                continue;
            }
            const uint32_t rgb = Rgb(pixel);
            auto found = index.find(rgb);
            // The palette is searched once for each distinct colour; further pixels of that colour
            // find the stored index.
            if (found == index.end())
                found = index.emplace(rgb, GifByteType(Nearest(palette, opaque, rgb))).first;
            line[size_t(x)] = found->second;
        }
        ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    GifFreeMapObject(map);
    // Closing comes first in the expression so that it also happens after an earlier failure. It
    // writes the end of the file and can fail itself.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

namespace {

// Offset never exceeds size, because ReadFromMemory advances it only by what it copied.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

int ReadFromMemory(GifFileType* gif, GifByteType* bytes, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (length <= 0)
        return 0;
    // Near the end of the data fewer bytes than asked for are returned, which giflib treats as a
    // read error.
    const size_t count = std::min(size_t(length), reader->size - reader->offset);
    std::memcpy(bytes, reader->data + reader->offset, count);
    reader->offset += count;
    return int(count);
}

// Closes the handle on every return from DecodeGif. The frame and map used there belong to that
// handle, so it has to live until the last line is stored.
struct ReadCloser {
    GifFileType* gif = nullptr;
    ~ReadCloser() {
        int error = 0;
        if (gif)
            DGifCloseFile(gif, &error);
    }
};

// Rows of an interlaced image come in four passes: every eighth row from
// row 0, every eighth from row 4, every fourth from row 2, every second from
// row 1.
constexpr int kInterlacePasses = 4;
constexpr int kPassStart[kInterlacePasses] = {0, 4, 2, 1};
constexpr int kPassStep[kInterlacePasses] = {8, 8, 4, 2};
constexpr size_t kGcbLength = 4;
constexpr uint8_t kOpaque = 255;

// The image rows in the order the file holds them.
std::vector<int> FileRowOrder(int height, bool interlaced) {
    std::vector<int> order;
    order.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            order.push_back(y);
        return order;
    }
    // For height 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. A pass whose start
    // lies beyond a small height adds nothing.
    for (int pass = 0; pass < kInterlacePasses; ++pass)
        for (int y = kPassStart[pass]; y < height; y += kPassStep[pass])
            order.push_back(y);
    return order;
}

}  // namespace

// The first image only, an animation's first frame, placed on the logical
// screen. What the frame leaves uncovered, and its transparent index, are
// transparent: the background colour is a hint that viewers ignore.
DecodeResult DecodeGif(const uint8_t* data, size_t size, DecodedImage& out) {
    MemoryReader reader{data, size, 0};
    int error = 0;
    ReadCloser closer;
    closer.gif = DGifOpen(&reader, &ReadFromMemory, &error);
    GifFileType* gif = closer.gif;
    if (!gif)
        return DecodeResult::Failed;
    // This value is negative and pixel indices are not, so without a control block no pixel
    // compares equal to it.
    int transparent = kNoTransparency;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return DecodeResult::Failed;
        if (record == TERMINATE_RECORD_TYPE)
            return DecodeResult::Failed;  // no image in the file
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return DecodeResult::Failed;
            // The first byte of a block is its length and the data begins after it, hence the
            // length test and block + 1. A later control block replaces the index of an earlier
            // one.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= kGcbLength) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(kGcbLength, block + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be read through, or the next record would be looked
            // for in the middle of this extension.
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return DecodeResult::Failed;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return DecodeResult::Failed;
        break;
    }
    const GifImageDesc& frame = gif->Image;
    // The frame's own colour map takes precedence over the one shared by the file.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0 || frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 ||
        frame.Top < 0)
        return DecodeResult::Failed;
    // A frame reaching past the screen widens it rather than losing pixels.
    const int64_t width = std::max<int64_t>(gif->SWidth, int64_t(frame.Left) + frame.Width);
    // A screen height of 100 with a frame of 20 rows starting at 90 gives 110.
    const int64_t height = std::max<int64_t>(gif->SHeight, int64_t(frame.Top) + frame.Height);
    SampledRows sampled;
    if (!sampled.Begin(width, height, out))
        return DecodeResult::TooLarge;
    // When nothing is dropped the pixels go straight into the image. Otherwise a full-width row is
    // filled first and Put picks the samples to keep.
    const bool direct = sampled.Step() == 1;
    std::vector<GifPixelType> line(size_t(frame.Width));
    // One buffer serves all rows. The frame covers the same columns in each, so old pixels are
    // overwritten and the columns outside it stay transparent.
    std::vector<uint8_t> canvasRow(direct ? 0 : size_t(width) * 4, 0);
    for (const int y : FileRowOrder(frame.Height, frame.Interlace)) {
        // The lines form one compressed stream, so even a row that is not kept has to be decoded
        // before it is skipped.
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
            return DecodeResult::Failed;
        const int64_t canvasY = int64_t(frame.Top) + y;
        if (!sampled.Wants(canvasY))
            continue;
        uint8_t* target = (direct ? sampled.Row(canvasY) : canvasRow.data()) + size_t(frame.Left) * 4;
        for (int x = 0; x < frame.Width; ++x, target += 4) {
            const int index = line[size_t(x)];
            // Tested before the table size, so a transparent index beyond a short table still
            // gives a transparent pixel and not black.
            if (index == transparent) {
                // Written out even though the image starts as zeros, because the shared row buffer
                // may still hold the previous row's colour here.
                std::memset(target, 0, 4);
            } else if (index < map->ColorCount) {
                const GifColorType& c = map->Colors[index];
                target[0] = c.Red;
                target[1] = c.Green;
                target[2] = c.Blue;
                target[3] = kOpaque;
            } else {
                // An index past a short colour table: black, as other
                // readers show it.
                target[0] = target[1] = target[2] = 0;
                target[3] = kOpaque;
            }
        }
        if (!direct)
            sampled.Put(canvasY, canvasRow.data());
    }
    return DecodeResult::Ok;
}

}  // namespace Graphics::Codecs
