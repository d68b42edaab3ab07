// Inline images and image XObjects: their descriptions, samples, masks,
// colour keys and matte, new images and crops.
#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

#include "content/Images.h"
#include "filters/decode/FilterCommon.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "hft/ImageCrop.h"
#include "resources/ColorSpace.h"
#include "resources/Image.h"
#include "resources/XObject.h"
#include "util/Geometry.h"

namespace DazedIver {

// For a 100 x 50 image, a rectangle with left 80, right 20, top -10 and bottom 25 becomes columns
// 20 to 80 and rows 0 to 25, so part is (0.2, 0, 0.8, 0.5). When the answer is false, part is not
// written.
bool CropPart(const SLRectI& rect, int width, int height, Math::Rectangle& part) {
  // A size of 0 would divide by zero below, and a negative one would give std::clamp an upper
  // bound under its lower one, which is undefined.
  if (width <= 0 || height <= 0) return false;
  const int left = std::clamp(std::min(rect.left, rect.right), 0, width);
  const int right = std::clamp(std::max(rect.left, rect.right), 0, width);
  const int top = std::clamp(std::min(rect.top, rect.bottom), 0, height);
  const int bottom = std::clamp(std::max(rect.top, rect.bottom), 0, height);
  // A rectangle wholly outside collapses in the clamp: columns 120 to 150 of a 100-wide image both
  // become 100 and are refused here.
  if (right <= left || bottom <= top) return false;
  part = Math::Rectangle(float(left) / float(width), float(top) / float(height), float(right) / float(width),
                         float(bottom) / float(height));
  return true;
}

namespace {
std::shared_ptr<Core::XObjectImage> CropSamples(const Core::XObjectImage& source, const Math::Rectangle& part) {
  const auto image = source.GetImage();
  if (!image || !image->GetData()) return nullptr;
  return std::make_shared<Core::XObjectImage>(Core::ImageToolkit::CreateImageCrop(*image, part));
}
}  // namespace

// The part is given in fractions so that masks of another size are cut to the same area: 0.25 to
// 0.75 is columns 100 to 300 of a 400-wide image and 50 to 150 of a 200-wide mask.
std::shared_ptr<Core::XObjectImage> CropImageXObject(const Core::XObjectImage& source, const Math::Rectangle& part) {
  auto cropped = CropSamples(source, part);
  if (!cropped) return nullptr;
  if (const auto soft = source.GetSoftMask()) {
    // The explicit mask is looked at only when there is no soft mask at all. A mask without
    // samples is left out, and the crop of the image itself still succeeds.
    if (auto m = CropSamples(*soft, part)) cropped->SetSoftMask(std::move(m));
  } else if (const auto hard = source.GetMask()) {
    if (auto m = CropSamples(*hard, part)) cropped->SetMask(std::move(m));
  }
  // The key holds ranges of sample values, not positions, so it fits the cropped image unchanged.
  cropped->m_ColorKey = source.m_ColorKey;
  return cropped;
}

}  // namespace DazedIver

