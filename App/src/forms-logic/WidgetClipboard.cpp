/*
 * Flattens a form widget and its field into a byte string and builds a new field and widget from
 * such a string. Copy writes through Writer and Paste reads through Reader: subtype, field type,
 * flags, name and rectangle, then a part that depends on the field type, then the appearance
 * common to all three types. The items carry no tags, so both methods must handle the same items
 * in the same order and width; a change to one needs its match in the other. Atoms travel as their
 * names and are interned again on reading.
 */
#include "WidgetClipboard.h"

#include <cmath>
#include <cstring>

#include "service-common/service_object.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace forms {

namespace {

constexpr const char kSourceFile[] = __FILE__;
constexpr uint32_t kWordSize = 4;
// Follows the one byte of fitBounds and fills it up to a four-byte word; Paste skips the same
// three bytes.
constexpr uint32_t kIconFitPadding = 3;
// The number of dash lengths in the format, whatever the real dash count. It is one more than a
// border can use, so the last slot is always written as zero.
constexpr uint32_t kDashSlots = kMaxDashes + 1;
constexpr int32_t kSubsetting = 1;

using FontHolder = ZUVI::_Detail::WrapperBase<_PDEFontRec*, ZUVI::_Detail::PDEFontTraits>;

// An empty name and a failed lookup both give kNoAtom, and NameOf turns kNoAtom back into an empty
// string. A missing atom therefore survives the way through the clipboard.
uint32_t AtomOf(const std::string& name) {
  if (name.empty()) return SL::kNoAtom;
  uint32_t atom = SL::kNoAtom;
  if (SLGetAtomFromString(name.c_str(), &atom) != 0) return SL::kNoAtom;
  return atom;
}

struct Atoms {
  uint32_t widget = AtomOf(kWidgetSubtype);
  uint32_t button = AtomOf(kButtonType);
  uint32_t text = AtomOf(kTextType);
  uint32_t choice = AtomOf(kChoiceType);
};

const Atoms& A() {
  static const Atoms atoms;
  return atoms;
}
// Interned when the module loads.
[[maybe_unused]] const Atoms& kLoaded = A();

std::string NameOf(uint32_t atom) {
  const char* text = nullptr;
  if (atom == SL::kNoAtom || SLGetStringFromAtom(atom, &text) != 0 || !text) return std::string();
  return text;
}

// ------------------------------------------------------------ writing

class Writer {
 public:
  // Low byte first, whatever the machine's own order: 0x0102 is written as 02 01 00 00.
  void U32(uint32_t v) {
    for (uint32_t i = 0; i < kWordSize; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
  }
  // The bit pattern is kept, so a float comes back exactly, including infinities and NaN. That is
  // why Paste has to test the rectangle.
  void F32(float f) {
    uint32_t v = 0;
    std::memcpy(&v, &f, sizeof v);
    U32(v);
  }
  void Byte(uint8_t b) { bytes_.push_back(static_cast<char>(b)); }
  void Narrow(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    bytes_ += s;
  }
  void Atom(uint32_t atom) { Narrow(NameOf(atom)); }
  // The count is in characters, not bytes, and each character takes four bytes: "Hi" occupies 4 +
  // 2 * 4 = 12.
  void Wide(const std::wstring& s) {
    U32(static_cast<uint32_t>(s.size()));
    for (wchar_t c : s) U32(static_cast<uint32_t>(c));
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// A string the model hands out in two calls: its length, then its text.
template <class Get>
std::wstring ReadWide(Get get) {
  // The first call passes no buffer and only asks for the length.
  uint32_t length = 0;
  get(nullptr, 0u, &length);
  std::wstring text(length, L'\0');
  if (length) get(text.data(), length, &length);
  // The second call may report another length. The text is cut to a shorter one but never grown
  // past what was allocated.
  text.resize(std::min<size_t>(length, text.size()));
  return text;
}

// ------------------------------------------------------------ reading

class Reader {
 public:
  // Keeps a reference, not a copy, so the bytes must outlive the reader.
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}

  // When fewer than four bytes are left, the rest is given up and the position moves to the end.
  // Every later read then yields zero or an empty string, so cut-off input ends in default values
  // instead of values read from the wrong place.
  uint32_t U32() {
    if (Left() < kWordSize) return End(), 0u;
    uint32_t v = 0;
    for (uint32_t i = 0; i < kWordSize; ++i)
      v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    at_ += kWordSize;
    return v;
  }
  float F32() {
    const uint32_t v = U32();
    float f = 0.0f;
    std::memcpy(&f, &v, sizeof f);
    return f;
  }
  uint8_t Byte() {
    if (Left() < 1) return 0;
    return static_cast<uint8_t>(bytes_[at_++]);
  }
  void Skip(size_t n) {
    if (Left() < n) return End();
    at_ += n;
  }
  std::string Narrow() {
    const uint32_t n = U32();
    if (Left() < n) return End(), std::string();
    std::string s = bytes_.substr(at_, n);
    at_ += n;
    return s;
  }
  uint32_t Atom() { return AtomOf(Narrow()); }
  std::wstring Wide() {
    const uint32_t n = U32();
    // Dividing the bytes left avoids the product n * 4, which can wrap in 32 bits: 0x40000001 * 4
    // would come out as 4. The test also keeps the string allocated below within the size of the
    // input.
    if (Left() / kWordSize < n) return End(), std::wstring();
    std::wstring s(n, L'\0');
    for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<wchar_t>(U32());
    return s;
  }
  // The position never passes the end, so this difference cannot wrap.
  size_t Left() const { return bytes_.size() - at_; }

 private:
  void End() { at_ = bytes_.size(); }

  const std::string& bytes_;
  size_t at_ = 0;
};

bool Finite(const SLRectF& r) {
  return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

}  // namespace

// Throws when there is no output string or the annotation is not a widget; returns false when the
// widget has no field or its field is not a button, text or choice field. The output is assigned
// only at the very end, so it keeps its old content in all these cases.
bool WidgetClipboard::Copy(_PDDocRec*, const AnnotHolder& widget, std::string* out) {
  if (!out) throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "Copy", kSourceFile, __LINE__);
  _PDAnnotRec* w = widget.get();
  uint32_t subtype = SL::kNoAtom;
  ZUVI_DOC(PDAnnotGetSubtype)(w, &subtype);
  if (subtype != A().widget)
    throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "Copy", kSourceFile, __LINE__);
  Writer s;
  s.Atom(A().widget);
  _AFPDFieldRec* rawField = nullptr;
  ZUVI_FORMS(PDWidgetAnnotGetParent)(w, &rawField);
  const FieldHolder field(rawField, true);
  _AFPDFieldRec* f = field.get();
  uint32_t type = SL::kNoAtom;
  if (!f || ZUVI_FORMS(AFPDFieldGetType)(f, &type) != PDResultOK) return false;
  if (type != A().button && type != A().text && type != A().choice) return false;
  s.Atom(type);
  uint32_t flags = 0;
  ZUVI_FORMS(AFPDFieldGetFlags)(f, &flags);
  s.U32(flags);
  s.Wide(ReadWide([&](wchar_t* b, uint32_t n, uint32_t* l) { return ZUVI_FORMS(AFPDFieldGetName)(f, b, n, l); }));
  SLRectF rect{0, 0, 0, 0};
  ZUVI_DOC(PDAnnotGetRect)(w, &rect);
  s.F32(rect.x1), s.F32(rect.y1), s.F32(rect.x2), s.F32(rect.y2);
  if (type == A().button) {
    s.Wide(ReadWide(
        [&](wchar_t* b, uint32_t n, uint32_t* l) { return ZUVI_FORMS(PDButtonWidgetAnnotGetCaption)(w, b, n, l); }));
    s.Wide(ReadWide([&](wchar_t* b, uint32_t n, uint32_t* l) {
      return ZUVI_FORMS(PDButtonWidgetAnnotGetDownCaption)(w, b, n, l);
    }));
    s.Wide(ReadWide([&](wchar_t* b, uint32_t n, uint32_t* l) {
      return ZUVI_FORMS(PDButtonWidgetAnnotGetRolloverCaption)(w, b, n, l);
    }));
    PDIconFit fit{};
    ZUVI_FORMS(PDButtonWidgetAnnotGetIconFit)(w, &fit);
    s.U32(static_cast<uint32_t>(fit.scaleWhen)), s.U32(static_cast<uint32_t>(fit.scaleHow));
    s.F32(fit.alignX), s.F32(fit.alignY), s.Byte(fit.fitBounds ? 1 : 0);
    for (uint32_t i = 0; i < kIconFitPadding; ++i) s.Byte(0);
    uint32_t check = SL::kNoAtom, byDefault = SL::kNoAtom;
    ZUVI_FORMS(PDButtonWidgetAnnotGetCheckValue)(w, &check);
    ZUVI_FORMS(AFPDButtonFieldGetDefaultValue)(f, &byDefault);
    s.Atom(check), s.Atom(byDefault);
    // The value is present only when the push-button flag is clear. Paste tests the same bit in
    // the flags it read earlier, so both sides agree on whether this string exists.
    if (!(flags & kPushButtonFlag))
      s.Wide(ReadWide([&](wchar_t* b, uint32_t n, uint32_t* l) { return ZUVI_FORMS(AFPDFieldGetValue)(f, b, n, l); }));
  } else if (type == A().text) {
    int32_t quadding = 0;
    uint32_t maxLength = 0;
    ZUVI_FORMS(AFPDTextFieldGetQuadding)(f, &quadding);
    ZUVI_FORMS(PDTextWidgetAnnotGetMaxLength)(w, &maxLength);
    s.U32(static_cast<uint32_t>(quadding)), s.U32(maxLength);
    s.Wide(ReadWide(
        [&](wchar_t* b, uint32_t n, uint32_t* l) { return ZUVI_FORMS(AFPDTextFieldGetDefaultValue)(f, b, n, l); }));
  } else {
    int32_t n = 0;
    ZUVI_FORMS(AFPDChoiceFieldGetNumOptions)(f, &n);
    // A negative count would turn into a huge unsigned number in the next line.
    if (n < 0) n = 0;
    s.U32(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      s.Wide(ReadWide([&](wchar_t* b, uint32_t c, uint32_t* l) {
        return ZUVI_FORMS(AFPDChoiceFieldGetOptionValue)(f, i, b, c, l);
      }));
      s.Wide(ReadWide([&](wchar_t* b, uint32_t c, uint32_t* l) {
        return ZUVI_FORMS(AFPDChoiceFieldGetOptionExportValue)(f, i, b, c, l);
      }));
    }
    s.Wide(ReadWide(
        [&](wchar_t* b, uint32_t c, uint32_t* l) { return ZUVI_FORMS(AFPDChoiceFieldGetDefaultValue)(f, b, c, l); }));
  }
  uint32_t border = 0, background = 0;
  int32_t annotFlags = 0, rotation = 0;
  ZUVI_DOC(PDAnnotGetFlags)(w, &annotFlags);
  ZUVI_FORMS(PDWidgetAnnotGetRotate)(w, &rotation);
  ZUVI_FORMS(PDWidgetAnnotGetBorderColor)(w, &border);
  PDBorderStyle style{};
  ZUVI_FORMS(PDWidgetAnnotGetBorderStyle)(w, &style);
  ZUVI_FORMS(PDWidgetAnnotGetBgColor)(w, &background);
  s.U32(static_cast<uint32_t>(annotFlags)), s.U32(static_cast<uint32_t>(rotation)), s.U32(border);
  // The cap applies to the written count as well as to the reads from the style. With two dashes,
  // the count 2 and two lengths are written, and zeros fill the other slots.
  const uint32_t dashes = std::min(style.dashCount, kMaxDashes);
  s.F32(style.width), s.U32(static_cast<uint32_t>(style.style)), s.U32(dashes);
  for (uint32_t i = 0; i < kDashSlots; ++i) s.F32(i < dashes ? style.dashes[i] : 0.0f);
  s.U32(background);
  PDWidgetFontAttrs attrs{nullptr, 0.0f, 0};
  ZUVI_FORMS(PDWidgetAnnotGetFontAttrs)(w, &attrs);
  const FontHolder font(attrs.font, true);
  PDFontInfo info{SL::kNoAtom, 0, 0};
  // Without a font the family stays kNoAtom and is written as an empty name, which tells Paste to
  // request none.
  if (font.get()) ZUVI_READ(PDEFontGetFontInfo)(font.get(), &info);
  s.Atom(info.familyAtom), s.U32(info.fontType), s.U32(info.style);
  s.F32(attrs.size), s.U32(attrs.color);
  int32_t highlight = 0;
  ZUVI_FORMS(PDWidgetAnnotGetHighlight)(w, &highlight);
  s.U32(static_cast<uint32_t>(highlight));
  *out = s.Take();
  return true;
}

// Returns an empty holder for a missing document, a rectangle that is not finite, an unknown field
// type or a failed creation. The first three are found before anything is created, so the form is
// left as it was. The new widget is not put on a page here.
AnnotHolder WidgetClipboard::Paste(_PDDocRec* document, const std::string& bytes) {
  Reader in(bytes);
  in.Narrow();  // the subtype: every widget clipboard item is a widget
  const uint32_t type = in.Atom();
  const uint32_t flags = in.U32();
  in.Wide();  // the name: the form names the new field itself
  SLRectF rect{0, 0, 0, 0};
  // The comma operator runs these reads from left to right. Two reads as arguments of one call
  // would have no fixed order and could swap values.
  rect.x1 = in.F32(), rect.y1 = in.F32(), rect.x2 = in.F32(), rect.y2 = in.F32();
  // A rectangle that is no number would be written into the file.
  if (!document || !Finite(rect)) return AnnotHolder();
  _AFPDFieldRec* rawField = nullptr;
  _PDAnnotRec* rawWidget = nullptr;
  FieldHolder field;
  AnnotHolder widget;
  // Creates the field first, because the widget is made for it. The callers test only the widget,
  // which stays empty when either step fails.
  const auto make = [&](auto createField, auto createWidget) {
    createField(document, nullptr, flags, &rawField);
    field = FieldHolder(rawField, true);
    if (!field.get()) return;
    createWidget(document, field.get(), &rect, &rawWidget);
    widget = AnnotHolder(rawWidget, true);
    // No field stays in the form without its widget.
    if (!widget.get()) ZUVI_FORMS(PDDocRemoveAFField)(document, field.get());
  };
  const auto put = [](_PDAnnotRec* w, auto set, const std::wstring& text) {
    set(w, text.data(), static_cast<uint32_t>(text.size()));
  };
  if (type == A().button) {
    make(ZUVI_FORMS(AFPDCreateButtonField), ZUVI_FORMS(PDCreateButtonWidgetAnnot));
    if (!widget.get()) return AnnotHolder();
    _PDAnnotRec* w = widget.get();
    put(w, ZUVI_FORMS(PDButtonWidgetAnnotSetCaption), in.Wide());
    put(w, ZUVI_FORMS(PDButtonWidgetAnnotSetDownCaption), in.Wide());
    put(w, ZUVI_FORMS(PDButtonWidgetAnnotSetRolloverCaption), in.Wide());
    PDIconFit fit{};
    fit.scaleWhen = static_cast<int32_t>(in.U32()), fit.scaleHow = static_cast<int32_t>(in.U32());
    fit.alignX = in.F32(), fit.alignY = in.F32(), fit.fitBounds = in.Byte() ? 1 : 0;
    in.Skip(kIconFitPadding);
    ZUVI_FORMS(PDButtonWidgetAnnotSetIconFit)(w, &fit);
    ZUVI_FORMS(PDButtonWidgetAnnotSetCheckValue)(w, in.Atom());
    ZUVI_FORMS(AFPDButtonFieldSetDefaultValue)(field.get(), in.Atom());
    if (!(flags & kPushButtonFlag)) {
      const std::wstring value = in.Wide();
      ZUVI_FORMS(AFPDFieldSetValue)(field.get(), value.data(), static_cast<uint32_t>(value.size()), nullptr);
    }
  } else if (type == A().text) {
    make(ZUVI_FORMS(AFPDCreateTextField), ZUVI_FORMS(PDCreateTextWidgetAnnot));
    if (!widget.get()) return AnnotHolder();
    ZUVI_FORMS(AFPDTextFieldSetQuadding)(field.get(), static_cast<int32_t>(in.U32()));
    ZUVI_FORMS(PDTextWidgetAnnotSetMaxLength)(widget.get(), in.U32());
    const std::wstring value = in.Wide();
    ZUVI_FORMS(AFPDTextFieldSetDefaultValue)(field.get(), value.data(), static_cast<uint32_t>(value.size()));
  } else if (type == A().choice) {
    make(ZUVI_FORMS(AFPDCreateChoiceField), ZUVI_FORMS(PDCreateChoiceWidgetAnnot));
    if (!widget.get()) return AnnotHolder();
    // This count comes straight from the bytes; the loop's second condition bounds it. With 20
    // bytes left, at most two options are inserted, however large the count is.
    const uint32_t n = in.U32();
    // Each option is at least its two counts: a count beyond the bytes
    // left names options that are not there.
    for (uint32_t i = 0; i < n && in.Left() >= 2 * kWordSize; ++i) {
      // Separate declarators are initialised in order, so the shown text is read before the export
      // value, as Copy wrote them.
      const std::wstring text = in.Wide(), exported = in.Wide();
      ZUVI_FORMS(AFPDChoiceFieldInsertOption)(field.get(), static_cast<int32_t>(i), text.data(),
                                              static_cast<uint32_t>(text.size()), exported.data(),
                                              static_cast<uint32_t>(exported.size()));
    }
    const std::wstring value = in.Wide();
    ZUVI_FORMS(AFPDChoiceFieldSetDefaultValue)(field.get(), value.data(), static_cast<uint32_t>(value.size()));
  } else {
    return AnnotHolder();
  }
  // From here on the layout is the same for the three field types, and the reader must stand
  // exactly behind the type's own part.
  _PDAnnotRec* w = widget.get();
  ZUVI_DOC(PDAnnotSetFlags)(w, static_cast<int32_t>(in.U32()));
  ZUVI_FORMS(PDWidgetAnnotSetRotate)(w, static_cast<int32_t>(in.U32()));
  ZUVI_FORMS(PDWidgetAnnotSetBorderColor)(w, in.U32());
  PDBorderStyle style{};
  style.width = in.F32(), style.style = static_cast<int32_t>(in.U32());
  style.dashCount = std::min(in.U32(), kMaxDashes);
  // All slots are read, even those not used, because Copy always writes them all; stopping at the
  // dash count would leave the reader short of the background colour. The last slot has no place
  // in the style and is dropped.
  for (uint32_t i = 0; i < kDashSlots; ++i) {
    const float dash = in.F32();
    if (i < kMaxDashes) style.dashes[i] = i < style.dashCount ? dash : 0.0f;
  }
  ZUVI_FORMS(PDWidgetAnnotSetBorderStyle)(w, &style);
  ZUVI_FORMS(PDWidgetAnnotSetBgColor)(w, in.U32());
  PDFontInfo request{SL::kNoAtom, 0, 0};
  request.familyAtom = in.Atom();
  request.fontType = in.U32();
  request.style = in.U32();
  _PDEFontRec* rawFont = nullptr;
  // An empty or unknown family name requests no font; the size and colour are still applied, with
  // a null font.
  if (request.familyAtom != SL::kNoAtom) ZUVI_WRITE(PDECreateFontInDoc)(document, &request, kSubsetting, &rawFont);
  const FontHolder font(rawFont, true);
  // Holds only the raw pointer, so the holder above must live until the attributes are set.
  PDWidgetFontAttrs attrs{font.get(), 0.0f, 0};
  attrs.size = in.F32();
  attrs.color = in.U32();
  ZUVI_FORMS(PDWidgetAnnotSetFontAttrs)(w, &attrs);
  ZUVI_FORMS(PDWidgetAnnotSetHighlight)(w, static_cast<int32_t>(in.U32()));
  return widget;
}

}  // namespace forms
