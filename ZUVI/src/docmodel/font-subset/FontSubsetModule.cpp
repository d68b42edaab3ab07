// The font subset module: HarfBuzz's subsetter behind the table of
// FontSubsetTable.h.
#include <hb-subset.h>
#include <hb.h>

#include <limits>
#include <memory>

#include "FontSubsetTable.h"

namespace {

bool Subset(const uint8_t* program, size_t length, const uint32_t* glyphs, size_t count, FontSubset::ByteSink sink,
            void* context) {
  // The length limit comes first because HarfBuzz takes an unsigned, and the cast below would cut
  // a longer length short.
  if (!program || length == 0 || length > std::numeric_limits<unsigned>::max() || !glyphs || count == 0)
    return false;
  // The blob borrows the caller's bytes without copying them and has no release callback, so the
  // program must stay in place until this call returns.
  std::unique_ptr<hb_blob_t, decltype(&hb_blob_destroy)> blob(
      hb_blob_create(reinterpret_cast<const char*>(program), static_cast<unsigned>(length), HB_MEMORY_MODE_READONLY,
                     nullptr, nullptr),
      hb_blob_destroy);
  std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)> face(hb_face_create(blob.get(), 0), hb_face_destroy);
  std::unique_ptr<hb_subset_input_t, decltype(&hb_subset_input_destroy)> input(hb_subset_input_create_or_fail(),
                                                                               hb_subset_input_destroy);
  if (!input) return false;
  hb_set_t* set = hb_subset_input_glyph_set(input.get());
  for (size_t i = 0; i < count; ++i) hb_set_add(set, glyphs[i]);
  // Glyphs keep their indices instead of being renumbered: asked for 5 and 900, the result still
  // has them at 5 and 900, so glyph codes already written stay valid.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS);
  std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)> subset(hb_subset_or_fail(face.get(), input.get()),
                                                               hb_face_destroy);
  if (!subset) return false;
  std::unique_ptr<hb_blob_t, decltype(&hb_blob_destroy)> out(hb_face_reference_blob(subset.get()), hb_blob_destroy);
  unsigned size = 0;
  const char* data = hb_blob_get_data(out.get(), &size);
  if (!data || size == 0) return false;
  // The bytes belong to the blob released on return, so the sink has to copy what it wants to
  // keep.
  sink(context, reinterpret_cast<const uint8_t*>(data), size);
  return true;
}

const FontSubset::Table kTable{sizeof(FontSubset::Table), &Subset};

}  // namespace

// C linkage and default visibility keep the symbol findable under its plain name.
extern "C" __attribute__((visibility("default"))) const FontSubset::Table* FontSubsetGetTable() { return &kTable; }
