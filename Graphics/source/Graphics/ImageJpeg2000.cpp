/*
 * Decodes a JPEG 2000 image held in memory into four-byte RGBA pixels through OpenJPEG. The
 * library pulls its input through callbacks that move one shared offset over the caller's bytes.
 * The header is read first, so that size limits and the number of resolution levels to drop are
 * settled before the costly decode. The decoded components are then sorted into colour and
 * opacity, and each output pixel is built by sampling them at matching places. One owner object
 * holds the library handles and releases them on every return.
 */
#include "ImageCodecs.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec-libraries/CodecLibraries.h"

namespace Graphics::Codecs {

namespace {

constexpr uint8_t kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr OPJ_SIZE_T kStreamChunk = OPJ_SIZE_T(1) << 20;
constexpr OPJ_SIZE_T kEndOfStream = OPJ_SIZE_T(-1);
constexpr int kByteBits = 8;
constexpr int kMaxPrecision = 31;
constexpr uint8_t kOpaque = 255;

struct MemoryStream {
    const uint8_t* data;
    uint64_t size;
    uint64_t offset;
};

// OpenJPEG takes the all-ones value, not zero, as end of data. A request that runs past the end is
// cut short: with 10 bytes left, asking for 64 returns 10, and the next call reports the end.
OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s->offset >= s->size)
        return kEndOfStream;
    const uint64_t take = std::min<uint64_t>(n, s->size - s->offset);
    std::memcpy(buffer, s->data + s->offset, size_t(take));
    s->offset += take;
    return OPJ_SIZE_T(take);
}

// Returns the distance really moved, which is less than asked near the end; -1 means no move was
// possible. Backward skips are refused.
OPJ_OFF_T Skip(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (n < 0 || s->offset >= s->size)
        return -1;
    const uint64_t step = std::min<uint64_t>(uint64_t(n), s->size - s->offset);
    s->offset += step;
    return OPJ_OFF_T(step);
}

