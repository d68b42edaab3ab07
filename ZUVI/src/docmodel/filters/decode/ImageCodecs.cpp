/*
 * Converts JPEG 2000 data to 8-bit interleaved samples, and raw images to JPEG 2000 or JPEG data,
 * entirely in memory. Both decoders run OpenJPEG through DecodeJpeg2000 over a _DecodeData cursor;
 * one then drops opacity channels and scales samples to 8 bits, the other keeps the low byte of
 * each sample. Either may replace the colour space in the caller's context through
 * SettleColorSpace. The encoders first bring the image to 8 bits with UnpackTo8Bit, then hand it
 * to OpenJPEG or libjpeg. Results leave in array-new buffers, and a failed call returns false with
 * a null output.
 */
#include "filters/decode/ImageCodecs.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "codec-libraries/CodecLibraries.h"
#include "filters/decode/FilterCommon.h"

namespace Core {

uint64_t RawImageSize(const EncodableImage& image) {
  const auto cs = image.GetColorSpace();
  if (!cs || image.GetWidth() <= 0 || image.GetHeight() <= 0 || image.GetBitsPerComponent() <= 0)
    return 0;
  const uint64_t rowBits =
      uint64_t(image.GetWidth()) * uint64_t(cs->GetComponentsCount()) * uint64_t(image.GetBitsPerComponent());
  // Each row is rounded up to whole bytes before multiplying by the height: 3 rows of 10 one-bit
  // gray pixels take 3 * ((10 + 7) / 8) = 6 bytes, not the 4 that 30 packed bits would need.
  return uint64_t(image.GetHeight()) * ((rowBits + 7) / 8);
}

namespace {

// ---------------------------------------------------------------------------
// OpenJPEG plumbing

// Encoded data in memory; for encoding, a fixed area that may not overflow.
struct _DecodeData {
  uint8_t* data;
  uint64_t length;
  // The next byte to read or write. Seeking may move it backwards, so after encoding it need not
  // mark the end of the output.
  uint64_t pos;
  // The furthest position a write has reached, which is the size of the encoded file. The JP2
  // encoder seeks back to fill in a box length once the codestream is done, and this value
  // survives that.
  uint64_t written;
};

OPJ_SIZE_T opj_read_memory(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* d = static_cast<_DecodeData*>(user);
  // OpenJPEG takes size_t(-1), not 0, as the end of the data. Before the end a short count is
  // fine: with 10 bytes left and 100 asked for, 10 are copied.
  if (d->pos >= d->length) return OPJ_SIZE_T(-1);
  const uint64_t take = std::min<uint64_t>(n, d->length - d->pos);
  std::memcpy(buffer, d->data + d->pos, size_t(take));
  d->pos += take;
  return OPJ_SIZE_T(take);
}

OPJ_SIZE_T opj_write_memory(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* d = static_cast<_DecodeData*>(user);
  // Comparing n with the remaining room, after ruling out pos > length, avoids the wrap that pos +
  // n could have. A write that does not fit is refused whole and fails the encode.
  if (d->pos > d->length || n > d->length - d->pos) return OPJ_SIZE_T(-1);
  std::memcpy(d->data + d->pos, buffer, n);
  d->pos += n;
  d->written = std::max(d->written, d->pos);
  return n;
}

OPJ_OFF_T opj_skip_memory(OPJ_OFF_T n, void* user) {
  auto* d = static_cast<_DecodeData*>(user);
  if (d->pos >= d->length) return -1;
  // Skips go forward only and stop at the end of the area; the distance really moved is returned.
  // The encoder uses them too, to leave room for a header it writes later.
  const uint64_t step = n <= 0 ? 0 : std::min<uint64_t>(uint64_t(n), d->length - d->pos);
  d->pos += step;
  return OPJ_OFF_T(step);
}

OPJ_BOOL opj_seek_memory(OPJ_OFF_T n, void* user) {
  auto* d = static_cast<_DecodeData*>(user);
  // The target is clamped to 0..length, so pos stays a valid offset for the next read or write.
  d->pos = n <= 0 ? 0 : std::min<uint64_t>(uint64_t(n), d->length);
  return OPJ_TRUE;
}

void opj_info_callback(const char*, void*) {}
void opj_warning_callback(const char*, void*) {}
void opj_error_callback(const char*, void*) {}

const uint8_t kJP2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                   0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

// Owns the three OpenJPEG objects of one decode or encode, so that every early return releases
// what exists by then. Members not yet created are null and are skipped.
struct CJPX_Decoder {
  opj_image_t* image = nullptr;
  opj_codec_t* codec = nullptr;
  opj_stream_t* stream = nullptr;
  ~CJPX_Decoder() {
    if (codec) opj_destroy_codec(codec);
    if (stream) opj_stream_destroy(stream);
    if (image) opj_image_destroy(image);
  }
};

opj_stream_t* MakeStream(_DecodeData* d, bool input) {
  opj_stream_t* s = opj_stream_create(1 << 20, input ? OPJ_TRUE : OPJ_FALSE);
  if (!s) return nullptr;
  // The null argument is the free callback: the stream does not own d, which has to stay alive for
  // as long as the stream reads or writes.
  opj_stream_set_user_data(s, d, nullptr);
  // OpenJPEG works out from this length how many bytes are left, for example to size a last box
  // that runs to the end of the data.
  opj_stream_set_user_data_length(s, d->length);
  opj_stream_set_read_function(s, opj_read_memory);
  opj_stream_set_write_function(s, opj_write_memory);
  opj_stream_set_skip_function(s, opj_skip_memory);
  opj_stream_set_seek_function(s, opj_seek_memory);
  return s;
}

void SilenceCodec(opj_codec_t* codec) {
  opj_set_info_handler(codec, opj_info_callback, nullptr);
  opj_set_warning_handler(codec, opj_warning_callback, nullptr);
  opj_set_error_handler(codec, opj_error_callback, nullptr);
}

// Decodes the whole image; the palette is left unapplied when asked. The
// image's size is checked against kMaxImageSamples before decoding.
bool DecodeJpeg2000(_DecodeData* d, bool ignorePalette, CJPX_Decoder& dec) {
  if (!CodecLibraries::HaveJpeg2000()) return false;
  dec.stream = MakeStream(d, true);
  if (!dec.stream) return false;
  // OpenJPEG has to be told which format it gets, so the leading 12 bytes decide: the JP2
  // signature selects the boxed format, anything else is tried as a raw codestream.
  const bool jp2 = d->length >= 12 && std::memcmp(d->data, kJP2Signature, 12) == 0;
  dec.codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!dec.codec) return false;
  SilenceCodec(dec.codec);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  // Without this flag OpenJPEG would expand one component of palette indices into the palette's
  // colour components, and the indices would no longer fit the Indexed space of the dictionary.
  if (ignorePalette) parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
  if (!opj_setup_decoder(dec.codec, &parameters)) return false;
  if (!opj_read_header(dec.stream, dec.codec, &dec.image) || !dec.image) return false;
  const opj_image_t* im = dec.image;
  // Requiring x1 > x0 and y1 > y0 also keeps the unsigned subtractions below from wrapping to huge
  // sizes.
  if (im->numcomps == 0 || im->x1 <= im->x0 || im->y1 <= im->y0) return false;
  const uint64_t samples = uint64_t(im->x1 - im->x0) * (im->y1 - im->y0) * im->numcomps;
  if (samples > kMaxImageSamples) return false;
  if (!opj_decode(dec.codec, dec.stream, dec.image)) return false;
  if (!opj_end_decompress(dec.codec, dec.stream)) return false;
  return true;
}

// Whether the image's dictionary gives an Indexed space: the samples are then
// its indices, and a palette in the JP2 header is left unapplied. Any other
// space the dictionary names takes the palette's colours, as other readers
// draw them.
bool NamesIndexedSpace(const DecodeContext* context) {
  return context && context->colorSpace && context->colorSpace->GetFamily() == kFamilyIndexed;
}

// The colour space of n decoded components: a supplied one that fits keeps
// its place, an Indexed one gives way to a fitting base, otherwise the
// decoder's own space picks a device space (the shared defaults, or new
// instances for the plain buffer decoder).
void SettleColorSpace(DecodeContext& context, int n, OPJ_COLOR_SPACE space, bool sharedDefaults) {
  const auto& cs = context.colorSpace;
  // This is where an Indexed space stays with a single component of indices. Had a palette been
  // applied and given 3 components, an Indexed space over an RGB base would fail here and be
  // replaced by that base below.
  if (cs && cs->GetComponentsCount() == n) return;
  if (n >= 2 && cs && cs->GetFamily() == kFamilyIndexed && cs->GetIndexedBase() &&
      cs->GetIndexedBase()->GetComponentsCount() == n) {
    context.colorSpace = cs->GetIndexedBase();
  } else if (n == 4) {
    context.colorSpace = sharedDefaults ? DecodeColorSpaces::DefaultCmyk() : DecodeColorSpaces::NewDeviceCmyk();
  } else if (space == OPJ_CLRSPC_GRAY) {
    context.colorSpace = sharedDefaults ? DecodeColorSpaces::DefaultGray() : DecodeColorSpaces::NewDeviceGray();
  } else if (space == OPJ_CLRSPC_SRGB) {
    context.colorSpace = sharedDefaults ? DecodeColorSpaces::DefaultRgb() : DecodeColorSpaces::NewDeviceRgb();
  }
}

// The boxes of a JP2 box sequence, each as its type and payload.
template <typename Visit>
void ForEachBox(const uint8_t* data, uint64_t length, Visit&& visit) {
  uint64_t pos = 0;
  while (length - pos >= 8) {
    uint64_t size = (uint64_t(data[pos]) << 24) | (uint64_t(data[pos + 1]) << 16) |
                    (uint64_t(data[pos + 2]) << 8) | uint64_t(data[pos + 3]);
    uint64_t header = 8;
    // A 32-bit size of 1 announces a 64-bit size after the type, which makes the header 16 bytes
    // long. The type stays at offset 4 in both forms.
    if (size == 1) {
      if (length - pos < 16) return;
      size = 0;
      for (int i = 0; i < 8; ++i) size = (size << 8) | data[pos + 8 + i];
      header = 16;
    } else if (size == 0) {
      size = length - pos;  // the last box runs to the end
    }
    // A size below the header length would make the payload length wrap, and one beyond the data
    // would let visit read past it. Passing both tests also means pos advances by at least 8 and
    // never exceeds length, so length - pos in the loop condition cannot wrap.
    if (size < header || size > length - pos) return;
    visit(data + pos + 4, data + pos + header, size - header);
    pos += size;
  }
}

// The components that a JP2 header's channel definitions (cdef) mark as
// opacity. OpenJPEG flags them itself only when it applies the header's
// palette and channel boxes, which it is told not to do when the dictionary
// names an Indexed space; and without a palette, channel n is component n.
std::vector<bool> OpacityChannels(const uint8_t* data, uint64_t length, int components) {
  std::vector<bool> opacity(size_t(components), false);
  bool palette = false;
  const uint8_t* cdef = nullptr;
  uint64_t cdefLength = 0;
  // The jp2h box is itself a sequence of boxes, hence the nested walk. The cdef pointer kept from
  // it points into data, so it is still valid after both walks; if there are several cdef boxes,
  // the last one counts.
  ForEachBox(data, length, [&](const uint8_t* type, const uint8_t* payload, uint64_t size) {
    if (std::memcmp(type, "jp2h", 4) != 0) return;
    ForEachBox(payload, size, [&](const uint8_t* t, const uint8_t* p, uint64_t n) {
      if (std::memcmp(t, "pclr", 4) == 0) palette = true;
      if (std::memcmp(t, "cdef", 4) == 0) {
        cdef = p;
        cdefLength = n;
      }
    });
  });
  if (!cdef || palette || cdefLength < 2) return opacity;
  // The entry count in the box is limited to the 6-byte entries that are really there: a payload
  // of 26 bytes holds (26 - 2) / 6 = 4, even if it claims 10.
  const uint64_t entries = std::min<uint64_t>((uint64_t(cdef[0]) << 8) | cdef[1], (cdefLength - 2) / 6);
  for (uint64_t i = 0; i < entries; ++i) {
    const uint8_t* e = cdef + 2 + 6 * i;
    const int channel = (e[0] << 8) | e[1];
    const int type = (e[2] << 8) | e[3];
    // Types 1 and 2 are opacity and premultiplied opacity. The channel number comes from the data,
    // so it is checked before it serves as an index; the last two bytes of an entry are not used.
    if (channel < components && (type == 1 || type == 2)) opacity[size_t(channel)] = true;
  }
  return opacity;
}

// Full-range YCbCr (ITU-R BT.601, as sYCC and JFIF have it) to RGB, in place.
void YccToRgb(uint8_t* samples, uint64_t size) {
  constexpr double kCrToR = 1.402, kCbToG = 0.344136, kCrToG = 0.714136, kCbToB = 1.772;
  constexpr double kMid = 128.0;
  const auto toByte = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
  for (uint64_t i = 0; i + 2 < size; i += 3) {
    // All three values are read before the first is overwritten. Example: Y 76, Cb 85, Cr 255
    // gives cb -43 and cr 127, so red is 76 + 178.05, stored as 254, while green rounds to 0 and
    // blue, at -0.2, also becomes 0.
    const double y = samples[i], cb = samples[i + 1] - kMid, cr = samples[i + 2] - kMid;
    samples[i] = toByte(y + kCrToR * cr);
    samples[i + 1] = toByte(y - kCbToG * cb - kCrToG * cr);
    samples[i + 2] = toByte(y + kCbToB * cb);
  }
}

}  // namespace

