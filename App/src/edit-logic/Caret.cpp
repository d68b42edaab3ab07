/*
 * Keeps an insertion point and a selection start in a document's text and turns moves, typing,
 * deleting, pasting and font changes into new positions and document commands. A move derives a
 * target iterator and goes through _MoveTo, which sets the position, collapses the selection
 * unless one is being extended, and then refreshes the held pages and the offered operations. An
 * edit fills a record, passes it to Run, and places the caret from the command's result or from a
 * saver made before the command. Font data flows both ways between caret and font host, and
 * fontUpdateGuard_ keeps one direction from setting off the other.
 */
#include "Caret.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "CaretSavers.h"
#include "TextEditObjectImpl.h"
#include "ZUVI/Wrappers.h"
#include "bl/TextCommands.h"
#include "bl/detail/EditCoreService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "service-common/task.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/atom_of.h"

namespace BL {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr const char kSourceFile[] = __FILE__;
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr wchar_t kParagraphBreak = L'\r';
constexpr wchar_t kLineFeed = L'\n';
constexpr wchar_t kSpace = L' ';
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;
constexpr uint32_t kFirstNoncharacter = 0xFDD0;
constexpr uint32_t kLastNoncharacter = 0xFDEF;
constexpr uint32_t kPlaneEnds = 0xFFFE;  // U+xxFFFE and U+xxFFFF
constexpr uint32_t kLastCodePoint = 0x10FFFF;

using DeriveProc = int32_t (*)(_PDECharIteratorRec*, _PDECharIteratorRec**);

using SL::AtomOf;

struct CommandAtoms {
  uint32_t insertChar = AtomOf("InsertChar");
  uint32_t replaceText = AtomOf("ReplaceText");
  uint32_t deleteRange = AtomOf("DeleteCharsRange");
  uint32_t changeFont = AtomOf("ChangeFont");
  uint32_t changeStyle = AtomOf("ChangeFontStyle");
  uint32_t changeSize = AtomOf("ChangeFontSize");
  uint32_t changeColor = AtomOf("ChangeTextColor");
};
// The names are turned into atoms on the first call and reused by later ones, so no lookup happens
// during static initialization.
const CommandAtoms& Atoms() {
  static const CommandAtoms atoms;
  return atoms;
}

// A null iterator, a failing read and a negative index all come back as kNoPage, so callers have
// one value to test.
uint32_t PageIndexOf(const ZUVI::CharIterator& at) {
  int32_t index = -1;
  if (!at || ZUVI_READ(PDECharIteratorGetPageIndex)(at.getHandle(), &index) != 0 || index < 0) return kNoPage;
  return uint32_t(index);
}

TextBlockHolder BlockOf(const ZUVI::CharIterator& at) {
  _PDETextBlockRec* raw = nullptr;
  if (at) ZUVI_READ(PDECharIteratorGetTextBlock)(at.getHandle(), &raw);
  return TextBlockHolder(raw, true);
}

// Runs a command; the holder it hands back when one was asked for.
Ptr<ResultHolder> Run(const Ptr<BLDocument>& document, uint32_t command, void* record, bool wantResult) {
  ResultHolder* raw = nullptr;
  document->Do(command, record, wantResult ? &raw : nullptr);
  return Ptr<ResultHolder>::Attach(raw);
}

// A typing command: a refusal because no installed font can show a
// character changed nothing, and without a word the typed text would just
// be gone, so it is told of before it goes on to the caller.
Ptr<ResultHolder> RunTyping(const Ptr<BLDocument>& document, uint32_t command, void* record,
                            boost::signals2::signal<void(int)>& notify) {
  try {
    return Run(document, command, record, true);
  } catch (const ServiceObjectException& e) {
    // Just this one code is announced here. Every service exception, this one included, is
    // rethrown unchanged, so the caret code after the command does not run.
    if (e.GetCode() == kNoFontNotice) notify(kNoFontNotice);
    throw;
  }
}

// Without a holder the result keeps its default ends, which is why callers test them before they
// move the caret.
CaretCommandResult ResultOf(const Ptr<ResultHolder>& holder) {
  CaretCommandResult result;
  if (holder) holder->GetResult(&result);
  return result;
}

// Pasted lines end in a paragraph break: the document model drops line
// feeds, and pasted lines would run together. What page text cannot hold (a
// lone surrogate, NUL, a non-character) is left out, so that one such unit
// does not cost the whole paste.
std::wstring PastedText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    const wchar_t c = text[k];
    if (!BL::HoldsAsPageText(uint32_t(c))) continue;
    // The break of a CR LF pair is skipped here and its line feed becomes the break on the next
    // turn, so "a\r\nb\nc" gives "a\rb\rc". A carriage return on its own is kept.
    if (c == kParagraphBreak && k + 1 < text.size() && text[k + 1] == kLineFeed) continue;
    out.push_back(c == kLineFeed ? kParagraphBreak : c);
  }
  return out;
}

}  // namespace

