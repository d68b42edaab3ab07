#include "filters/decode/JBIG2Filter.h"

#include <cstdlib>

extern "C" {
#include <jbig2.h>
}

#include "codec-libraries/CodecLibraries.h"

const uint8_t CJBIG2_Filter::JBIG2FileHeader[13] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A,
                                                    0x0A, 0x01, 0x00, 0x00, 0x00, 0x01};
const uint8_t CJBIG2_Filter::JBIG2EndOfPageSegment[11] = {0x00, 0x00, 0x00, 0x03, 0x31, 0x00,
                                                          0x01, 0x00, 0x00, 0x00, 0x00};
const uint8_t CJBIG2_Filter::JBIG2EndOfFileSegment[10] = {0x00, 0x00, 0x00, 0x04, 0x33,
                                                          0x01, 0x00, 0x00, 0x00, 0x00};

namespace {

// An allocator that refuses to hold more than a page of kMaxImageSamples
// pixels plus working room, so that a page header claiming a huge page fails
// instead of exhausting memory.
struct LimitedAllocator {
  Jbig2Allocator base;
  size_t used = 0;
  size_t limit = 0;
};

constexpr size_t kHeader = 16;

void* LimitedAlloc(Jbig2Allocator* a, size_t size) {
  auto* self = reinterpret_cast<LimitedAllocator*>(a);
  if (size > self->limit - self->used || size > SIZE_MAX - kHeader) return nullptr;
  auto* p = static_cast<uint8_t*>(std::malloc(size + kHeader));
  if (!p) return nullptr;
  *reinterpret_cast<size_t*>(p) = size;
  self->used += size;
  return p + kHeader;
}

void LimitedFree(Jbig2Allocator* a, void* ptr) {
  if (!ptr) return;
  auto* self = reinterpret_cast<LimitedAllocator*>(a);
  uint8_t* p = static_cast<uint8_t*>(ptr) - kHeader;
  self->used -= *reinterpret_cast<size_t*>(p);
  std::free(p);
}

void* LimitedRealloc(Jbig2Allocator* a, void* ptr, size_t size) {
  if (!ptr) return LimitedAlloc(a, size);
  auto* self = reinterpret_cast<LimitedAllocator*>(a);
  uint8_t* p = static_cast<uint8_t*>(ptr) - kHeader;
  const size_t old = *reinterpret_cast<size_t*>(p);
  if (size > old && (size - old > self->limit - self->used || size > SIZE_MAX - kHeader))
    return nullptr;
  auto* q = static_cast<uint8_t*>(std::realloc(p, size + kHeader));
  if (!q) return nullptr;
  *reinterpret_cast<size_t*>(q) = size;
  self->used = self->used - old + size;
  return q + kHeader;
}

void SilentError(void*, const char*, Jbig2Severity, uint32_t) {}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Segment types whose data is a text region.
constexpr uint8_t kIntermediateTextRegion = 4;
constexpr uint8_t kImmediateTextRegion = 6;
constexpr uint8_t kImmediateLosslessTextRegion = 7;
constexpr uint8_t kSegmentTypeMask = 0x3F;
constexpr uint8_t kLongPageAssociation = 0x40;
// A referred-to count of 7 in the first byte's top three bits announces
// the long form: a 29-bit count in four bytes, then its retention bits.
constexpr uint8_t kLongReferredForm = 7;
constexpr uint32_t kLongReferredCountMask = 0x1FFFFFFF;
// The data length a segment of unknown length (an immediate generic region
// read to its end marker) gives.
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;
// A region's width, height, x, y and combination flags.
constexpr uint64_t kRegionInfoBytes = 17;
constexpr uint16_t kTextHuffman = 0x0001;
constexpr uint16_t kTextRefine = 0x0002;
constexpr uint16_t kTextRefinementTemplate = 0x8000;

}  // namespace