bool CJPX_Filter::Decode(const uint8_t* data, uint64_t length, uint8_t** output,
                         uint64_t* outputLength, DecodeContext* context) {
  *output = nullptr;
  *outputLength = 0;
  if (!data || length == 0) return false;
  try {
    // The const_cast only fits the shared struct: when decoding, the bytes are copied from and not
    // written to.
    _DecodeData d{const_cast<uint8_t*>(data), length, 0, 0};
    CJPX_Decoder dec;
    // Must be taken before SettleColorSpace runs, since that can replace the Indexed space this
    // looks at.
    const bool indexed = NamesIndexedSpace(context);
    if (!DecodeJpeg2000(&d, indexed, dec)) return false;
    opj_image_t* im = dec.image;

    // Opacity channels are not colours: without SMaskInData a PDF reader
    // ignores them, and kept they would make RGB with alpha look like CMYK.
    // OpenJPEG marks them where it applied the channel definitions.
    const std::vector<bool> opacity =
        indexed ? OpacityChannels(data, length, int(im->numcomps)) : std::vector<bool>(im->numcomps, false);
    std::vector<const opj_image_comp_t*> comps;
    for (OPJ_UINT32 c = 0; c < im->numcomps; ++c)
      if (!im->comps[c].alpha && !opacity[c]) comps.push_back(&im->comps[c]);
    // If every component is marked as opacity, all of them are used as colours after all, so that
    // n is never 0 and comps[0] exists.
    if (comps.empty())
      for (OPJ_UINT32 c = 0; c < im->numcomps; ++c) comps.push_back(&im->comps[c]);
    const int n = int(comps.size());

    OPJ_COLOR_SPACE space = im->color_space;
    // The component count and the sampling outweigh the space the file reports. Three components
    // whose second is horizontally subsampled, while the first has equal steps both ways, are
    // taken as luma and chroma, as in a 4:2:0 image with steps 1, 2, 2.
    if (n <= 2)
      space = OPJ_CLRSPC_GRAY;
    else if (n == 3 && comps[0]->dx == comps[0]->dy && comps[1]->dx != 1)
      space = OPJ_CLRSPC_SYCC;
    else if (n == 3 && (space == OPJ_CLRSPC_UNSPECIFIED || space == OPJ_CLRSPC_UNKNOWN))
      space = OPJ_CLRSPC_SRGB;  // a raw codestream names no space

    // The image is the reference grid from its origin; a component sampled
    // every dx-th column and dy-th row (chroma of a 4:2:0 image) covers it
    // with each of its samples repeated.
    if (im->x0 != 0 || im->y0 != 0) return false;
    const OPJ_UINT32 width = im->x1, height = im->y1;
    for (int i = 0; i < n; ++i) {
      const opj_image_comp_t& comp = *comps[i];
      if (comp.dx == 0 || comp.dy == 0 || comp.x0 != 0 || comp.y0 != 0) return false;
      // This bounds the lookups in the copy loop. With width 5 and dx 2, a component needs w of at
      // least 3 (3 * 2 >= 5); the last column, x = 4, then reads index 4 / 2 = 2.
      if (uint64_t(comp.w) * comp.dx < width || uint64_t(comp.h) * comp.dy < height) return false;
    }
    for (int i = 1; i < n; ++i)
      if (comps[i - 1]->prec != comps[i]->prec) return false;
    const uint64_t rowLength = uint64_t(width) * n;
    const uint64_t size = rowLength * height;
    if (size == 0 || size > kMaxImageSamples) return false;
    auto* out = new uint8_t[size_t(size)];
    // A component without data is skipped below, and its samples stay 0.
    std::memset(out, 0, size_t(size));
    for (int c = 0; c < n; ++c) {
      const opj_image_comp_t& comp = *comps[c];
      if (!comp.data) continue;
      const int prec = int(comp.prec);
      // Signed samples are centred on zero, so half the range is added: at 8 bits -128 becomes 0
      // and 127 becomes 255.
      const int64_t offset = comp.sgnd && prec > 0 ? (int64_t(1) << (prec - 1)) : 0;
      for (OPJ_UINT32 y = 0; y < height; ++y) {
        const OPJ_INT32* src = comp.data + uint64_t(y / comp.dy) * comp.w;
        uint8_t* dst = out + y * rowLength + c;
        for (OPJ_UINT32 x = 0; x < width; ++x, dst += n) {
          int64_t v = int64_t(src[x / comp.dx]) + offset;
          // Above 8 bits, half a step is added before shifting, so the result is rounded: at 16
          // bits 0x80FF gives (33023 + 128) >> 8 = 129. The top value 65535 would give 256, which
          // the clamp brings back to 255.
          if (prec < 8 && prec > 0)
            v <<= (8 - prec);
          else if (prec > 8)
            v = (v + (int64_t(1) << (prec - 9))) >> (prec - 8);
          *dst = uint8_t(std::clamp<int64_t>(v, 0, 255));
        }
      }
    }
    // The space has to become sRGB along with the samples: SettleColorSpace has no branch for sYCC
    // and would leave the context without a matching RGB space.
    if (n == 3 && space == OPJ_CLRSPC_SYCC) {
      YccToRgb(out, size);
      space = OPJ_CLRSPC_SRGB;
    }

    if (context) SettleColorSpace(*context, n, space, true);
    *output = out;
    *outputLength = size;
    return true;
  } catch (...) {
    delete[] *output;
    *output = nullptr;
    *outputLength = 0;
    return false;
  }
}