bool HoldsAsPageText(uint32_t c) {
  if (c == 0 || c > kLastCodePoint) return false;
  if (c >= kFirstSurrogate && c <= kLastSurrogate) return false;
  if (c >= kFirstNoncharacter && c <= kLastNoncharacter) return false;
  // The mask drops the lowest bit and the plane number, so one test covers both last values of
  // every plane: 0x1FFFF gives 0xFFFE and is refused, 0xFFFD gives 0xFFFC and passes.
  return (c & kPlaneEnds) != kPlaneEnds;
}

Caret::Caret(Ptr<BLDocument> document, Ptr<BLFontHost> fontHost)
    : document_(std::move(document)), fontHost_(std::move(fontHost)) {
  if (fontHost_) {
    // Both handlers capture this, so the caret must stay at its address for as long as they are
    // subscribed; the class cannot be copied or moved.
    subscriptions_ += fontHost_->SubscribeEvent_OnSelectionChanged(
        [this](const BLFontContext* font, uint32_t mask) { OnSelectedFontChanged(font, mask); });
    subscriptions_ += fontHost_->SubscribeEvent_OnFontsChanged([this] { RefreshKnownFonts(); });
  }
  // Both ends are still null here, so this stores the set without a selection, 2 for paste alone.
  UpdateAvailableOperations();
}

// One end set and the other null counts as a selection, so a true answer does not promise two
// usable ends. _ReplaceSelection and GetSelectedText therefore test both ends themselves.
bool Caret::HasSelection() const {
  if (!position_ && !selectionStart_) return false;
  if (!position_ || !selectionStart_) return true;
  return position_ != selectionStart_;
}

// Throws instead of returning null, so DocBegin and DocEnd always hand the iterator factory a
// document.
_PDDocRec* Caret::PdDoc() const {
  _PDDocRec* doc = nullptr;
  if (document_) document_->GetPDDoc(&doc);
  if (!doc) throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "Caret", kSourceFile, __LINE__);
  return doc;
}

