/*
 * Turns a finished click or drag on a page into a new form widget. The creation template calls
 * OnCreateWidget with a page and a rectangle; all tools but the radio one describe their kind in a
 * Recipe and pass it to Create, which makes field, widget and look through a WidgetMaker and ends
 * with the command that puts the widget on the page. The radio tool takes these steps itself,
 * since its field lives on between placements. Default sizes come from the settings.
 */
#include "WidgetCreateTools.h"

#include <cstring>
#include <optional>
#include <string>

#include "ZUVI/Page.h"
#include "bl/AutoReg.h"
#include "bl/BLDocument.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/locale/Translate.h"

// The names repeat the kToolName of the classes, which GetToolName reports as an atom, so a name
// has to change in both places together.
ORLO_AUTOREG_INPUT_HANDLER(CheckBoxCreateInputHandler, "CheckBoxCreate");
ORLO_AUTOREG_INPUT_HANDLER(ComboBoxCreateInputHandler, "ComboBoxCreate");
ORLO_AUTOREG_INPUT_HANDLER(ListBoxCreateInputHandler, "ListBoxCreate");
ORLO_AUTOREG_INPUT_HANDLER(EmailButtonCreateInputHandler, "EmailButtonCreate");
ORLO_AUTOREG_INPUT_HANDLER(PrintButtonCreateInputHandler, "PrintButtonCreate");
ORLO_AUTOREG_INPUT_HANDLER(PushButtonCreateInputHandler, "PushButtonCreate");
ORLO_AUTOREG_INPUT_HANDLER(RadioGroupCreateInputHandler, "RadioGroupCreate");
ORLO_AUTOREG_INPUT_HANDLER(SubmitButtonCreateInputHandler, "SubmitButtonCreate");
ORLO_AUTOREG_INPUT_HANDLER(TextFieldCreateInputHandler, "TextFieldCreate");

namespace forms {

using SL::AtomOf;

// Runs on each pointer move the tracker accepts, so the lookup does not throw: without the service
// or a cursor object the pointer keeps its shape.
void SetFrameCursor() {
  int result = 0;
  unsigned extra = 0;
  const SP::ServiceObjectPtr hub = SP::GetService_NoThrow(AtomOf("BLService"), &result, &extra);
  if (!hub) return;
  BLCursor* raw = nullptr;
  static_cast<BLService*>(hub.get())->GetBLCursor(&raw);
  const auto cursor = SODetails::BasicServiceObjectPtr<BLCursor>::Attach(raw);
  if (cursor) cursor->SetCursor(static_cast<BLCursorType>(kFrameCursor));
}

}  // namespace forms