bool CJasper_Filter::Decode(const uint8_t* data, uint64_t length, uint8_t** output,
                            uint64_t* outputLength, DecodeContext* context) {
  *output = nullptr;
  *outputLength = 0;
  if (!data || length == 0) return false;
  try {
    _DecodeData d{const_cast<uint8_t*>(data), length, 0, 0};
    CJPX_Decoder dec;
    if (!DecodeJpeg2000(&d, NamesIndexedSpace(context), dec)) return false;
    opj_image_t* im = dec.image;
    const int n = int(im->numcomps);
    const uint64_t width = im->x1 - im->x0, height = im->y1 - im->y0;
    const uint64_t rowLength = width * n;
    const uint64_t size = rowLength * height;
    if (size == 0 || size > kMaxImageSamples) return false;
    auto* out = new uint8_t[size_t(size)];
    for (int c = 0; c < n; ++c) {
      const opj_image_comp_t& comp = im->comps[c];
      // Keeping prec within 1..31 makes the shifts by prec and prec - 1 valid for 32-bit values.
      const int prec = std::clamp(int(comp.prec), 1, 31);
      const uint32_t mask = uint32_t((uint64_t(1) << prec) - 1);
      for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
          uint8_t v = 255;
          // Components are read by their own width and height, without repeating samples. A
          // position outside them, or a component without data, is written as 255.
          if (comp.data && x < comp.w && y < comp.h) {
            uint32_t s = uint32_t(comp.data[y * comp.w + x]) & mask;
            // Restores the sign within the sample's own width, which shows in the low byte below 8
            // bits: a 4-bit -3 is 0xD after the mask, its top bit is set, and the byte becomes
            // 0xFD.
            if (comp.sgnd && (s >> (prec - 1)) & 1u) s |= ~mask;
            v = uint8_t(s & 0xFFu);
          }
          out[y * rowLength + x * n + c] = v;
        }
      }
    }
    if (context) {
      OPJ_COLOR_SPACE space = im->color_space;
      // A raw codestream names no space, so 1 component is taken as gray and 3 as RGB. Four need
      // no guess, as SettleColorSpace goes by the count there.
      if (space == OPJ_CLRSPC_UNSPECIFIED || space == OPJ_CLRSPC_UNKNOWN)
        space = n == 1 ? OPJ_CLRSPC_GRAY : n == 3 ? OPJ_CLRSPC_SRGB : space;
      SettleColorSpace(*context, n, space, false);
    }
    *output = out;
    *outputLength = size;
    return true;
  } catch (...) {
    delete[] *output;
    *output = nullptr;
    *outputLength = 0;
    return false;
  }
}