ZUVI::Page Caret::PageAt(uint32_t index) const {
  _PDPageRec* raw = nullptr;
  document_->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

ZUVI::CharIterator Caret::DocBegin() const { return ZUVI::CharIteratorFactory::CreateBeginDocument(PdDoc()); }
ZUVI::CharIterator Caret::DocEnd() const { return ZUVI::CharIteratorFactory::CreateEndDocument(PdDoc()); }

// Calls the read table's function at the slot. A missing function or a nonzero code throws under
// the name of the move that asked. Success may still bring a null iterator, which MoveUp, MoveDown
// and MoveToNextWord take as nowhere to go.
ZUVI::CharIterator Caret::Derived(int slot, const ZUVI::CharIterator& from, const char* function) const {
  auto fn = ZUVI::_Detail::TableFunction<DeriveProc>(g_PDEReadHFT, slot);
  if (!fn) throw ServiceObjectException(SOResult::kFailed, L"", function, kSourceFile, __LINE__);
  _PDECharIteratorRec* raw = nullptr;
  const int32_t code = fn(from.getHandle(), &raw);
  ZUVI::CharIterator derived(raw, true);
  if (code != 0) throw ServiceObjectException(code, L"", function, kSourceFile, __LINE__);
  return derived;
}

void Caret::SetPosition(const ZUVI::CharIterator& position) {
  position_ = position;
  // A null position is stored, but the transformer stays as it was and no signal goes out.
  if (!position_) return;
  const uint32_t page = ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(position_.getHandle());
  // Within one block the transformer is kept, and with it the snap data already collected. A new
  // block gets a new transformer, for which UpdateTextBlockTransformerSnapData collects again.
  const TextBlockHolder old = transformer_ ? transformer_->GetTextBlock() : TextBlockHolder();
  const TextBlockHolder block = BlockOf(position_);
  // Two missing blocks count as one, but the first positioning always makes
  // a transformer.
  if (transformer_ && ZUVI_READ(PDETextBlockEqual)(block.get(), old.get()))
    transformer_->UpdateTransform();
  else
    transformer_ = std::make_shared<TextBlockTransformer>(document_, page, block);
  // The signals go out once the transformer fits the new position. selectionStart_ is whatever the
  // caller has left there: _MoveTo collapses the selection after this call, while SelectRange sets
  // the start before it.
  OnPropsChanged();
  OnPositionChanged(position_);
}

void Caret::UpdateTextBlockTransformerSnapData(const Ptr<BLDocumentView>& view) {
  // There is no transformer until a first position has been set, and one that already has snap
  // data is left alone, so repeated calls within a block cost little.
  if (!transformer_ || transformer_->GetSnapData()) return;
  const uint32_t page = ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(position_.getHandle());
  const auto object = edit_logic::CreateTextEditObject(document_, page, position_);
  const auto service = SP::GetServiceAs<EditCoreService>("EditCoreService");
  if (!service) throw ServiceObjectException(SOResult::kFailed, L"", "UpdateTextBlockTransformerSnapData", kSourceFile,
                                             __LINE__);
  BLSnapData* raw = nullptr;
  service->CollectObjectSnapData(view.get(), object.get(), &raw);
  transformer_->SetSnapData(Ptr<BLSnapData>::Attach(raw));
}

void Caret::_MoveTo(const ZUVI::CharIterator& position) {
  SetPosition(position);
  // The start must be settled before the two calls below, since both read it together with
  // position_: one to choose the pages to hold, the other to tell whether there is a selection.
  if (!selecting_) selectionStart_ = position;
  PreventPagesUnload();
  UpdateAvailableOperations();
}

void Caret::MoveTo(const ZUVI::CharIterator& position) {
  _MoveTo(position);
  UpdateFontAttributes();
}

void Caret::MoveAndTell(const ZUVI::CharIterator& target) {
  _MoveTo(target);
  UpdateFontAttributes();
}

void Caret::MoveLeft() {
  if (!position_ || position_ == DocBegin()) return;
  // The step is made on a copy, so position_ changes only through SetPosition and listeners hear
  // of it.
  ZUVI::CharIterator target(position_);
  --target;
  MoveAndTell(target);
}

void Caret::MoveRight() {
  if (!position_) return;
  const ZUVI::CharIterator end = DocEnd();
  if (position_ == end) return;
  ZUVI::CharIterator target(position_);
  ++target;
  // The caret stops one short of the document's end. With three characters the end is position 3,
  // so from 2 the target is 3 and the caret stays. MoveToDocEnd lands on the same place.
  if (target == end) return;
  MoveAndTell(target);
}

void Caret::MoveUp() {
  if (!position_) return;
  const ZUVI::CharIterator target = Derived(PDECharIteratorGetAbove_Slot, position_, "MoveUp");
  if (!target || target == DocEnd()) return;
  MoveAndTell(target);
}

void Caret::MoveDown() {
  if (!position_) return;
  const ZUVI::CharIterator target = Derived(PDECharIteratorGetBelow_Slot, position_, "MoveDown");
  if (!target || target == DocEnd()) return;
  MoveAndTell(target);
}

void Caret::MoveToWordBegin() {
  if (!position_) return;
  MoveAndTell(Derived(PDECharIteratorGetWordBegin_Slot, position_, "MoveToWordBegin"));
}

// Goes to the begin of the current word, one character back from there, and then to the begin of
// the word at that character. This makes two full moves, so position listeners are called twice.
// In the first word it stops at the document's begin, where there is nothing to step back to.
void Caret::MoveToPrevWord() {
  if (!position_) return;
  ZUVI::CharIterator begin = Derived(PDECharIteratorGetWordBegin_Slot, position_, "MoveToPrevWord");
  if (begin == DocBegin()) {
    MoveAndTell(begin);
    return;
  }
  --begin;
  MoveAndTell(begin);
  MoveToWordBegin();
}

void Caret::MoveToNextWord() {
  if (!position_) return;
  const ZUVI::CharIterator target = Derived(PDECharIteratorGetWordEnd_Slot, position_, "MoveToNextWord");
  if (!target || target == DocEnd()) return;
  MoveAndTell(target);
}

void Caret::MoveToWordEnd() { MoveToNextWord(); }

void Caret::MoveToLineBegin() {
  if (position_) MoveAndTell(Derived(PDECharIteratorGetLineBegin_Slot, position_, "MoveToLineBegin"));
}
void Caret::MoveToLineEnd() {
  if (position_) MoveAndTell(Derived(PDECharIteratorGetLineEnd_Slot, position_, "MoveToLineEnd"));
}
void Caret::MoveToBlockBegin() {
  if (position_) MoveAndTell(Derived(PDECharIteratorGetBlockBegin_Slot, position_, "MoveToBlockBegin"));
}
void Caret::MoveToBlockEnd() {
  if (position_) MoveAndTell(Derived(PDECharIteratorGetBlockEnd_Slot, position_, "MoveToBlockEnd"));
}

void Caret::MoveToPageBegin() {
  // A null position needs no test of its own, because PageIndexOf answers it with kNoPage.
  const uint32_t page = PageIndexOf(position_);
  if (page == kNoPage) return;
  const ZUVI::Page handle = PageAt(page);
  if (handle) MoveAndTell(ZUVI::CharIteratorFactory::CreateBeginPage(handle.get()));
}

void Caret::MoveToPageEnd() {
  const uint32_t page = PageIndexOf(position_);
  if (page == kNoPage) return;
  const ZUVI::Page handle = PageAt(page);
  if (handle) MoveAndTell(ZUVI::CharIteratorFactory::CreateEndPage(handle.get()));
}

void Caret::MoveToDocBegin() { MoveAndTell(DocBegin()); }

void Caret::MoveToDocEnd() {
  ZUVI::CharIterator end = DocEnd();
  // A document without text has no last character.
  if (end == DocBegin()) return;
  // The end lies behind the last character, so one step back gives the last place MoveRight can
  // also reach.
  --end;
  MoveAndTell(end);
}

// Sets both ends whatever selecting_ says. The start goes first, so listeners called from
// SetPosition already see the whole new selection.
void Caret::SelectRange(const ZUVI::CharIterator& start, const ZUVI::CharIterator& position) {
  selectionStart_ = start;
  SetPosition(position);
  PreventPagesUnload();
  UpdateFontAttributes();
  UpdateAvailableOperations();
}

void Caret::SelectWholeWordAt(const ZUVI::CharIterator& at) {
  if (!at) return;
  const ZUVI::CharIterator begin = Derived(PDECharIteratorGetWordBegin_Slot, at, "SelectWholeWordAt");
  ZUVI::CharIterator end = Derived(PDECharIteratorGetWordEnd_Slot, at, "SelectWholeWordAt");
  // The derived end is taken one back: for a word from 4 whose end comes back as 8, the selection
  // runs from 4 to 7. The test prevents a step to before the document's begin.
  if (end != DocBegin()) --end;
  SelectRange(begin, end);
}

void Caret::UpdateFontAttributes() {
  // While the flag is up, OnSelectedFontChanged ignores the host's events. Without it, showing the
  // font at the caret could come back as a font command on the selected text.
  fontUpdateGuard_ = true;
  // The destructor lowers the flag on the early returns below and on an exception as well; a flag
  // left up would make the caret deaf to the user's font choices.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{fontUpdateGuard_};
  if (!fontHost_ || !position_) return;
  PDFontInfo info{};
  float size = 0;
  uint32_t color = 0;
  // A page's end or a new empty block has no font to read: the host keeps
  // the font the user chose.
  if (ZUVI_READ(PDECharIteratorGetFontInfo)(position_.getHandle(), &info, &size, &color) != 0) return;
  // A font missing from the known list makes the host update its fonts before that font is
  // selected in it.
  if (!IsKnownFont(info.familyAtom, PDFontFormat(info.fontType))) fontHost_->UpdateFonts();
  fontHost_->SetFontFamily(info.familyAtom, PDFontFormat(info.fontType));
  fontHost_->SetFontStyle(PDFontStyle(info.style));
  fontHost_->SetFontSize(size);
  fontHost_->SetTextColor(color);
}

// Several mask bits may be set, and each one runs its own setter, so family and size together make
// two commands. Without a selection the setters return at once, and the choice takes effect when
// Type reads it from the host through SelectedFont.
void Caret::OnSelectedFontChanged(const BLFontContext* font, unsigned mask) {
  if (fontUpdateGuard_ || !font) return;
  if (mask & BLFontChange_Family) SetFont(font->familyAtom, font->format);
  if (mask & BLFontChange_Style) SetFontStyle(font->style);
  if (mask & BLFontChange_Size) SetFontSize(font->size);
  if (mask & BLFontChange_Color) SetTextColor(font->color);
}

void Caret::RefreshKnownFonts() {
  // Clearing first drops fonts that have left the document, as the callback only ever adds.
  knownFonts_.clear();
  if (fontHost_) fontHost_->EnumDocumentFonts(&Caret::_EnumDocumentFontsCallback, this);
}

bool Caret::IsKnownFont(uint32_t family, PDFontFormat format) const {
  return knownFonts_.count(FontID{family, format}) != 0;
}

// The caret travels through the untyped pointer, so the caller must pass the same object that
// RefreshKnownFonts does. Fonts that repeat a family and format merge in the set.
int Caret::_EnumDocumentFontsCallback(const PDFontInfo* font, void* caret) {
  if (font && caret) static_cast<Caret*>(caret)->knownFonts_.insert(FontID{font->familyAtom, PDFontFormat(font->fontType)});
  return 0;
}

void Caret::PreventPagesUnload() {
  std::vector<ZUVI::Page> held;
  if (position_ && selectionStart_ && document_) {
    unsigned count = 0;
    document_->GetNumPages(&count);
    uint32_t first = PageIndexOf(selectionStart_);
    uint32_t last = PageIndexOf(position_);
    // The selection may run backwards, so the pages are put in order first. kNoPage is the largest
    // value and sorts last; the test against the page count then ends the loop. In a document of 5
    // pages, page 3 and kNoPage hold pages 3 and 4, and two kNoPage values hold none.
    if (first > last) std::swap(first, last);
    for (uint32_t k = first; k <= last && k < count; ++k) held.push_back(PageAt(k));
  }
  // New references first: a page held by both stays loaded.
  heldPages_.swap(held);
}

void Caret::UpdateAvailableOperations() {
  // The value is 7 with a selection and 2 without. Listeners are called only when it changes, so
  // moves that leave the selection state alone stay quiet.
  const unsigned value = HasSelection() ? kCaretOpsWithSelection : kCaretOpsWithoutSelection;
  if (value == availableOperations_) return;
  availableOperations_ = value;
  OnOperationsChanged(value);
}

BLFontContext Caret::SelectedFont() const {
  BLFontContext font{};
  // A caret without a font host cannot type or replace text: the throw comes while the record is
  // being built, before any command runs.
  if (!fontHost_) throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "Type", kSourceFile, __LINE__);
  fontHost_->GetSelectedFont(&font);
  return font;
}