namespace {

using forms::AnnotHolder;
using forms::FieldHolder;
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using ActionHolder = ZUVI::_Detail::WrapperBase<_PDActionRec*, ZUVI::_Detail::PDActionTraits>;
using FontHolder = ZUVI::_Detail::WrapperBase<_PDEFontRec*, ZUVI::_Detail::PDEFontTraits>;

// Field flags of the PDF form.
constexpr uint32_t kNoFieldFlags = 0;
// PDF counts these as bits 16, 17 and 18. A button field with neither of the first two is a check
// box, and a choice field without the third is a list box, so the tools for those two pass
// kNoFieldFlags.
constexpr uint32_t kRadioFlag = 0x8000;
constexpr uint32_t kPushButtonFlag = 0x10000;
constexpr uint32_t kComboFlag = 0x20000;

constexpr int32_t kHighlightInvert = 1;
constexpr float kBorderWidth = 1.0f;
constexpr int32_t kBorderSolid = 0;
// In PDF a font size of 0 asks the viewer to fit the text to the field.
constexpr float kAutomaticFontSize = 0.0f;
constexpr uint32_t kRegularStyle = 0;
constexpr uint32_t kFontKind = 1;
constexpr int32_t kNoSubsetting = 0;
constexpr int32_t kFullTurn = 360;
constexpr int32_t kQuarterTurn = 90;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kFieldBorderGrey = 0xFFABADB3u;
constexpr uint32_t kCheckMarkBlue = 0xFF4D82B8u;
constexpr uint32_t kFieldTextGrey = 0xFF444444u;
constexpr uint32_t kButtonFace = 0xFFE7EDF5u;
constexpr uint32_t kButtonBorder = 0xFF7BB0E6u;
constexpr uint32_t kButtonText = 0xFF6B96C2u;

constexpr const char kArial[] = "Arial";
constexpr const char kJapaneseFamily[] = "Meiryo UI";
constexpr const char kJapanese[] = "ja";
// The check box's check mark in the symbol font, the radio button's dot.
constexpr const wchar_t kCheckMark[] = L"6";
constexpr const wchar_t kRadioDot[] = L"l";

enum class FieldKind { kButton, kText, kChoice };

struct WidgetLook {
  uint32_t background;
  uint32_t border;
  bool highlight;
  const char* family;  // none: the document's default font stays
  uint32_t text;
};

// No family here: the captions 6 and l show as a check mark and a dot in the symbol font, and a
// text face such as Arial would show the bare characters.
constexpr WidgetLook kBoxLook{kWhite, kFieldBorderGrey, true, nullptr, kCheckMarkBlue};
constexpr WidgetLook kChoiceLook{kWhite, kFieldBorderGrey, false, kArial, kFieldTextGrey};
constexpr WidgetLook kTextLook{kWhite, kFieldBorderGrey, false, kArial, kFieldTextGrey};

WidgetLook ButtonLook(const char* family) { return WidgetLook{kButtonFace, kButtonBorder, true, family, kButtonText}; }

// Initialize asks for the size once and hands it to the tracker, so a changed setting reaches the
// frame when a tool is next started.
template <class G>
BL::FrameSize SettingsSize(G& group) {
  return BL::FrameSize{float(group.Width.Value()), float(group.Height.Value())};
}

auto& FormSizes() { return __TypeSettingOptions::Instance()->Forms; }

// The family of the scripted buttons' text: a Japanese user interface gets
// the Japanese face, every other (a regional variant of Japanese too) and
// no current locale get Arial.
const char* ScriptButtonFamily() {
  const _LocaleInfo* locale = localization::translate_impl::LocaleHolder::GetCurrentLocale();
  return locale && locale->LangID && std::strcmp(locale->LangID, kJapanese) == 0 ? kJapaneseFamily : kArial;
}

// The first call passes no buffer and gets the length, the second fills a string of that length,
// and the last resize cuts it to what the second call reported. A length of 0 skips the second
// call and gives an empty string.
std::wstring FieldName(_AFPDFieldRec* field) {
  uint32_t length = 0;
  ZUVI_FORMS(AFPDFieldGetName)(field, nullptr, 0, &length);
  std::wstring name(length, L'\0');
  if (length) ZUVI_FORMS(AFPDFieldGetName)(field, name.data(), length, &length);
  name.resize(length);
  return name;
}

// One creation on one page of the view's document: the field, its widget,
// their look, and the command that puts the widget on the page.
class WidgetMaker {
 public:
  WidgetMaker(BLDocumentView* view, uint32_t page) : view_(view), pageIndex_(page) {
    BLDocument* raw = nullptr;
    if (view_) view_->GetDocument(&raw);
    document_ = Ptr<BLDocument>::Attach(raw);
    if (!document_) return;
    _PDPageRec* rawPage = nullptr;
    document_->GetPage(pageIndex_, &rawPage);
    page_ = ZUVI::Page(rawPage, true);
    document_->GetPDDoc(&model_);
  }

  // Must be true before the other methods are used, as they take model_, page_ and document_
  // unchecked. It covers view_ too, which Style calls: without a view there is no document.
  bool Ready() const { return document_ && model_ && page_.get(); }
  _PDDocRec* Model() const { return model_; }

  // An empty holder means that the library made no field. A new field is in the form from here on,
  // even before it has a widget; see Abandon.
  FieldHolder NewField(FieldKind kind, uint32_t flags) const {
    _AFPDFieldRec* raw = nullptr;
    switch (kind) {
      case FieldKind::kButton: ZUVI_FORMS(AFPDCreateButtonField)(model_, nullptr, flags, &raw); break;
      case FieldKind::kText: ZUVI_FORMS(AFPDCreateTextField)(model_, nullptr, flags, &raw); break;
      case FieldKind::kChoice: ZUVI_FORMS(AFPDCreateChoiceField)(model_, nullptr, flags, &raw); break;
    }
    return FieldHolder(raw, true);
  }