// ---------------------------------------------------------------------------
// Encoders

namespace {

// The image's samples as 8-bit values, interleaved; empty when the image
// cannot be read.
std::vector<uint8_t> UnpackTo8Bit(const EncodableImage& image, int& components) {
  components = 0;
  const uint64_t raw = RawImageSize(image);
  // A nonzero raw size also proves that there is a colour space and that the dimensions are
  // positive, which the lines below depend on. Data shorter than raw is refused, so the row reads
  // stay inside it.
  if (raw == 0 || raw > kMaxCollectedBytes || image.GetDataSize() < raw || !image.GetData())
    return {};
  components = image.GetColorSpace()->GetComponentsCount();
  const int bpc = image.GetBitsPerComponent();
  const uint64_t w = uint64_t(image.GetWidth()), h = uint64_t(image.GetHeight());
  const uint64_t rowBytes = raw / h;
  const uint64_t perRow = w * uint64_t(components);
  std::vector<uint8_t> out(size_t(perRow * h));
  const uint8_t* data = image.GetData();
  for (uint64_t y = 0; y < h; ++y) {
    const uint8_t* row = data + y * rowBytes;
    for (uint64_t i = 0; i < perRow; ++i) {
      uint32_t v;
      if (bpc == 8) {
        v = row[i];
      } else if (bpc == 16) {
        // 16-bit samples are stored high byte first, so this keeps the high byte and drops the low
        // one.
        v = row[2 * i];
      } else if (bpc < 8) {
        const uint64_t bit = i * uint64_t(bpc);
        const uint32_t max = (1u << bpc) - 1;
        // Samples are packed from the top bit down. At 2 bits, sample 1 starts at bit 2 and is
        // shifted by 8 - 2 - 2 = 4; a value of 2 is then scaled to 2 * 255 / 3 = 170, so that the
        // largest value becomes 255.
        v = (uint32_t(row[bit >> 3]) >> (8 - bpc - (bit & 7))) & max;
        v = v * 255u / max;
      } else {
        v = 0;
      }
      out[size_t(y * perRow + i)] = uint8_t(v);
    }
  }
  return out;
}

}  // namespace