void Caret::Type(wchar_t character) {
  // Cleared before the edit, so that _MoveTo collapses the selection behind the typed character
  // instead of stretching it.
  selecting_ = false;
  if (HasSelection()) {
    _ReplaceSelection(std::wstring(1, character));
    return;
  }
  if (!position_) return;
  InsertCharParams record{document_, position_, SelectedFont(), character};
  const CaretCommandResult result = ResultOf(RunTyping(document_, Atoms().insertChar, &record, OnUserNotification));
  // Moves without reading the font at the new place, so the font chosen in the host stays in force
  // for the next character.
  if (result.second) _MoveTo(result.second);
  // This notice follows an edit that was made, whereas kNoFontNotice is sent for one that was
  // refused.
  if (result.fontFallback) OnUserNotification(kFontFallbackNotice);
}

void Caret::_ReplaceSelection(const std::wstring& text) {
  // Both ends must be set, but they may be equal: then nothing is replaced and the text is simply
  // inserted, which is how Insert and pasting work at a bare caret.
  if (!position_ || !selectionStart_) return;
  ReplaceTextParams record{document_, selectionStart_, position_, SelectedFont(), text};
  const CaretCommandResult result = ResultOf(RunTyping(document_, Atoms().replaceText, &record, OnUserNotification));
  if (result.second) _MoveTo(result.second);
  if (result.fontFallback) OnUserNotification(kFontFallbackNotice);
}