void CJBIG2_Filter::CapTextInstances(uint8_t* data, uint64_t length) {
  uint64_t pos = 0;
  // Each segment's header, then its data; a header cut short, or a segment
  // of unknown length, ends the walk: jbig2dec reads the rest as it can.
  while (pos + 6 <= length) {
    const uint32_t number = BigEndian32(data + pos);
    const uint8_t flags = data[pos + 4];
    pos += 5;
    uint64_t referred = data[pos] >> 5;
    if (referred == kLongReferredForm) {
      if (pos + 4 > length) return;
      referred = BigEndian32(data + pos) & kLongReferredCountMask;
      pos += 4 + (referred + 8) / 8;
    } else {
      pos += 1;
    }
    const uint64_t referredSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
    pos += referred * referredSize + ((flags & kLongPageAssociation) ? 4 : 1);
    if (pos + 4 > length) return;
    const uint32_t dataLength = BigEndian32(data + pos);
    pos += 4;
    if (dataLength == kUnknownLength || dataLength > length - pos) return;
    const uint8_t type = flags & kSegmentTypeMask;
    if (type == kIntermediateTextRegion || type == kImmediateTextRegion ||
        type == kImmediateLosslessTextRegion) {
      uint64_t at = pos + kRegionInfoBytes;
      if (at + 2 <= pos + dataLength) {
        const uint16_t textFlags = uint16_t(data[at] << 8 | data[at + 1]);
        at += 2;
        if (textFlags & kTextHuffman) at += 2;
        if ((textFlags & kTextRefine) && !(textFlags & kTextRefinementTemplate)) at += 4;
        if (at + 4 <= pos + dataLength && BigEndian32(data + at) > kMaxTextInstances) {
          data[at] = uint8_t(kMaxTextInstances >> 24);
          data[at + 1] = uint8_t(kMaxTextInstances >> 16);
          data[at + 2] = uint8_t(kMaxTextInstances >> 8);
          data[at + 3] = uint8_t(kMaxTextInstances);
        }
      }
    }
    pos += dataLength;
  }
}

bool CJBIG2_Filter::Decode(const uint8_t* data, uint64_t length, uint8_t** output,
                           uint64_t* outputLength) {
  *output = nullptr;
  *outputLength = 0;
  if (!data || length == 0 || !CodecLibraries::HaveJbig2()) return false;
  LimitedAllocator alloc;
  alloc.base.alloc = LimitedAlloc;
  alloc.base.free = LimitedFree;
  alloc.base.realloc = LimitedRealloc;
  // One bit per pixel, plus room for the decoder's own tables and regions.
  alloc.limit = size_t(Core::kMaxImageSamples / 8) * 2 + (size_t(64) << 20);
  Jbig2Ctx* ctx = jbig2_ctx_new(&alloc.base, Jbig2Options(0), nullptr, SilentError, nullptr);
  if (!ctx) return false;
  bool ok = jbig2_data_in(ctx, JBIG2FileHeader, sizeof JBIG2FileHeader) >= 0;
  for (uint64_t pos = 0; ok && pos < length; pos += 4096) {
    const size_t piece = size_t(std::min<uint64_t>(4096, length - pos));
    ok = jbig2_data_in(ctx, data + pos, piece) >= 0;
  }
  if (ok) ok = jbig2_data_in(ctx, JBIG2EndOfPageSegment, sizeof JBIG2EndOfPageSegment) >= 0;
  if (ok) ok = jbig2_data_in(ctx, JBIG2EndOfFileSegment, sizeof JBIG2EndOfFileSegment) >= 0;
  if (ok) {
    jbig2_complete_page(ctx);
    if (Jbig2Image* page = jbig2_page_out(ctx)) {
      const uint64_t size = uint64_t(page->stride) * page->height;
      if (size > 0 && page->data) {
        auto* out = new uint8_t[size_t(size)];
        for (uint64_t i = 0; i < size; ++i) out[i] = uint8_t(~page->data[i]);
        *output = out;
        *outputLength = size;
      }
      jbig2_release_page(ctx, page);
    }
  }
  jbig2_ctx_free(ctx);
  return *outputLength > 0;
}

namespace Core {

bool JBIG2DecodeFilter::Decode(const uint8_t* input, uint64_t inputLength, uint8_t** output,
                               uint64_t* outputLength) {
  ByteString joined;
  joined.reserve(parms_.Globals.size() + size_t(inputLength));
  joined.append(parms_.Globals);
  if (inputLength) joined.append(input, size_t(inputLength));
  CJBIG2_Filter::CapTextInstances(joined.data(), joined.size());
  return CJBIG2_Filter::Decode(joined.data(), joined.size(), output, outputLength);
}

}  // namespace Core