bool CJasper_Filter::EncodeJPX(const EncodableImage* image, uint8_t** output,
                               uint64_t* outputLength, int quality, int tileSize) {
  *output = nullptr;
  *outputLength = 0;
  if (!image || !CodecLibraries::HaveJpeg2000()) return false;
  int n = 0;
  const std::vector<uint8_t> samples = UnpackTo8Bit(*image, n);
  if (samples.empty() || n <= 0) return false;
  const OPJ_UINT32 w = OPJ_UINT32(image->GetWidth()), h = OPJ_UINT32(image->GetHeight());

  std::vector<opj_image_cmptparm_t> parms(static_cast<size_t>(n));
  for (auto& p : parms) {
    std::memset(&p, 0, sizeof p);
    p.dx = p.dy = 1;
    p.w = w;
    p.h = h;
    p.prec = 8;
    p.sgnd = 0;
  }
  CJPX_Decoder enc;  // the same owner of image, codec and stream
  enc.image = opj_image_create(OPJ_UINT32(n), parms.data(), n == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  if (!enc.image) return false;
  enc.image->x0 = enc.image->y0 = 0;
  enc.image->x1 = w;
  enc.image->y1 = h;
  for (int c = 0; c < n; ++c) {
    OPJ_INT32* dst = enc.image->comps[c].data;
    // OpenJPEG keeps one plane per component, so the interleaved samples are split: with n = 3,
    // pixel 2 of component 1 comes from samples[7].
    for (size_t i = 0; i < size_t(w) * h; ++i) dst[i] = samples[i * size_t(n) + size_t(c)];
  }

  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.irreversible = 1;  // the real (9/7) wavelet
  cp.tcp_numlayers = 1;
  cp.cp_disto_alloc = 1;
  static const float kRates[] = {0.024f, 0.04f, 0.06f, 0.09f, 0.107f};
  // The table holds target sizes as fractions of the original, while OpenJPEG wants the ratio:
  // quality 0 gives 1 / 0.024, about 42:1, and quality 4 about 9:1. Any other quality gives 0,
  // meaning no target size.
  cp.tcp_rates[0] = quality >= 0 && quality <= 4 ? 1.0f / kRates[quality] : 0.0f;
  OPJ_UINT32 extent = std::min(w, h);
  // A tile size outside this range is ignored and the image is coded as a single tile.
  if (tileSize >= 128 && tileSize <= 2048) {
    cp.tile_size_on = OPJ_TRUE;
    cp.cp_tx0 = cp.cp_ty0 = 0;
    cp.cp_tdx = cp.cp_tdy = tileSize;
    extent = std::min<OPJ_UINT32>(extent, OPJ_UINT32(tileSize));
  }
  // Small images cannot carry the default number of wavelet levels.
  while (cp.numresolution > 1 && (OPJ_UINT32(1) << (cp.numresolution - 1)) > extent) --cp.numresolution;

  // The output area has a fixed size, so an encoding larger than the packed image plus 448 bytes
  // fails rather than growing the area. A 10 by 10 RGB image at 8 bits gets 300 + 448 = 748 bytes.
  const uint64_t capacity = RawImageSize(*image) + 448;
  std::vector<uint8_t> area(static_cast<size_t>(capacity));
  _DecodeData d{area.data(), capacity, 0, 0};
  enc.codec = opj_create_compress(OPJ_CODEC_JP2);
  if (!enc.codec) return false;
  SilenceCodec(enc.codec);
  if (!opj_setup_encoder(enc.codec, &cp, enc.image)) return false;
  enc.stream = MakeStream(&d, false);
  if (!enc.stream) return false;
  if (!opj_start_compress(enc.codec, enc.image, enc.stream) || !opj_encode(enc.codec, enc.stream) ||
      !opj_end_compress(enc.codec, enc.stream))
    return false;
  if (d.written == 0) return false;
  *output = new uint8_t[size_t(d.written)];
  std::memcpy(*output, area.data(), size_t(d.written));
  *outputLength = d.written;
  return true;
}

bool CJPX_Filter::Encode(const EncodableImage* image, uint8_t** output, uint64_t* outputLength,
                         int quality, int tileSize) {
  return CJasper_Filter::EncodeJPX(image, output, outputLength, quality, tileSize);
}

namespace {

struct JpegErrorExit {
  // Must stay the first member: libjpeg only knows the address of pub, and JpegEncodeErrorExit
  // casts it back to the whole struct to reach jump.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg's own handler would end the process, and a replacement may not return to libjpeg either.
// The jump lands at the setjmp in CompressJpeg, which then returns false.
void JpegEncodeErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrorExit*>(cinfo->err)->jump, 1);
}
// Replaces the default output_message, which prints to stderr.
void JpegSilent(j_common_ptr) {}

// Runs the libjpeg calls of one encode; false when libjpeg raised an error.
// Nothing with a destructor lives in this frame across the calls.
bool CompressJpeg(jpeg_compress_struct* cinfo, JpegErrorExit* err, const uint8_t* samples,
                  unsigned char** mem, unsigned long* memSize, int quality) {
  if (setjmp(err->jump)) return false;
  jpeg_mem_dest(cinfo, mem, memSize);
  // Reads the input colour space and component count, so the caller sets those first. It also
  // resets the quality to 75, so jpeg_set_quality has to follow it; a quality outside 0 to 4 keeps
  // that default.
  jpeg_set_defaults(cinfo);
  static const int kQualities[] = {50, 75, 80, 95, 100};
  if (quality >= 0 && quality <= 4) jpeg_set_quality(cinfo, kQualities[quality], TRUE);
  jpeg_start_compress(cinfo, TRUE);
  const size_t stride = size_t(cinfo->image_width) * size_t(cinfo->input_components);
  // jpeg_write_scanlines advances next_scanline itself, which both ends the loop and selects the
  // next row. The cast is needed because JSAMPROW is not const, though libjpeg only reads the row.
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<uint8_t*>(samples) + size_t(cinfo->next_scanline) * stride;
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

bool CJasper_Filter::EncodeDCT(const EncodableImage* image, uint8_t** output,
                               uint64_t* outputLength, int quality) {
  *output = nullptr;
  *outputLength = 0;
  if (!image || !CodecLibraries::HaveJpeg()) return false;
  int n = 0;
  const std::vector<uint8_t> samples = UnpackTo8Bit(*image, n);
  // 65500 is libjpeg's own limit for either side of an image.
  if (samples.empty() || n <= 0 || n > 4 || image->GetWidth() > 65500 || image->GetHeight() > 65500)
    return false;
  jpeg_compress_struct cinfo;
  JpegErrorExit err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegEncodeErrorExit;
  err.pub.output_message = JpegSilent;
  jpeg_create_compress(&cinfo);
  cinfo.image_width = JDIMENSION(image->GetWidth());
  cinfo.image_height = JDIMENSION(image->GetHeight());
  cinfo.input_components = n;
  cinfo.in_color_space = n == 1 ? JCS_GRAYSCALE : n == 3 ? JCS_RGB : n == 4 ? JCS_CMYK : JCS_UNKNOWN;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  const bool ok = CompressJpeg(&cinfo, &err, samples.data(), &mem, &memSize, quality);
  jpeg_destroy_compress(&cinfo);
  // libjpeg's buffer comes from malloc, while callers expect array-new memory, so the result is
  // copied instead of handed over.
  if (ok && mem && memSize > 0) {
    *output = new uint8_t[memSize];
    std::memcpy(*output, mem, memSize);
    *outputLength = memSize;
  }
  std::free(mem);
  return *outputLength > 0;
}

}  // namespace Core