void Caret::Delete(bool backward) {
  if (!position_) return;
  std::unique_ptr<CaretPositionSaver> saver;
  if (HasSelection()) {
    const ZUVI::CharRange range(selectionStart_, position_);
    // The saver takes the place before the command changes the text, and Restore finds it again
    // afterwards.
    saver = std::make_unique<CaretPositionSaver>(document_, range.Begin());
    DeleteCharsRangeParams record{document_, range.Begin(), range.End()};
    Run(document_, Atoms().deleteRange, &record, false);
  } else {
    const uint32_t page = PageIndexOf(position_);
    if (page == kNoPage) return;
    const ZUVI::Page handle = PageAt(page);
    if (!handle) return;
    // Deleting one character stops at the page's edges: at its begin there is nothing to delete
    // backward, at its end nothing forward, even when a neighbouring page has text.
    if (backward && position_ == ZUVI::CharIteratorFactory::CreateBeginPage(handle.get())) return;
    if (!backward && position_ == ZUVI::CharIteratorFactory::CreateEndPage(handle.get())) return;
    // Both directions end up deleting the character after position_. From 5, backward deletes 4 to
    // 5 and the caret returns to 4; forward deletes 5 to 6 and it returns to 5.
    if (backward) --position_;
    saver = std::make_unique<CaretPositionSaver>(document_, position_);
    ZUVI::CharIterator next(position_);
    ++next;
    DeleteCharsRangeParams record{document_, position_, next};
    Run(document_, Atoms().deleteRange, &record, false);
  }
  SetPosition(saver->Restore());
  // The start is set directly and not through _MoveTo, so the selection collapses even while
  // selecting_ is on.
  selectionStart_ = position_;
  PreventPagesUnload();
  UpdateAvailableOperations();
}