  AnnotHolder NewWidget(FieldKind kind, _AFPDFieldRec* field, const SL::RectF& rect) const {
    _PDAnnotRec* raw = nullptr;
    if (!field) return AnnotHolder();
    switch (kind) {
      case FieldKind::kButton: ZUVI_FORMS(PDCreateButtonWidgetAnnot)(model_, field, &rect, &raw); break;
      case FieldKind::kText: ZUVI_FORMS(PDCreateTextWidgetAnnot)(model_, field, &rect, &raw); break;
      case FieldKind::kChoice: ZUVI_FORMS(PDCreateChoiceWidgetAnnot)(model_, field, &rect, &raw); break;
    }
    return AnnotHolder(raw, true);
  }

  ActionHolder NewScript(const std::wstring& script) const {
    _PDActionRec* raw = nullptr;
    ZUVI_DOC(PDActionCreate)(model_, forms::AtomOf("JavaScript"), &raw, script.c_str());
    return ActionHolder(raw, true);
  }

  // A field that got no widget leaves the form again, so that no creation
  // that failed leaves a field behind.
  void Abandon(_AFPDFieldRec* field) const {
    if (field) ZUVI_FORMS(PDDocRemoveAFField)(model_, field);
  }

  void Style(_PDAnnotRec* widget, const WidgetLook& look) const {
    PDRotate shown = 0;
    view_->GetPagesRotation(&shown);
    // A widget turns by quarter turns only: a page turned by another angle
    // gives the quarter turn below it.
    const int32_t turned = ((int32_t(shown) + page_.GetRotate()) % kFullTurn + kFullTurn) % kFullTurn;
    // The view's turn and the page's own add up, so that the widget fits the page as it is shown
    // now. The two remainders bring the sum into 0 to 359 even if it is negative: 270 + 180 gives
    // 90, and -90 gives 270. Taking off the rest of a quarter then makes 100 into 90.
    const int32_t rotation = turned - turned % kQuarterTurn;
    ZUVI_FORMS(PDWidgetAnnotSetRotate)(widget, rotation);
    const PDBorderStyle border{kBorderWidth, kBorderSolid, 0, {}};
    ZUVI_FORMS(PDWidgetAnnotSetBorderStyle)(widget, &border);
    ZUVI_FORMS(PDWidgetAnnotSetBgColor)(widget, look.background);
    ZUVI_FORMS(PDWidgetAnnotSetBorderColor)(widget, look.border);
    if (look.highlight) ZUVI_FORMS(PDWidgetAnnotSetHighlight)(widget, kHighlightInvert);
    // Declared outside the branch because attrs carries the bare font handle, which has to last
    // until PDWidgetAnnotSetFontAttrs returns. With no family the handle is null, and size and
    // colour are still set.
    FontHolder font;
    if (look.family) {
      const PDFontInfo info{forms::AtomOf(look.family), kRegularStyle, kFontKind};
      _PDEFontRec* raw = nullptr;
      ZUVI_WRITE(PDECreateFontInDoc)(model_, &info, kNoSubsetting, &raw);
      font = FontHolder(raw, true);
    }
    const PDWidgetFontAttrs attrs{font.get(), kAutomaticFontSize, look.text};
    ZUVI_FORMS(PDWidgetAnnotSetFontAttrs)(widget, &attrs);
  }

  static void Caption(_PDAnnotRec* widget, const std::wstring& text) {
    ZUVI_FORMS(PDButtonWidgetAnnotSetCaption)(widget, text.data(), uint32_t(text.size()));
  }

  void Add(_PDAnnotRec* widget) const {
    static const uint32_t command = forms::AtomOf(forms::kAddWidgetCommand);
    // The flag is false because the caller's holder already has this widget; the makers above pass
    // true for a handle they have just received.
    AddWidgetParams record{document_, pageIndex_, AnnotHolder(widget, false)};
    document_->Do(command, &record, nullptr);
  }