namespace {

using DazedIver::CropPart;

// Gives null for a null handle, for a record without an element and for an element of another
// kind; the type check is what makes the static_cast valid. The pointer is borrowed from the
// record and adds no reference.
Core::InlineImage* AsInline(_PDEElementRec* e) {
  return e && e->element && e->element->GetType() == Core::kElementInlineImage
             ? static_cast<Core::InlineImage*>(e->element.get())
             : nullptr;
}

// Same rules as AsInline, with the XObject's family as the check before the cast.
Core::XObjectImage* AsImageX(_PDEXObjectRec* x) {
  return x && x->xobject && x->xobject->GetFamily() == Core::XObject::kImage
             ? static_cast<Core::XObjectImage*>(x->xobject.get())
             : nullptr;
}

// Components a caller's buffer holds per pixel: the colour space's, one for
// an image mask (or an image without a space).
size_t ComponentsOf(const Core::Image& image) {
  if (image.IsImageMask()) return 1;
  return size_t(std::max(1, image.GetComponents()));
}

// Fills in the description but leaves the record's size field alone, which belongs to the caller.
void WriteAttrs(const Core::Image& image, _PDEImageAttrs* attrs) {
  attrs->imageMask = image.IsImageMask() ? 1 : 0;
  attrs->width = image.GetWidth();
  attrs->height = image.GetHeight();
  attrs->bitsPerComponent = image.GetBitsPerComponent();
}

// At most one pair per component: a longer Decode in the file must not
// write past the caller's buffer.
int32_t WriteDecode(const Core::Image& image, float* out) {
  const auto& decode = image.GetDecode();
  if (decode.empty()) return PDResultNotFound;
  // The caller's buffer needs two floats per component. An image of one component with four Decode
  // pairs writes out[0] and out[1] and drops the rest; one of three components fills at most
  // out[0] to out[5].
  const size_t n = std::min(decode.size(), ComponentsOf(image));
  for (size_t k = 0; k < n; ++k) {
    out[2 * k] = decode[k].min;
    out[2 * k + 1] = decode[k].max;
  }
  return PDResultOK;
}

// Splits the 64-bit id with the low half first: 0x100000002 gives out[0] = 2 and out[1] = 1. A
// half with its top bit set comes out negative, so a caller who joins them again must go through
// uint32_t.
void WriteUID(uint64_t id, int32_t* out) {
  out[0] = int32_t(uint32_t(id & 0xFFFFFFFFu));
  out[1] = int32_t(uint32_t(id >> 32));
}

// The four intents an image can name; another value has no name to be
// written under.
bool IsIntent(int32_t v) {
  // Relies on the four enumerators being consecutive, with these two at the ends.
  return v >= Core::RenderingIntent_Perceptual && v <= Core::RenderingIntent_AbsoluteColorimetric;
}

// Null sorts before everything else. std::less is used because it orders pointers to unrelated
// objects, which the plain operator does not promise.
int32_t Order(const void* a, const void* b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return std::less<const void*>()(a, b) ? -1 : 1;
}

// Wraps the work that makes images, so that a standard exception such as a failed allocation
// becomes PDResultFailed instead of leaving an extern "C" function.
template <class F>
int32_t Guarded(F f) {
  try {
    return f();
  } catch (const std::exception&) {
    return PDResultFailed;
  }
}

}  // namespace

// ------------------------------------------------------------ inline images

extern "C" int32_t PDEInlineImageCompare(_PDEElementRec* a, _PDEElementRec* b) {
  // Compares the elements behind the handles, so two records of one element are equal; a record
  // without an element stands for itself. The order is one of addresses and has no meaning beyond
  // this run of the program.
  return Order(a && a->element ? a->element.get() : static_cast<void*>(a),
               b && b->element ? b->element.get() : static_cast<void*>(b));
}

extern "C" int32_t PDEInlineImageGetAttrs(_PDEElementRec* e, _PDEImageAttrs* attrs) {
  // The null check comes before AsInline, which answers null for a null handle as well as for a
  // wrong kind; without it the caller would get PDResultWrongKind for a missing argument.
  if (!e || !attrs) return PDResultInvalidArgument;
  const Core::InlineImage* ii = AsInline(e);
  if (!ii) return PDResultWrongKind;
  if (!ii->m_Image) return PDResultMissingObject;
  WriteAttrs(*ii->m_Image, attrs);
  return PDResultOK;
}

extern "C" int32_t PDEInlineImageGetColorSpace(_PDEElementRec* e, _PDEColorSpaceRec** out) {
  if (!e || !out) return PDResultInvalidArgument;
  const Core::InlineImage* ii = AsInline(e);
  if (!ii) return PDResultWrongKind;
  // The conditional yields a temporary, which the const reference keeps alive to the end of the
  // function. An image without a colour space, or an element without an image, gives a null handle
  // and PDResultOK.
  const auto& space = ii->m_Image ? ii->m_Image->GetImageColorSpace() : nullptr;
  *out = space ? new _PDEColorSpaceRec(space) : nullptr;
  return PDResultOK;
}