std::wstring Caret::GetSelectedText() const {
  std::wstring text;
  if (!HasSelection() || !position_ || !selectionStart_) return text;
  const ZUVI::CharRange range(selectionStart_, position_);
  for (ZUVI::CharIterator it(range.Begin()); it < range.End(); ++it) {
    const uint32_t code = *it;
    // A character without a code is copied as a space; a NUL inside the text would cut it short
    // for readers that stop there.
    text.push_back(code ? wchar_t(code) : kSpace);
  }
  return text;
}

void Caret::CopyToClipboard() {
  // The text is read before the clipboard is touched, so a failure while reading leaves the
  // clipboard's content in place.
  const std::wstring text = GetSelectedText();
  Clipboard clipboard;
  clipboard.Clear();
  clipboard.PutUnicodeText(text);
}

void Caret::PasteFromClipboard() {
  std::wstring text;
  {
    // The inner scope ends the clipboard object before the replace command runs, so it is not kept
    // through the edit and its notifications.
    Clipboard clipboard;
    text = clipboard.GetUnicodeText();
  }
  _ReplaceSelection(PastedText(text));
}

void Caret::SetFont(uint32_t family, PDFontFormat format) {
  if (!HasSelection()) return;
  ChangeFontParams record{document_, selectionStart_, position_, family, format};
  const CaretCommandResult result = ResultOf(Run(document_, Atoms().changeFont, &record, true));
  if (!result.first || !result.second) return;
  // The command hands back new ends for the changed text. With selecting_ on, _MoveTo leaves the
  // start set below alone; otherwise the selection would collapse after each font change.
  selecting_ = true;
  selectionStart_ = result.first;
  _MoveTo(result.second);
  selecting_ = false;
}