 private:
  BLDocumentView* view_;
  uint32_t pageIndex_;
  Ptr<BLDocument> document_;
  ZUVI::Page page_;
  _PDDocRec* model_ = nullptr;
};

// What differs between the kinds that make a new field for each widget.
struct Recipe {
  FieldKind kind;
  uint32_t flags;
  WidgetLook look;
  // No value means no action; an empty string is a value and is still passed to NewScript.
  std::optional<std::wstring> script;
  // The caption: none, or a text; the push button's is its field's name.
  enum class Caption { kNone, kText, kFieldName } caption = Caption::kNone;
  std::wstring captionText = {};
  uint32_t checkValue = SL::kNoAtom;
};

// The field comes before the widget that joins it, and look, caption and state come before Add, so
// that the command gets a finished widget. Without a page, a field or a widget nothing is placed.
void Create(BLDocumentView* view, uint32_t page, const SL::RectF& rect, const Recipe& recipe) {
  const WidgetMaker maker(view, page);
  if (!maker.Ready()) return;
  const FieldHolder field = maker.NewField(recipe.kind, recipe.flags);
  if (!field.get()) return;
  ActionHolder action;
  if (recipe.script) action = maker.NewScript(*recipe.script);
  const AnnotHolder widget = maker.NewWidget(recipe.kind, field.get(), rect);
  if (!widget.get()) {
    maker.Abandon(field.get());
    return;
  }
  if (action.get()) ZUVI_FORMS(PDButtonWidgetAnnotSetAction)(widget.get(), action.get());
  maker.Style(widget.get(), recipe.look);
  if (recipe.caption == Recipe::Caption::kText) WidgetMaker::Caption(widget.get(), recipe.captionText);
  // The name is read back from the new field, as the recipe was written before the field existed.
  if (recipe.caption == Recipe::Caption::kFieldName) WidgetMaker::Caption(widget.get(), FieldName(field.get()));
  if (recipe.checkValue != SL::kNoAtom) ZUVI_FORMS(PDButtonWidgetAnnotSetCheckValue)(widget.get(), recipe.checkValue);
  maker.Add(widget.get());
}

}  // namespace

// ---------------------------------------------------------------- sizes

BL::FrameSize CheckBoxCreateInputHandler::GetDefaultWidgetSize() const { return SettingsSize(FormSizes().CheckBoxSize); }
BL::FrameSize ComboBoxCreateInputHandler::GetDefaultWidgetSize() const { return SettingsSize(FormSizes().ComboBoxSize); }
BL::FrameSize ListBoxCreateInputHandler::GetDefaultWidgetSize() const { return SettingsSize(FormSizes().ListBoxSize); }
// The email, print, push and submit buttons share one size setting, so changing it affects the
// frames of all four.
BL::FrameSize EmailButtonCreateInputHandler::GetDefaultWidgetSize() const {
  return SettingsSize(FormSizes().PushButtonSize);
}
BL::FrameSize PrintButtonCreateInputHandler::GetDefaultWidgetSize() const {
  return SettingsSize(FormSizes().PushButtonSize);
}
BL::FrameSize PushButtonCreateInputHandler::GetDefaultWidgetSize() const {
  return SettingsSize(FormSizes().PushButtonSize);
}
BL::FrameSize SubmitButtonCreateInputHandler::GetDefaultWidgetSize() const {
  return SettingsSize(FormSizes().PushButtonSize);
}
BL::FrameSize RadioGroupCreateInputHandler::GetDefaultWidgetSize() const {
  return SettingsSize(FormSizes().RadioButtonSize);
}
BL::FrameSize TextFieldCreateInputHandler::GetDefaultWidgetSize() const { return SettingsSize(FormSizes().TextFieldSize); }

// ---------------------------------------------------------------- parameters

void EmailButtonCreateInputHandler::OnInitialize(void* data) {
  // data must point to an EmailButtonCreateParams or be null; the cast cannot check it. The values
  // go in by position, so their order must match MailValues. Null assigns empty ones, so none
  // remain from an earlier start.
  const auto* params = static_cast<const EmailButtonCreateParams*>(data);
  values_ = params ? forms::MailValues{params->to, params->cc, params->bcc, params->subject, params->message}
                   : forms::MailValues{};
}

void SubmitButtonCreateInputHandler::OnInitialize(void* data) {
  // The text is copied, so the caller's buffer need only last for this call. Null clears an
  // address left from an earlier start.
  const auto* address = static_cast<const wchar_t*>(data);
  address_ = address ? std::wstring(address) : std::wstring();
}

// ---------------------------------------------------------------- creation

