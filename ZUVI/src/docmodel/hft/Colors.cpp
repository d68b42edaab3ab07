// Colours, colour spaces and clip lists: handles over the model's objects,
// shared with the elements that use them.
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "content/Clipping.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "logger/Logger.h"
#include "resources/Color.h"
#include "resources/ColorSpace.h"
#include "resources/Pattern.h"
#include "support-proxy/conv.h"
#include "util/Geometry.h"

namespace {

// Creates, reads and converts colours, colour spaces and clip lists behind C handles. Each handle
// record wraps a shared pointer to a model object, so a handle made from another one, such as the
// space of a colour, refers to the same object. Calls check their pointers and indexes, then
// forward to the model, and those that convert, build a colour or measure a clip run inside
// Guarded, which turns standard exceptions into PDResultFailed. PDEColorToRGB also remembers its
// last result per thread.
constexpr LogSeverity kLogError = 1;

// f must return int32_t on every path, hence the casts in the lambdas below. The label and the
// exception text are narrow strings and are widened for the log.
template <class F>
int32_t Guarded(const char* what, F f) {
  try {
    return f();
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return PDResultFailed;
  }
}

// Intents outside the four have no transform to build.
bool IntentOf(int32_t value, Core::RenderingIntent& intent) {
  // The range test comes before the cast, so no value outside the enumeration is ever made. On
  // failure intent is left unset and must not be read.
  if (value < Core::RenderingIntent_Perceptual || value > Core::RenderingIntent_AbsoluteColorimetric) return false;
  intent = Core::RenderingIntent(value);
  return true;
}

// Serves the gray and RGB creators, whose failures are logged under the label PDECreateColor. The
// values must match the space's components in number and order, as nothing here compares them.
int32_t NewColor(std::shared_ptr<Core::ColorSpace> space, std::vector<float> values, _PDEColorRec** out) {
  if (!out) return PDResultInvalidArgument;
  return Guarded("PDECreateColor", [&] {
    *out = new _PDEColorRec(std::make_shared<Core::Color>(std::move(space), values));
    return int32_t(PDResultOK);
  });
}

}  // namespace

// ------------------------------------------------------------ colour spaces

extern "C" int32_t PDECreateColorSpace(int32_t family, _PDEColorSpaceRec** out) {
  if (!out) return PDResultInvalidArgument;
  std::shared_ptr<Core::ColorSpace> space;
  // Only the three device families can be made from a number alone. Any other family answers
  // PDResultNotImplemented and leaves out untouched.
  switch (family) {
    case Core::ColorSpaceFamily_DeviceGray:
      space = std::make_shared<Core::ColorSpaceDeviceGray>();
      break;
    case Core::ColorSpaceFamily_DeviceRGB:
      space = std::make_shared<Core::ColorSpaceDeviceRgb>();
      break;
    case Core::ColorSpaceFamily_DeviceCMYK:
      space = std::make_shared<Core::ColorSpaceDeviceCmyk>();
      break;
    default:
      return PDResultNotImplemented;
  }
  *out = new _PDEColorSpaceRec(std::move(space));
  return PDResultOK;
}

extern "C" int32_t PDEColorSpaceGetFamily(_PDEColorSpaceRec* space, int32_t* family) {
  // A handle can exist without a space inside, so the inner pointer is tested too, here and in the
  // functions below.
  if (!space || !family || !space->space) return PDResultInvalidArgument;
  *family = space->space->GetFamily();
  return PDResultOK;
}

extern "C" int32_t PDEColorSpaceGetNumComponents(_PDEColorSpaceRec* space, int32_t* count) {
  if (!space || !count || !space->space) return PDResultInvalidArgument;
  *count = space->space->GetComponentsCount();
  return PDResultOK;
}

extern "C" int32_t PDEColorSpaceGetComponentRange(_PDEColorSpaceRec* space, int32_t index, float* range) {
  if (!space || !range || !space->space) return PDResultInvalidArgument;
  // The index is tested before the space is asked: an RGB space takes 0 to 2, and 3 is out of
  // range.
  if (index < 0 || index >= space->space->GetComponentsCount()) return PDResultIndexOutOfRange;
  // The caller's array must have room for two floats, the minimum first and then the maximum.
  range[0] = space->space->GetComponentMin(index);
  range[1] = space->space->GetComponentMax(index);
  return PDResultOK;
}