namespace {

// Runs an attribute command over the ordered selection and puts both ends
// back on the same characters, the same way round.
template <class Params, class Value>
void ChangeAttribute(Caret& caret, uint32_t command, Value value, ZUVI::CharIterator& position,
                     ZUVI::CharIterator& start) {
  // Remembered because the range is in text order while the selection need not be. With start 9
  // and position 4 the command gets 4 to 9, and the swap afterwards puts the start back at 9 and
  // the position at 4.
  const bool startLater = start > position;
  const ZUVI::CharRange range(start, position);
  CaretRangeSaver saver(caret.Document(), range.Begin(), range.End());
  Params record{};
  record.document = caret.Document();
  record.from = range.Begin();
  record.to = range.End();
  // Chosen at compile time by the record's type, so each instance touches just its own value
  // member. A further record type would fall through to color unless it gets a branch here.
  if constexpr (std::is_same_v<Params, ChangeFontStyleParams>) record.style = value;
  else if constexpr (std::is_same_v<Params, ChangeFontSizeParams>) record.size = value;
  else record.color = value;
  Run(caret.Document(), command, &record, false);
  ZUVI::CharIterator begin = saver.RestoreBegin();
  ZUVI::CharIterator end = saver.RestoreEnd();
  if (startLater) std::swap(begin, end);
  position = end;
  start = begin;
}

}  // namespace

void Caret::SetFontStyle(PDFontStyle style) {
  if (!HasSelection()) return;
  // The ends are worked on as copies, so a command that throws leaves position_ and
  // selectionStart_ as they were. They are written back without _MoveTo, which would collapse the
  // selection.
  ZUVI::CharIterator position = position_, start = selectionStart_;
  ChangeAttribute<ChangeFontStyleParams>(*this, Atoms().changeStyle, style, position, start);
  SetPosition(position);
  selectionStart_ = start;
}

void Caret::SetFontSize(float size) {
  if (!HasSelection()) return;
  ZUVI::CharIterator position = position_, start = selectionStart_;
  ChangeAttribute<ChangeFontSizeParams>(*this, Atoms().changeSize, size, position, start);
  SetPosition(position);
  selectionStart_ = start;
}

void Caret::SetTextColor(uint32_t color) {
  if (!HasSelection()) return;
  ZUVI::CharIterator position = position_, start = selectionStart_;
  ChangeAttribute<ChangeTextColorParams>(*this, Atoms().changeColor, color, position, start);
  SetPosition(position);
  selectionStart_ = start;
}

bool Caret::CanMergeTextBlocks() const {
  const uint32_t a = PageIndexOf(selectionStart_);
  const uint32_t b = PageIndexOf(position_);
  // Merging needs two different blocks on the same page. A null end has no page, so this also
  // refuses a caret without two ends.
  if (a == kNoPage || b == kNoPage || a != b) return false;
  const TextBlockHolder first = BlockOf(selectionStart_);
  const TextBlockHolder second = BlockOf(position_);
  return !ZUVI_READ(PDETextBlockEqual)(first.get(), second.get());
}

void Caret::MergeTextBlocks() {
  CaretCommandData record{document_, selectionStart_, position_};
  const Ptr<ResultHolder> holder = Run(document_, AtomOf("MergeTextBlocks"), &record, true);
  ZUVI::CharRange range;
  if (holder) holder->GetResult(&range);
  // Selects the merged text the command reports. Without a holder, or with an end missing, the
  // selection stays as it was.
  if (range.Begin() && range.End()) SelectRange(range.Begin(), range.End());
}

// A zero flag makes the whole scope do nothing, so a caller can create it unconditionally. The
// shared pointer keeps the caret alive until the scope ends.
Caret::AutoSelect::AutoSelect(std::shared_ptr<Caret> caret, int flag) : caret_(std::move(caret)), flag_(flag) {
  if (flag_ && caret_) caret_->StartSelecting();
}

Caret::AutoSelect::~AutoSelect() {
  // Selecting is a plain flag and not a count, so the end of an inner scope also ends the
  // selecting of an outer one.
  if (flag_ && caret_) caret_->EndSelecting();
}

}  // namespace BL
