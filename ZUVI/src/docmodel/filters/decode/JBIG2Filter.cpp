#include "filters/decode/JBIG2Filter.h"

#include <cstdlib>

extern "C" {
#include <jbig2.h>
}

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

}  // namespace

bool CJBIG2_Filter::Decode(const uint8_t* data, uint64_t length, uint8_t** output,
                           uint64_t* outputLength) {
  *output = nullptr;
  *outputLength = 0;
  if (!data || length == 0) return false;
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
  return CJBIG2_Filter::Decode(joined.data(), joined.size(), output, outputLength);
}

}  // namespace Core