extern "C" int32_t PDEColorSpacePackColor(_PDEColorSpaceRec* space, const float* values, uint8_t* packed) {
  if (!space || !values || !packed || !space->space) return PDResultInvalidArgument;
  // No lengths are passed, so the caller must size both arrays for this space.
  space->space->PackColor(values, packed);
  return PDResultOK;
}

extern "C" int32_t PDEColorSpaceUnpackColor(_PDEColorSpaceRec* space, const uint8_t* packed, float* values) {
  if (!space || !values || !packed || !space->space) return PDResultInvalidArgument;
  // The reverse of packing, with the same duty on the caller to size both arrays for the space.
  space->space->UnpackColor(packed, values);
  return PDResultOK;
}

extern "C" int32_t PDEColorSpaceTransformToRGB(_PDEColorSpaceRec* space, const float* values, int32_t intent,
                                               uint32_t* rgb) {
  Core::RenderingIntent ri;
  // IntentOf stands last in the chain, so once this test is passed ri has been set. An unknown
  // intent is an invalid argument, not replaced by a default.
  if (!space || !values || !rgb || !space->space || !IntentOf(intent, ri)) return PDResultInvalidArgument;
  return Guarded("PDEColorSpaceTransformToRGB", [&] {
    *rgb = space->space->TransformToRgb(values, ri);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEColorSpaceTransformImageDataToRGB(_PDEColorSpaceRec* space, const uint8_t* samples,
                                                        int32_t count, int32_t intent, uint8_t* rgb) {
  Core::RenderingIntent ri;
  // A count of zero or less is refused, so an empty buffer is an error and not a successful call
  // that does nothing.
  if (!space || !samples || !rgb || count <= 0 || !space->space || !IntentOf(intent, ri))
    return PDResultInvalidArgument;
  return Guarded("PDEColorSpaceTransformImageDataToRGB", [&] {
    // Only the sample count is passed on; the caller must size samples and rgb to match it and the
    // space.
    space->space->TransformBufferToRgb(samples, count, ri, rgb);
    return int32_t(PDResultOK);
  });
}

namespace {
// The document is only tested for null. The space comes from the shared repository, so the answer
// does not depend on which document is given. A default that is not set gives PDResultOK with a
// null handle.
int32_t DefaultSpace(_PDDocRec* doc, const std::shared_ptr<Core::ColorSpace>& space, _PDEColorSpaceRec** out) {
  if (!doc || !out) return PDResultInvalidArgument;
  *out = space ? new _PDEColorSpaceRec(space) : nullptr;
  return PDResultOK;
}
}  // namespace

extern "C" int32_t PDDocGetDefaultGrayColorSpace(_PDDocRec* doc, _PDEColorSpaceRec** out) {
  return DefaultSpace(doc, Core::ColorSpaceRepository::defaultGray, out);
}
extern "C" int32_t PDDocGetDefaultRGBColorSpace(_PDDocRec* doc, _PDEColorSpaceRec** out) {
  return DefaultSpace(doc, Core::ColorSpaceRepository::defaultRgb, out);
}
extern "C" int32_t PDDocGetDefaultCMYKColorSpace(_PDDocRec* doc, _PDEColorSpaceRec** out) {
  return DefaultSpace(doc, Core::ColorSpaceRepository::defaultCmyk, out);
}

// ------------------------------------------------------------------ colours

extern "C" int32_t PDECreateColor(_PDEColorSpaceRec* space, const float* values, uint32_t count,
                                  _PDEPatternRec* pattern, _PDEColorRec** out) {
  if (!space || !space->space) return PDResultInvalidArgument;
  const bool patternSpace = space->space->GetFamily() == Core::ColorSpaceFamily_Pattern;
  // A pattern space needs a pattern. For any other space the pattern argument is ignored.
  if (patternSpace && (!pattern || !pattern->pattern)) return PDResultInvalidArgument;
  return Guarded("PDECreateColor", [&] {
    // The component count of a pattern colour is its underlying space's.
    auto color = std::make_shared<Core::Color>(space->space, patternSpace ? pattern->pattern : nullptr,
                                               std::vector<float>());
    // The colour is built first with no values, because only the finished colour can tell how many
    // components it takes.
    const int n = color->GetComponentsCount();
    // A larger count is fine, and the surplus is ignored: 4 values for an RGB colour use the first
    // 3. This is tested before out and values, so a short count is reported even when those are
    // null.
    if (count < uint32_t(n)) return int32_t(PDResultIndexOutOfRange);
    // values may be null when the colour takes no components, as the loop below then reads
    // nothing.
    if (!out || (n > 0 && !values)) return int32_t(PDResultInvalidArgument);
    for (int i = 0; i < n; ++i) color->SetComponent(i, values[i]);
    *out = new _PDEColorRec(std::move(color));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDECreateColorGray(float gray, _PDEColorRec** out) {
  // A new space object is made for each colour. PDEColorToRGB compares spaces by owner, so two
  // equal colours made by separate calls do not share a remembered result.
  return NewColor(std::make_shared<Core::ColorSpaceDeviceGray>(), {gray}, out);
}

extern "C" int32_t PDECreateColorRGB(float r, float g, float b, _PDEColorRec** out) {
  return NewColor(std::make_shared<Core::ColorSpaceDeviceRgb>(), {r, g, b}, out);
}

extern "C" int32_t PDECreateColorFromValue(uint32_t value, _PDEColorRec** out) {
  // Reads 0xRRGGBB and ignores the top byte. Each channel is divided by 255, so 0xFF8000 gives 1,
  // about 0.502 and 0.
  const float r = float((value >> 16) & 0xFF) / 255.0f;
  const float g = float((value >> 8) & 0xFF) / 255.0f;
  const float b = float(value & 0xFF) / 255.0f;
  // The exact comparison of floats works because equal bytes go through the same division and give
  // equal results. 0x808080 thus becomes a gray colour with one component, so callers cannot count
  // on three.
  return r == g && g == b ? PDECreateColorGray(r, out) : PDECreateColorRGB(r, g, b, out);
}

// The space is wrapped as the colour holds it. Should the colour have none, the handle is still
// made, and the colour space functions then answer PDResultInvalidArgument for it.
extern "C" int32_t PDEColorGetColorSpace(_PDEColorRec* color, _PDEColorSpaceRec** out) {
  if (!color || !out || !color->color) return PDResultInvalidArgument;
  *out = new _PDEColorSpaceRec(color->color->GetColorSpace());
  return PDResultOK;
}

extern "C" int32_t PDEColorGetNumComponents(_PDEColorRec* color, int32_t* count) {
  if (!color || !count || !color->color) return PDResultInvalidArgument;
  *count = int32_t(color->color->GetComponents().size());
  return PDResultOK;
}

extern "C" int32_t PDEColorGetComponent(_PDEColorRec* color, int32_t index, float* value) {
  if (!color || !value || !color->color) return PDResultInvalidArgument;
  const auto& components = color->color->GetComponents();
  // The sign is tested before the cast, as a negative index would turn into a huge size_t.
  if (index < 0 || size_t(index) >= components.size()) return PDResultIndexOutOfRange;
  *value = components[size_t(index)];
  return PDResultOK;
}

extern "C" int32_t PDEColorGetComponents(_PDEColorRec* color, float* values) {
  if (!color || !values || !color->color) return PDResultInvalidArgument;
  // Writes every component without knowing the room available. The caller must provide as many
  // floats as PDEColorGetNumComponents reports.
  for (float v : color->color->GetComponents()) *values++ = v;
  return PDResultOK;
}

extern "C" int32_t PDEColorGetPattern(_PDEColorRec* color, _PDEPatternRec** out) {
  if (!color || !out || !color->color) return PDResultInvalidArgument;
  // A colour without a pattern is not an error: the call succeeds and hands back a null handle.
  const auto& pattern = color->color->GetPattern();
  *out = color->color->IsPattern() && pattern ? new _PDEPatternRec(pattern) : nullptr;
  return PDResultOK;
}

namespace {

// The colour this thread converted last: text is filled item after item in
// one colour, and a conversion through a profile costs many times the
// comparison. The space is held weakly: the memo never keeps a space alive,
// and a space made later at the same address is a different owner.
class LastToRgb {
 public:
  // The values sit in a fixed array, so keeping a result needs no allocation. Colours with more
  // components are converted every time.
  static constexpr size_t kMaxComponents = 8;

  // rgb is written only on a match, so after a miss the caller must convert and then call Keep.
  bool Find(const std::shared_ptr<Core::ColorSpace>& space, const std::vector<float>& values,
            Core::RenderingIntent intent, uint32_t& rgb) const {
    if (!Same(space, values, intent)) return false;
    rgb = rgb_;
    return true;
  }
  void Keep(const std::shared_ptr<Core::ColorSpace>& space, const std::vector<float>& values,
            Core::RenderingIntent intent, uint32_t rgb) {
    // Returning before any field is touched leaves the earlier entry whole and usable.
    if (values.size() > kMaxComponents) return;
    space_ = space;
    intent_ = intent;
    count_ = values.size();
    std::memcpy(values_, values.data(), count_ * sizeof(float));
    rgb_ = rgb;
  }

 private:
  // owner_before in neither direction means that both pointers share one owner. A fresh memo has
  // no owner, so it matches no real space. The count is compared before memcmp, which keeps the
  // read within both arrays.
  bool Same(const std::shared_ptr<Core::ColorSpace>& space, const std::vector<float>& values,
            Core::RenderingIntent intent) const {
    // Bit for bit, so that a NaN or a negative zero is its own colour.
    return !space_.owner_before(space) && !space.owner_before(space_) && intent == intent_ &&
           values.size() == count_ && std::memcmp(values.data(), values_, count_ * sizeof(float)) == 0;
  }

  std::weak_ptr<Core::ColorSpace> space_;
  Core::RenderingIntent intent_{};
  size_t count_ = 0;
  float values_[kMaxComponents] = {};
  uint32_t rgb_ = 0;
};

}  // namespace

extern "C" int32_t PDEColorToRGB(_PDEColorRec* color, int32_t intent, uint32_t* rgb) {
  Core::RenderingIntent ri;
  if (!color || !rgb || !color->color || !IntentOf(intent, ri)) return PDResultInvalidArgument;
  return Guarded("PDEColorToRGB", [&] {
    // A shared copy, because a pattern colour is replaced by its underlying colour below. That
    // colour has to stay alive while space and values refer into it.
    std::shared_ptr<Core::Color> c = color->color;
    if (c->IsPattern()) {
      // A pattern has no single RGB value, so its underlying colour is converted instead. A
      // pattern without one is refused.
      c = c->GetPatternUnderlyingColor();
      if (!c) return int32_t(PDResultInvalidArgument);
    }
    const std::shared_ptr<Core::ColorSpace>& space = c->GetColorSpace();
    if (!space) return int32_t(PDResultInvalidArgument);
    const std::vector<float>& values = c->GetComponents();
    // One memo per thread, so it needs no lock. It lasts across calls and colour handles: text
    // drawn in one colour is converted once, until another colour is converted and takes its
    // place.
    thread_local LastToRgb last;
    if (last.Find(space, values, ri, *rgb)) return int32_t(PDResultOK);
    *rgb = space->TransformToRgb(values.data(), ri);
    // Only a colour with exactly as many values as its space has components is remembered, so the
    // compared values cover the whole colour.
    if (values.size() == size_t(space->GetComponentsCount())) last.Keep(space, values, ri, *rgb);
    return int32_t(PDResultOK);
  });
}

// --------------------------------------------------------------- clip lists

extern "C" _PDEClipRec* PDECreateClip(void) { return new _PDEClipRec(std::make_shared<Core::CClipping>()); }

extern "C" int32_t PDEClipCopy(_PDEClipRec* clip, _PDEClipRec** out) {
  if (!clip || !out || !clip->clip) return PDResultInvalidArgument;
  *out = new _PDEClipRec(std::shared_ptr<Core::CClipping>(clip->clip->Clone()));
  return PDResultOK;
}

extern "C" int32_t PDEClipGetNumElements(_PDEClipRec* clip, int32_t* count) {
  if (!clip || !count || !clip->clip) return PDResultInvalidArgument;
  *count = int32_t(clip->clip->GetList().size());
  return PDResultOK;
}

extern "C" int32_t PDEClipGetElement(_PDEClipRec* clip, int32_t index, _PDEElementRec** out) {
  if (!clip || !out || !clip->clip) return PDResultInvalidArgument;
  const auto& list = clip->clip->GetList();
  // An empty list refuses every index, 0 included.
  if (index < 0 || size_t(index) >= list.size()) return PDResultIndexOutOfRange;
  const auto& member = list[size_t(index)];
  std::shared_ptr<Core::PageElement> element;
  // The casts are unchecked, so the kind must be tested first. A member of any other kind yields a
  // handle with a null element, which PDEClipInsertElement would refuse.
  if (member->m_Kind == Core::kClipVector)
    element = std::static_pointer_cast<Core::VectorImage>(member->m_Source);
  else if (member->m_Kind == Core::kClipText)
    element = std::static_pointer_cast<Core::TextObject>(member->m_Source);
  *out = new _PDEElementRec(std::move(element));
  return PDResultOK;
}

extern "C" int32_t PDEClipInsertElement(_PDEClipRec* clip, int32_t index, _PDEElementRec* element) {
  if (!clip || !element || !clip->clip || !element->element) return PDResultInvalidArgument;
  std::shared_ptr<Core::CClip_Object> member;
  // The element's type picks both the cast and the clip member class. Only vector images and text
  // objects can clip; anything else answers PDResultWrongKind before the list is touched.
  switch (element->element->GetType()) {
    case Core::kElementVectorImage:
      member = std::make_shared<Core::CVector_Clip_Object>(std::static_pointer_cast<Core::VectorImage>(element->element));
      break;
    case Core::kElementTextObject:
      member = std::make_shared<Core::CPhrase_Clip_Object>(std::static_pointer_cast<Core::TextObject>(element->element));
      break;
    default:
      return PDResultWrongKind;
  }
  // The sign test must come first: as a size_t, -1 would be a huge position. The upper bound is
  // left to Insert_Clip, whose false becomes PDResultIndexOutOfRange.
  if (index < 0 || !clip->clip->Insert_Clip(size_t(index), std::move(member))) return PDResultIndexOutOfRange;
  return PDResultOK;
}

extern "C" int32_t PDEClipRemoveElement(_PDEClipRec* clip, int32_t index) {
  if (!clip || !clip->clip) return PDResultInvalidArgument;
  // As with insertion, negative indexes stop here and Remove_Clip judges the upper bound.
  if (index < 0 || !clip->clip->Remove_Clip(size_t(index))) return PDResultIndexOutOfRange;
  return PDResultOK;
}

extern "C" int32_t PDEClipGetBBox(_PDEClipRec* clip, SLRectF* box) {
  if (!clip || !box || !clip->clip) return PDResultInvalidArgument;
  return Guarded("PDEClipGetBBox", [&] {
    // An empty clip list answers this zero rectangle with PDResultOK.
    Math::Rectangle r(0.0f, 0.0f, 0.0f, 0.0f);
    bool first = true;
    // The box is the union of the members' bounds, not the area left after clipping by all of
    // them.
    for (const auto& member : clip->clip->GetList()) {
      Math::Rectangle b = member->GetBound();
      // Normalized before the union, so that a rectangle with swapped corners is merged by its
      // real extent.
      b.Normalize();
      // The first bound replaces the zero rectangle instead of being merged with it. Otherwise the
      // origin would always be included, and a single member from 10 to 20 would be reported as 0
      // to 20.
      if (first) r = b;
      else r.UnionImpl(b);
      first = false;
    }
    *box = Math::ToSL(r);
    return int32_t(PDResultOK);
  });
}