void CheckBoxCreateInputHandler::OnCreateWidget(uint32_t page, const SL::RectF& rect) {
  Recipe r{FieldKind::kButton, kNoFieldFlags, kBoxLook, std::nullopt};
  r.caption = Recipe::Caption::kText;
  r.captionText = kCheckMark;
  r.checkValue = forms::AtomOf("Yes");
  Create(View(), page, rect, r);
}

void ComboBoxCreateInputHandler::OnCreateWidget(uint32_t page, const SL::RectF& rect) {
  Create(View(), page, rect, Recipe{FieldKind::kChoice, kComboFlag, kChoiceLook, std::nullopt});
}

void ListBoxCreateInputHandler::OnCreateWidget(uint32_t page, const SL::RectF& rect) {
  Create(View(), page, rect, Recipe{FieldKind::kChoice, kNoFieldFlags, kChoiceLook, std::nullopt});
}

void TextFieldCreateInputHandler::OnCreateWidget(uint32_t page, const SL::RectF& rect) {
  Create(View(), page, rect, Recipe{FieldKind::kText, kNoFieldFlags, kTextLook, std::nullopt});
}

void EmailButtonCreateInputHandler::OnCreateWidget(uint32_t page, const SL::RectF& rect) {
  Recipe r{FieldKind::kButton, kPushButtonFlag, ButtonLook(ScriptButtonFamily()), forms::MailScript(values_)};
  r.caption = Recipe::Caption::kText;
  // Translated once, here: the widget stores the text, which does not follow a later change of
  // language.
  r.captionText = localization::Translate(L"Email");
  Create(View(), page, rect, r);
}

void PrintButtonCreateInputHandler::OnCreateWidget(uint32_t page, const SL::RectF& rect) {
  Recipe r{FieldKind::kButton, kPushButtonFlag, ButtonLook(ScriptButtonFamily()), forms::PrintScript()};
  r.caption = Recipe::Caption::kText;
  r.captionText = localization::Translate(L"Print");
  Create(View(), page, rect, r);
}

void PushButtonCreateInputHandler::OnCreateWidget(uint32_t page, const SL::RectF& rect) {
  // The face stays Arial whatever the interface language, unlike that of the scripted buttons, and
  // the button gets no action.
  Recipe r{FieldKind::kButton, kPushButtonFlag, ButtonLook(kArial), std::nullopt};
  r.caption = Recipe::Caption::kFieldName;
  Create(View(), page, rect, r);
}

void SubmitButtonCreateInputHandler::OnCreateWidget(uint32_t page, const SL::RectF& rect) {
  Recipe r{FieldKind::kButton, kPushButtonFlag, ButtonLook(ScriptButtonFamily()), forms::SubmitScript(address_)};
  r.caption = Recipe::Caption::kText;
  r.captionText = localization::Translate(L"Submit");
  Create(View(), page, rect, r);
}

// Follows the steps of Create by hand, because Create makes a new field for each widget, while
// this tool adds its widgets to group_, which outlasts the call.
void RadioGroupCreateInputHandler::OnCreateWidget(uint32_t page, const SL::RectF& rect) {
  const WidgetMaker maker(View(), page);
  if (!maker.Ready()) return;
  // Remembers whether this call makes the field: a failed widget may take the field away only
  // then, since otherwise buttons placed earlier belong to it.
  const bool fresh = !group_.get();
  if (fresh) {
    group_ = maker.NewField(FieldKind::kButton, kRadioFlag);
    if (!group_.get()) return;
    next_ = 1;
  }
  const AnnotHolder widget = maker.NewWidget(FieldKind::kButton, group_.get(), rect);
  if (!widget.get()) {
    // group_ is emptied after the removal so that the next click makes a new field and does not
    // add to the removed one.
    if (fresh) {
      maker.Abandon(group_.get());
      group_ = FieldHolder();
    }
    return;
  }
  maker.Style(widget.get(), kBoxLook);
  WidgetMaker::Caption(widget.get(), kRadioDot);
  // The number is used up only once the widget exists, so a failure leaves no gap: two buttons, a
  // failed one and another get the states 1, 2 and 3.
  const std::string state = std::to_string(next_++);
  ZUVI_FORMS(PDButtonWidgetAnnotSetCheckValue)(widget.get(), forms::AtomOf(state.c_str()));
  maker.Add(widget.get());
}