OPJ_BOOL Seek(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    // The position just past the last byte is accepted; the next read then reports the end.
    if (n < 0 || uint64_t(n) > s->size)
        return OPJ_FALSE;
    s->offset = uint64_t(n);
    return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

// The pointers start null and are filled one by one, so the destructor releases just what had been
// obtained when decoding stopped.
struct Decoder {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    opj_codestream_info_v2_t* info = nullptr;
    ~Decoder() {
        if (info)
            opj_destroy_cstr_info(&info);
        if (codec)
            opj_destroy_codec(codec);
        if (stream)
            opj_stream_destroy(stream);
        if (image)
            opj_image_destroy(image);
    }
};

// One component's sample as a byte, whatever its precision and sign.
uint8_t ToByte(const opj_image_comp_t& comp, OPJ_INT32 value) {
    // The clamp to 1..31 keeps the shifts below in range, whatever precision the file declares.
    const int precision = int(std::clamp<OPJ_UINT32>(comp.prec, 1, kMaxPrecision));
    int64_t v = value;
    // Signed samples are moved up by half the range: at 8 bits, -128 becomes 0 and 127 becomes
    // 255.
    if (comp.sgnd)
        v += int64_t(1) << (precision - 1);
    const int64_t top = (int64_t(1) << precision) - 1;
    v = std::clamp<int64_t>(v, 0, top);
    // Deep samples keep their top eight bits, so 4095 at 12 bits gives 255. Shallow ones are
    // stretched with rounding: 7 at 4 bits gives (1785 + 7) / 15 = 119.
    if (precision >= kByteBits)
        return uint8_t(v >> (precision - kByteBits));
    return uint8_t((v * 255 + top / 2) / top);
}

uint8_t Clamp(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Full-range YCbCr (BT.601, as sYCC has it) to RGB.
void YccToRgb(uint8_t* p) {
    constexpr double kCrToR = 1.402, kCbToG = 0.344136, kCrToG = 0.714136, kCbToB = 1.772, kMid = 128.0;
    // All three inputs are read before any output is stored, because the conversion works in
    // place.
    const double y = p[0], cb = p[1] - kMid, cr = p[2] - kMid;
    p[0] = Clamp(y + kCrToR * cr);
    p[1] = Clamp(y - kCbToG * cb - kCrToG * cr);
    p[2] = Clamp(y + kCbToB * cb);
}

// The fewest resolution levels dropped for the image to fit
// kMaxImagePixels; -1 when even the smallest level the file has is larger.
int LevelsToDrop(const opj_image_t& image, const opj_codestream_info_v2_t* info) {
    const int64_t width = int64_t(image.x1) - image.x0, height = int64_t(image.y1) - image.y0;
    OPJ_UINT32 resolutions = 1;
    // A level can be dropped only if every component has it, hence the minimum. Without this
    // information only the full size is tried.
    if (info && info->m_default_tile_info.tccp_info) {
        resolutions = info->m_default_tile_info.tccp_info[0].numresolutions;
        for (OPJ_UINT32 c = 1; c < info->nbcomps; ++c)
            resolutions = std::min(resolutions, info->m_default_tile_info.tccp_info[c].numresolutions);
    }
    for (int r = 0; r < int(std::max<OPJ_UINT32>(resolutions, 1)); ++r) {
        // Halving rounds up, as the codestream's levels do: a width of 1001 gives 501 at r = 1 and
        // 251 at r = 2.
        const int64_t w = (width + (int64_t(1) << r) - 1) >> r, h = (height + (int64_t(1) << r) - 1) >> r;
        if (w * h <= kMaxImagePixels)
            return r;
    }
    return -1;
}

}  // namespace

// A large image is read at the first of its own lower resolution levels
// that fits: the codestream holds those already, each half the one above,
// so the kept samples are every 2^r-th, filtered as the file's wavelet does.
DecodeResult DecodeJpeg2000(const uint8_t* data, size_t size, DecodedImage& out) {
    if (!CodecLibraries::HaveJpeg2000())
        return DecodeResult::Failed;
    // The length is tested first so that the comparison stays inside the data. Input without the
    // signature is treated as a bare codestream.
    const bool jp2 = size >= sizeof kJp2Signature && std::memcmp(data, kJp2Signature, sizeof kJp2Signature) == 0;
    // Declared before the decoder, so it is still alive when the stream that points to it is
    // destroyed.
    MemoryStream source{data, size, 0};
    Decoder d;
    d.stream = opj_stream_create(kStreamChunk, OPJ_TRUE);
    if (!d.stream)
        return DecodeResult::Failed;
    opj_stream_set_user_data(d.stream, &source, nullptr);
    opj_stream_set_user_data_length(d.stream, size);
    opj_stream_set_read_function(d.stream, Read);
    opj_stream_set_skip_function(d.stream, Skip);
    opj_stream_set_seek_function(d.stream, Seek);
    d.codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!d.codec)
        return DecodeResult::Failed;
    opj_set_info_handler(d.codec, Quiet, nullptr);
    opj_set_warning_handler(d.codec, Quiet, nullptr);
    opj_set_error_handler(d.codec, Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // Strict: a truncated codestream fails instead of giving a partly grey
    // picture.
    if (!opj_setup_decoder(d.codec, &parameters) || !opj_decoder_set_strict_mode(d.codec, OPJ_TRUE) ||
        !opj_read_header(d.stream, d.codec, &d.image) || !d.image)
        return DecodeResult::Failed;
    const opj_image_t& header = *d.image;
    // The bounds are unsigned and come from the file; empty or reversed extents are turned away
    // before their differences serve as sizes.
    if (header.numcomps == 0 || header.x1 <= header.x0 || header.y1 <= header.y0)
        return DecodeResult::Failed;
    if (!FitsSides(int64_t(header.x1) - header.x0, int64_t(header.y1) - header.y0))
        return DecodeResult::TooLarge;
    d.info = opj_get_cstr_info(d.codec);
    const int drop = LevelsToDrop(header, d.info);
    if (drop < 0)
        return DecodeResult::TooLarge;
    // The reduction has to be set between reading the header and decoding.
    if (drop > 0 && !opj_set_decoded_resolution_factor(d.codec, OPJ_UINT32(drop)))
        return DecodeResult::Failed;
    if (!opj_decode(d.codec, d.stream, d.image) || !opj_end_decompress(d.codec, d.stream))
        return DecodeResult::Failed;

    const opj_image_t& image = *d.image;
    // The palette, if any, is applied: components are colour, then opacity.
    const OPJ_UINT32 n = image.numcomps;
    const opj_image_comp_t* comps = image.comps;
    for (OPJ_UINT32 c = 0; c < n; ++c)
        if (!comps[c].data || comps[c].w == 0 || comps[c].h == 0)
            return DecodeResult::Failed;
    // The first component sets the size; one subsampled against it (the
    // chroma of some YCbCr files) is read at the matching place.
    const int64_t width = comps[0].w, height = comps[0].h;
    // Checked again on the decoded component, whose size reflects the dropped levels and its own
    // subsampling, before the output is allocated.
    if (!FitsBounds(width, height))
        return DecodeResult::TooLarge;
    int colours = 0;
    int alpha = -1;
    for (OPJ_UINT32 c = 0; c < n; ++c) {
        if (comps[c].alpha && alpha < 0)
            alpha = int(c);
        else if (!comps[c].alpha)
            ++colours;
    }
    const bool cmyk = image.color_space == OPJ_CLRSPC_CMYK && colours >= 4;
    // Four components without a marked opacity and without CMYK are RGB
    // with opacity last, as writers lay them out.
    if (!cmyk && alpha < 0 && colours >= 4) {
        alpha = 3;
        colours = 3;
    }
    // Fewer than three colours means the first one alone is shown as grey, as with grey plus
    // opacity.
    const bool grey = colours < 3;
    const bool ycc = !grey && (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC);
    std::vector<int> colourIndex;
    // Opacity is stepped over wherever it stands: with it at index 0 of four components, the
    // colours are 1, 2 and 3. A file holding nothing but opacity leaves the list empty and fails.
    for (OPJ_UINT32 c = 0; c < n && colourIndex.size() < (cmyk ? 4u : grey ? 1u : 3u); ++c)
        if (int(c) != alpha)
            colourIndex.push_back(int(c));
    if (colourIndex.empty())
        return DecodeResult::Failed;

    out.width = int(width);
    out.height = int(height);
    out.rgba.resize(size_t(width) * size_t(height) * 4);
    const auto sample = [&](int c, int64_t x, int64_t y) {
        const opj_image_comp_t& comp = comps[c];
        // Scales the position to the component's own grid. With a width of 101 and chroma 51 wide,
        // x = 100 reads column 50; the minimum keeps the index on the last column.
        const int64_t cx = std::min<int64_t>(comp.w - 1, x * comp.w / width);
        const int64_t cy = std::min<int64_t>(comp.h - 1, y * comp.h / height);
        return ToByte(comp, comp.data[size_t(cy) * comp.w + size_t(cx)]);
    };
    uint8_t* p = out.rgba.data();
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x, p += 4) {
            if (cmyk) {
                // Stored plainly: 0 is no ink.
                const unsigned k = 255u - sample(colourIndex[3], x, y);
                // Both factors are light left after ink: c = 51 and k = 55 give (204 * 200 + 127)
                // / 255 = 160.
                for (int i = 0; i < 3; ++i)
                    p[i] = uint8_t(((255u - sample(colourIndex[size_t(i)], x, y)) * k + 127) / 255);
            } else if (grey) {
                p[0] = p[1] = p[2] = sample(colourIndex[0], x, y);
            } else {
                for (int i = 0; i < 3; ++i)
                    p[i] = sample(colourIndex[size_t(i)], x, y);
                if (ycc)
                    YccToRgb(p);
            }
            p[3] = alpha >= 0 ? sample(alpha, x, y) : kOpaque;
        }
    return DecodeResult::Ok;
}

}  // namespace Graphics::Codecs