// Unlike the attributes, a missing image is no error here: it reads as 0 with PDResultOK. The
// setter does refuse it, having nowhere to keep the value.
extern "C" int32_t PDEInlineImageGetInterpolate(_PDEElementRec* e, uint8_t* v) {
  if (!e || !v) return PDResultInvalidArgument;
  const Core::InlineImage* ii = AsInline(e);
  if (!ii) return PDResultWrongKind;
  *v = ii->m_Image && ii->m_Image->GetInterpolate() ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDEInlineImageGetIntent(_PDEElementRec* e, int32_t* v) {
  if (!e || !v) return PDResultInvalidArgument;
  const Core::InlineImage* ii = AsInline(e);
  if (!ii) return PDResultWrongKind;
  *v = ii->m_Image ? ii->m_Image->GetIntent() : Core::RenderingIntent_RelativeColorimetric;
  return PDResultOK;
}

extern "C" int32_t PDEInlineImageSetInterpolate(_PDEElementRec* e, int32_t v) {
  if (!e) return PDResultInvalidArgument;
  const Core::InlineImage* ii = AsInline(e);
  if (!ii) return PDResultWrongKind;
  if (!ii->m_Image) return PDResultMissingObject;
  ii->m_Image->SetInterpolate(v != 0);
  return PDResultOK;
}

extern "C" int32_t PDEInlineImageSetIntent(_PDEElementRec* e, int32_t v) {
  // The range is checked before the cast to RenderingIntent further down, so no unnamed value
  // reaches the image.
  if (!e || !IsIntent(v)) return PDResultInvalidArgument;
  const Core::InlineImage* ii = AsInline(e);
  if (!ii) return PDResultWrongKind;
  if (!ii->m_Image) return PDResultMissingObject;
  ii->m_Image->SetIntent(Core::RenderingIntent(v));
  return PDResultOK;
}

extern "C" int32_t PDEInlineImageGetDecodeArray(_PDEElementRec* e, float* out) {
  if (!e || !out) return PDResultInvalidArgument;
  const Core::InlineImage* ii = AsInline(e);
  if (!ii) return PDResultWrongKind;
  return ii->m_Image ? WriteDecode(*ii->m_Image, out) : PDResultNotFound;
}

// The pointer comes without a length and without a reference, so the caller has to work out the
// size from the attributes and keep the element alive while reading.
extern "C" int32_t PDEInlineImageGetData(_PDEElementRec* e, const void** data) {
  if (!e || !data) return PDResultInvalidArgument;
  const Core::InlineImage* ii = AsInline(e);
  if (!ii) return PDResultWrongKind;
  *data = ii->m_Image ? ii->m_Image->GetData() : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEInlineImageGetUID(_PDEElementRec* e, int32_t* uid) {
  if (!e || !uid) return PDResultInvalidArgument;
  const Core::InlineImage* ii = AsInline(e);
  if (!ii) return PDResultWrongKind;
  // An element without an image gets id 0, so both halves are 0.
  WriteUID(ii->m_Image ? ii->m_Image->GetID() : 0, uid);
  return PDResultOK;
}

extern "C" int32_t PDECreateInlineImageCrop(_PDEElementRec* e, const SLRectI* rect, _PDEElementRec** out) {
  if (!e || !rect || !out) return PDResultInvalidArgument;
  const Core::InlineImage* ii = AsInline(e);
  if (!ii) return PDResultWrongKind;
  if (!ii->m_Image || !ii->m_Image->GetData()) return PDResultMissingObject;
  Math::Rectangle part;
  if (!CropPart(*rect, ii->m_Image->GetWidth(), ii->m_Image->GetHeight(), part)) return PDResultInvalidArgument;
  return Guarded([&] {
    auto cropped = Core::ImageToolkit::CreateImageCrop(*ii->m_Image, part);
    // The parameters are copied, so the source element keeps its own matrix and the crop inherits
    // the rest of its state.
    Core::GraphicsParams params = ii->m_Params;
    const float l = part.Left(), r = part.Right(), t = std::min(part.Top(), part.Bottom()),
                b = std::max(part.Top(), part.Bottom());
    // An image fills the unit square with y going up, while part counts rows from the top, hence 1
    // - b. For the part (0.2, 0, 0.8, 0.5) the first matrix is (0.6, 0, 0, 0.5, 0.2, 0.5), which
    // sends the square to x 0.2 to 0.8 and y 0.5 to 1. The source's matrix is applied after it, so
    // the crop lies where its samples lay before.
    params.ctm = Math::Matrix(r - l, 0, 0, b - t, l, 1 - b) * ii->m_Params.ctm;
    *out = new _PDEElementRec(std::make_shared<Core::InlineImage>(std::move(cropped), params));
    return int32_t(PDResultOK);
  });
}

// ---------------------------------------------------------------- XObjects

extern "C" int32_t PDEXObjectCompare(_PDEXObjectRec* a, _PDEXObjectRec* b) {
  return Order(a && a->xobject ? a->xobject.get() : static_cast<void*>(a),
               b && b->xobject ? b->xobject.get() : static_cast<void*>(b));
}

extern "C" int32_t PDEXObjectGetType(_PDEXObjectRec* x, int32_t* type) {
  if (!x || !type || !x->xobject) return PDResultInvalidArgument;
  // The numbers reported are fixed here and do not depend on the values of the family enumeration;
  // a family not named gives 3.
  switch (x->xobject->GetFamily()) {
    case Core::XObject::kForm: *type = 0; break;
    case Core::XObject::kImage: *type = 1; break;
    case Core::XObject::kPostScript: *type = 2; break;
    default: *type = 3; break;
  }
  return PDResultOK;
}

// Declares ix and image in the calling function and may return from it, so it can be used once per
// function and comes after the null check on x. The image may still be null, which each caller has
// to handle; the shared pointer keeps it alive during the call.
#define IMAGE_X_OR_FAIL(x)                                        \
  Core::XObjectImage* ix = AsImageX(x);                           \
  if (!ix) return PDResultWrongKind;                              \
  const std::shared_ptr<Core::Image> image = ix->GetImage()

extern "C" int32_t PDEImageXObjectGetAttrs(_PDEXObjectRec* x, _PDEImageAttrs* attrs) {
  // The caller fills in size beforehand. A record of another size is refused before a field is
  // written, so a different layout is not overrun.
  if (!x || !attrs || attrs->size != sizeof(_PDEImageAttrs)) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  if (!image) return PDResultMissingObject;
  WriteAttrs(*image, attrs);
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectGetColorSpace(_PDEXObjectRec* x, _PDEColorSpaceRec** out) {
  if (!x || !out) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  const auto space = image ? image->GetImageColorSpace() : nullptr;
  *out = space ? new _PDEColorSpaceRec(space) : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectGetInterpolate(_PDEXObjectRec* x, uint8_t* v) {
  if (!x || !v) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  *v = image && image->GetInterpolate() ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectGetIntent(_PDEXObjectRec* x, int32_t* v) {
  if (!x || !v) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  *v = image ? image->GetIntent() : Core::RenderingIntent_RelativeColorimetric;
  return PDResultOK;
}

// The image belongs to the XObject: its next save writes the new value.
extern "C" int32_t PDEImageXObjectSetInterpolate(_PDEXObjectRec* x, int32_t v) {
  if (!x) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  if (!image) return PDResultMissingObject;
  image->SetInterpolate(v != 0);
  // Marked after the value is in place; the earlier returns leave the XObject unmarked.
  ix->MarkModified();
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectSetIntent(_PDEXObjectRec* x, int32_t v) {
  if (!x || !IsIntent(v)) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  if (!image) return PDResultMissingObject;
  image->SetIntent(Core::RenderingIntent(v));
  ix->MarkModified();
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectGetDecodeArray(_PDEXObjectRec* x, float* out) {
  if (!x || !out) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  return image ? WriteDecode(*image, out) : PDResultNotFound;
}

extern "C" int32_t PDEImageXObjectGetData(_PDEXObjectRec* x, const void** data) {
  if (!x || !data) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  *data = image ? image->GetData() : nullptr;
  return PDResultOK;
}

// Samples not written yet are zero (the image's own buffer starts zeroed),
// so no heap bytes reach a saved file.
extern "C" int32_t PDEImageXObjectGetWritableData(_PDEXObjectRec* x, void** data) {
  if (!x || !data) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  if (!image) return PDResultMissingObject;
  // Getting a writable buffer may have to allocate it, so it runs under Guarded.
  return Guarded([&] {
    *data = image->GetWritableData();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEImageXObjectGetUID(_PDEXObjectRec* x, int32_t* uid) {
  if (!x || !uid) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  WriteUID(image ? image->GetID() : 0, uid);
  return PDResultOK;
}

// No mask is a null handle with PDResultOK. Otherwise the caller gets a new record to release.
extern "C" int32_t PDEImageXObjectGetMask(_PDEXObjectRec* x, _PDEXObjectRec** out) {
  if (!x || !out) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  *out = ix->GetMask() ? new _PDEXObjectRec(ix->GetMask()) : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectSetMask(_PDEXObjectRec* x, _PDEXObjectRec* mask) {
  if (!x) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  // The mask must itself be an image XObject, which makes the static_pointer_cast below valid. A
  // wrong kind is refused before the current mask is replaced, and a null mask removes it.
  if (mask && !AsImageX(mask)) return PDResultWrongKind;
  ix->SetMask(mask ? std::static_pointer_cast<Core::XObjectImage>(mask->xobject) : nullptr);
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectGetSMask(_PDEXObjectRec* x, _PDEXObjectRec** out) {
  if (!x || !out) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  *out = ix->GetSoftMask() ? new _PDEXObjectRec(ix->GetSoftMask()) : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectSetSMask(_PDEXObjectRec* x, _PDEXObjectRec* mask) {
  if (!x) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  if (mask && !AsImageX(mask)) return PDResultWrongKind;
  ix->SetSoftMask(mask ? std::static_pointer_cast<Core::XObjectImage>(mask->xobject) : nullptr);
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectGetColorKey(_PDEXObjectRec* x, int32_t* out) {
  if (!x || !out) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  if (ix->m_ColorKey.empty()) return PDResultNotFound;
  // The buffer needs two integers per component, low and high side by side. Without an image to
  // tell the component count, one pair is written at most.
  const size_t n = std::min(ix->m_ColorKey.size(), image ? ComponentsOf(*image) : size_t(1));
  for (size_t k = 0; k < n; ++k) {
    out[2 * k] = ix->m_ColorKey[k].first;
    out[2 * k + 1] = ix->m_ColorKey[k].second;
  }
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectSetColorKey(_PDEXObjectRec* x, const int32_t* ranges) {
  if (!x) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  // Emptied first so that the new ranges replace the old ones instead of following them; with null
  // ranges this alone removes the key.
  ix->m_ColorKey.clear();
  if (!ranges) return PDResultOK;
  const size_t n = image ? ComponentsOf(*image) : 1;
  // Reads two integers per component: for three components, ranges[0] to ranges[5] become three
  // pairs.
  for (size_t k = 0; k < n; ++k) ix->m_ColorKey.emplace_back(ranges[2 * k], ranges[2 * k + 1]);
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectGetMatteArray(_PDEXObjectRec* x, float* out) {
  if (!x || !out) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  const auto& matte = ix->GetMatteComponents();
  if (matte.empty()) return PDResultNotFound;
  // The matte is a colour of the image the mask belongs to, not of the mask
  // (whose one component would keep only its first value); callers give
  // room for the most components a colour has.
  constexpr size_t kMostMatteValues = 32;
  const size_t n = std::min(matte.size(), kMostMatteValues);
  std::copy(matte.begin(), matte.begin() + std::ptrdiff_t(n), out);
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectSetMatteArray(_PDEXObjectRec* x, const float* matte) {
  if (!x) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  // Null stores an empty list, which the getter then reports as PDResultNotFound.
  if (!matte) {
    ix->SetMatteComponents({});
    return PDResultOK;
  }
  const size_t n = image ? ComponentsOf(*image) : 1;
  ix->SetMatteComponents(std::vector<float>(matte, matte + n));
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectGetOCMD(_PDEXObjectRec* x, _PDOCMDRec** out) {
  if (!x || !out) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  // Optional content that is not a membership fails the dynamic cast and is reported like none at
  // all: a null handle with PDResultOK.
  auto membership = std::dynamic_pointer_cast<Core::OCMembership>(ix->GetOptionalContent());
  *out = membership ? new _PDOCMDRec(std::move(membership)) : nullptr;
  return PDResultOK;
}

extern "C" int32_t PDEImageXObjectSetOCMD(_PDEXObjectRec* x, _PDOCMDRec* ocmd) {
  if (!x) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  ix->SetOptionalContent(ocmd ? ocmd->membership : nullptr);
  return PDResultOK;
}

// Sizes of 0 or less, depths other than 1, 2, 4, 8 and 16, and images of
// more samples than the decoders accept are refused, so that a request can
// neither make an unusable image nor an unbounded buffer.
extern "C" int32_t PDECreateImageXObject(const _PDEImageAttrs* attrs, _PDEColorSpaceRec* space, _PDEXObjectRec** out) {
  if (!attrs || !out) return PDResultInvalidArgument;
  const int bits = attrs->bitsPerComponent;
  if (attrs->width <= 0 || attrs->height <= 0) return PDResultInvalidArgument;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return PDResultInvalidArgument;
  const bool mask = attrs->imageMask != 0;
  // An image mask needs no colour space, and one passed with it is ignored. For other images this
  // check must come before the component count, which reads the space.
  if (!mask && (!space || !space->space)) return PDResultInvalidArgument;
  const uint64_t components = mask ? 1 : uint64_t(std::max(1, space->space->GetComponentsCount()));
  // The factors are widened before they are multiplied: 100000 x 100000 x 3 is 30000000000, which
  // 32 bits cannot hold and which could wrap to a small, acceptable number.
  if (uint64_t(attrs->width) * uint64_t(attrs->height) * components > Core::kMaxImageSamples)
    return PDResultInvalidArgument;
  return Guarded([&] {
    // The caller fills in the samples afterwards through PDEImageXObjectGetWritableData.
    auto image = std::make_shared<Core::Image>(attrs->width, attrs->height, bits, mask ? nullptr : space->space,
                                               std::vector<Core::Range>(), Core::RenderingIntent_RelativeColorimetric,
                                               true, mask, nullptr, false);
    *out = new _PDEXObjectRec(std::make_shared<Core::XObjectImage>(std::move(image)));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDECreateImageXObjectCrop(_PDEXObjectRec* x, const SLRectI* rect, _PDEXObjectRec** out) {
  if (!x || !rect || !out) return PDResultInvalidArgument;
  IMAGE_X_OR_FAIL(x);
  if (!image || !image->GetData()) return PDResultMissingObject;
  Math::Rectangle part;
  if (!CropPart(*rect, image->GetWidth(), image->GetHeight(), part)) return PDResultInvalidArgument;
  return Guarded([&] {
    // Masks and colour key come along with the samples. An XObject has no placement of its own, so
    // no matrix is corrected here as it is for an inline image; whoever draws the crop has to
    // place it.
    auto cropped = DazedIver::CropImageXObject(*ix, part);
    if (!cropped) return int32_t(PDResultMissingObject);
    *out = new _PDEXObjectRec(std::move(cropped));
    return int32_t(PDResultOK);
  });
}
