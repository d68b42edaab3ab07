/*
 * Carries out undoable edits of a page's text model together with the phrases in its content. In
 * most actions Run checks that the held page is still loaded, stores it in m_Current and picks the
 * insertion or the removal from the direction; the removal saves what the next insertion needs.
 * Positions are plain indexes, so edits must be undone in the reverse of the order they were done
 * in, or the indexes name other objects. Space changes swap parameters in place instead, and the
 * layout actions lay the block out again around the other edits.
 */
#include "structure/page-edits/TextActions.h"

#include "content/Phrase.h"
#include "content/TextObject.h"
#include "fonts/resources/FontResource.h"
#include "structure/page-edits/TextActionSupport.h"

namespace Core {

using namespace textactions;

// ------------------------------------------------------------- characters

SymbolAction::SymbolAction(const PageContainer::CharIterator& at, wchar_t character)
    : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {
  // When the page is not loaded or the position names no part with a phrase, no character is made
  // and the action inserts nothing later.
  Page* page = Loaded(m_Page);
  TextWordPart* part = page ? PartAt(*page, at) : nullptr;
  if (!part || !part->GetPhrase()) return;
  const CPhrase& phrase = *part->GetPhrase();
  const std::shared_ptr<FontResource>& font = phrase.m_TextParams.font.GetFontResource();
  CSymbol::Codes code = font ? font->ToCharCode(character) : CSymbol::Codes();
  // Both are set before KeepWidth, which works on them, and the code is copied here because the
  // symbol takes the local one by move.
  m_Font = font;
  m_Code = code;
  // Measured before the symbol is, so that it takes the width the save writes.
  KeepWidth(true);
  m_Symbol = new CSymbol(phrase.m_TextParams, std::move(code));
}

SymbolAction::SymbolAction(const PageContainer::CharIterator& at)
    : RollableAction(false, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {}

SymbolAction::~SymbolAction() {
  // A character that never went in, or was taken out again, keeps no width.
  if (m_Symbol) KeepWidth(false);
  // The pointer is null while the character is in a part, which then owns it; only one that is out
  // of the page is freed here.
  delete m_Symbol;
}

// The flag pairs the calls: however often this runs with the same value, the font gets one keep
// and then one drop. An action built as a removal sets no font, so it leaves the widths alone.
void SymbolAction::KeepWidth(bool kept) {
  if (!m_Font || kept == m_WidthKept) return;
  if (kept) m_Font->KeepTypedWidth(m_Code);
  else m_Font->DropTypedWidth(m_Code);
  m_WidthKept = kept;
}

void SymbolAction::Run(bool insert) {
  m_Current = Loaded(m_Page);
  if (!m_Current) return;
  if (insert) InsertSymbol();
  else RemoveSymbol();
}

void SymbolAction::Do(Document*) { Run(m_Forward); }
void SymbolAction::Undo(Document*) { Run(!m_Forward); }

// Hands the character over to the part and forgets it, so a second insertion without a removal
// between finds nothing to insert. An index equal to the symbol count appends.
void SymbolAction::InsertSymbol() {
  TextWordPart* part = m_Current ? PartAt(*m_Current, m_Position) : nullptr;
  const int i = m_Position.GetSymbol();
  if (!part || !m_Symbol || i < 0 || i > part->GetSymbolsCount()) return;
  // Does nothing the first time, as the constructor already kept the width; on a redo it takes
  // back the width that the removal dropped.
  KeepWidth(true);
  part->InsertSymbol(i, m_Symbol);
  m_Symbol = nullptr;
}

void SymbolAction::RemoveSymbol() {
  TextWordPart* part = m_Current ? PartAt(*m_Current, m_Position) : nullptr;
  const int i = m_Position.GetSymbol();
  if (!part || i < 0 || i >= part->GetSymbolsCount()) return;
  CSymbol* removed = part->EraseSymbol(i);
  // A different character still held from before would be lost when the pointer is overwritten, so
  // it is freed; the comparison keeps the one just taken out alive.
  if (m_Symbol != removed) delete m_Symbol;
  m_Symbol = removed;
  KeepWidth(false);
}

// ------------------------------------------------------------ captures

void PhraseCapture::Clear() {
  // An insertion empties the capture once it has used it, and the following removal fills it
  // again.
  textObject = nullptr;
  kept.reset();
  phraseIndex = -1;
  textParams.reset();
  graphicsParams.reset();
  rise = kNone;
  spacing = kNone;
  rides = false;
}

// Copies the parameters, so later changes to the phrase do not reach the capture. It must run
// while the phrase is still in its text object, because the index is searched there; without a
// parent the index is -1. The rides flag and the hold on the text object are left for the caller
// to set.
void PhraseCapture::Take(const std::shared_ptr<CPhrase>& phrase, float newRise, float newSpacing) {
  textObject = phrase->GetParent();
  phraseIndex = textObject ? textObject->Find(phrase.get()) : -1;
  textParams = std::make_unique<TextParams>(phrase->m_TextParams);
  graphicsParams = std::make_unique<GraphicsParams>(phrase->m_Params);
  rise = newRise;
  spacing = newSpacing;
}

void PhraseCapture::Keep(Page* page) {
  // The hold ends up empty when the page is null or the object is not in its content.
  // HasTextObject answers false for null, so an insertion that relies on this capture then changes
  // nothing.
  kept = page && textObject ? FindTextObject(page->GetSequence_NoLock(), textObject) : nullptr;
}

namespace {

// A capture for an insertion shaped like a phrase: its parameters, its text
// object, the index given.
void ShapeLike(PhraseCapture& capture, const std::shared_ptr<CPhrase>& phrase, int index, float rise) {
  // Without a phrase the capture stays as it was. Otherwise the given index replaces the one Take
  // found, since the new phrase goes beside the model phrase, and the spacing starts at zero
  // instead of being inherited.
  if (!phrase) return;
  capture.Take(phrase, rise, 0.0f);
  capture.phraseIndex = index;
}

// A new phrase of the captured parameters in the captured text object, at
// the captured index (appended when the index lies outside the list).
std::shared_ptr<CPhrase> NewPhrase(const PhraseCapture& capture) {
  // The text object and both parameter sets are used unchecked, so callers first test that the
  // capture is not empty and that its text object is still in the page.
  auto phrase = std::make_shared<CPhrase>(capture.textObject, *capture.textParams, *capture.graphicsParams);
  capture.textObject->InsertPhrase(capture.phraseIndex, phrase);
  return phrase;
}

}  // namespace

// ------------------------------------------------------------ word parts

WordPartAction::WordPartAction(const PageContainer::CharIterator& at, TextObject* textObject, int phraseIndex,
                               const TextParams& text, const GraphicsParams& graphics, float rise, bool rides)
    : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {
  m_Capture.textObject = textObject;
  m_Capture.phraseIndex = phraseIndex;
  m_Capture.textParams = std::make_unique<TextParams>(text);
  m_Capture.graphicsParams = std::make_unique<GraphicsParams>(graphics);
  m_Capture.rise = rise;
  m_Capture.rides = rides;
  m_Capture.spacing = 0.0f;
  // Looks the given pointer up in the page's content; if it is not found there, the insertion will
  // do nothing.
  m_Capture.Keep(Loaded(m_Page));
}

WordPartAction::WordPartAction(const PageContainer::CharIterator& at, TextSpace& space)
    : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {
  // The new phrase goes right behind that of the space: with the space's phrase at index 4, it is
  // inserted at 5.
  ShapeLike(m_Capture, space.GetPhrase(), space.GetPhraseIndex() + 1, space.GetRise());
  m_Capture.rides = space.Rides();
  m_Capture.Keep(Loaded(m_Page));
}

WordPartAction::WordPartAction(const PageContainer::CharIterator& at, TextWordPart& part)
    : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {
  // As for a space, the new phrase follows the model's own, which suits a part split off behind
  // this one.
  ShapeLike(m_Capture, part.GetPhrase(), part.GetPhraseIndex() + 1, part.GetRise());
  m_Capture.rides = part.Rides();
  m_Capture.Keep(Loaded(m_Page));
}

WordPartAction::WordPartAction(const PageContainer::CharIterator& at)
    : RollableAction(false, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {}

WordPartAction::~WordPartAction() = default;

void WordPartAction::Run(bool insert) {
  m_Current = Loaded(m_Page);
  if (!m_Current) return;
  if (insert) InsertWordPart();
  else RemoveWordPart();
}

void WordPartAction::Do(Document*) { Run(m_Forward); }
void WordPartAction::Undo(Document*) { Run(!m_Forward); }

void WordPartAction::InsertWordPart() {
  TextWord* word = m_Current ? WordAt(*m_Current, m_Position) : nullptr;
  const int i = m_Position.GetWordPart();
  if (!word || m_Capture.IsEmpty() || i < 0 || i > word->GetWordPartsCount()) return;
  // Guards the raw textObject pointer that NewPhrase writes through: if the page was unloaded and
  // read again, the held object is no longer in its content and nothing is touched.
  if (!HasTextObject(*m_Current, m_Capture.kept.get())) return;
  // The phrase enters the content first, then the part that refers to it enters the word. The
  // phrase is a new object made from the saved parameters, so pointers to an earlier phrase do not
  // refer to it.
  TextWordPart part(m_Capture.rise, NewPhrase(m_Capture));
  part.SetSpacing(m_Capture.spacing);
  part.SetRides(m_Capture.rides);
  word->Insert(i, std::move(part));
  m_Capture.Clear();
}

// Saves the look and place of the part but not its characters, so they have to be taken out by
// their own actions first if an undo is to bring them back.
void WordPartAction::RemoveWordPart() {
  TextWord* word = m_Current ? WordAt(*m_Current, m_Position) : nullptr;
  TextWordPart* part = m_Current ? PartAt(*m_Current, m_Position) : nullptr;
  if (!word || !part || !part->GetPhrase()) return;
  const std::shared_ptr<CPhrase> phrase = part->GetPhrase();
  // Everything is read before the word drops the part, because the part pointer is invalid after
  // that; the index is also needed to delete the phrase from the content.
  m_Capture.Take(phrase, part->GetRise(), part->GetSpacing());
  m_Capture.rides = part->Rides();
  m_Capture.Keep(m_Current);
  word->Remove(m_Position.GetWordPart());
  if (m_Capture.textObject) m_Capture.textObject->DeletePhrase(m_Capture.phraseIndex);
}

// ------------------------------------------------------------------ words

WordAction::WordAction(const PageContainer::CharIterator& at, TextObject* textObject, int phraseIndex,
                       const TextParams& text, const GraphicsParams& graphics, float rise, bool rides)
    : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {
  m_Capture.textObject = textObject;
  m_Capture.phraseIndex = phraseIndex;
  m_Capture.textParams = std::make_unique<TextParams>(text);
  m_Capture.graphicsParams = std::make_unique<GraphicsParams>(graphics);
  m_Capture.rise = rise;
  m_Capture.rides = rides;
  m_Capture.spacing = 0.0f;
  m_Capture.Keep(Loaded(m_Page));
}

WordAction::WordAction(const PageContainer::CharIterator& at, TextSpace& space, Place place)
    : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {
  // With the space's phrase at index 6, kAfter inserts at 7, while the other place inserts at 6
  // and moves the existing phrase up to 7.
  ShapeLike(m_Capture, space.GetPhrase(), space.GetPhraseIndex() + (place == Place::kAfter ? 1 : 0),
            space.GetRise());
  m_Capture.rides = space.Rides();
  m_Capture.Keep(Loaded(m_Page));
}

WordAction::WordAction(const PageContainer::CharIterator& at, TextWordPart& part)
    : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {
  // The new space takes the index of the part's phrase and so comes before it in the content: with
  // the part at 4, the space gets 4 and the part moves to 5.
  ShapeLike(m_Capture, part.GetPhrase(), part.GetPhraseIndex(), part.GetRise());
  m_Capture.rides = part.Rides();
  m_Capture.Keep(Loaded(m_Page));
}

WordAction::WordAction(const PageContainer::CharIterator& at)
    : RollableAction(false, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {}

WordAction::~WordAction() = default;

void WordAction::Run(bool insert) {
  m_Current = Loaded(m_Page);
  if (!m_Current) return;
  if (insert) InsertWord();
  else RemoveWord();
}

void WordAction::Do(Document*) { Run(m_Forward); }
void WordAction::Undo(Document*) { Run(!m_Forward); }

// A word is inserted as a space without parts, in one of two ways. A virtual space gets back the
// very phrases the removal kept, and the text object is not touched; any other space gets a new
// phrase in the content.
void WordAction::InsertWord() {
  TextParagraph* paragraph = m_Current ? ParagraphAt(*m_Current, m_Position) : nullptr;
  const int i = m_Position.GetWord();
  if (!paragraph || i < 0 || i > paragraph->GetWordsCount()) return;
  if (m_VirtualPhrase) {
    TextSpace space(m_Capture.rise, m_VirtualPhrase, m_OriginalPhrase);
    space.SetSpacing(m_Capture.spacing);
    space.SetRides(m_Capture.rides);
    paragraph->Insert(i, TextWord(std::move(space)));
  } else {
    // Tested only in this branch, because the capture of a virtual space names no text object and
    // would fail here.
    if (m_Capture.IsEmpty() || !HasTextObject(*m_Current, m_Capture.kept.get())) return;
    std::shared_ptr<CPhrase> phrase = NewPhrase(m_Capture);
    // NewPhrase adds no characters, so the blank is put in here, before the phrase is laid out.
    phrase->Insert_Symbol(0, L' ');
    phrase->Symbols_Relayout();
    TextSpace space(m_Capture.rise, phrase);
    space.SetSpacing(m_Capture.spacing);
    space.SetRides(m_Capture.rides);
    paragraph->Insert(i, TextWord(std::move(space)));
  }
  m_Capture.Clear();
  // The virtual phrase decides the branch above, so it must be dropped once used, or a later
  // insertion would take the wrong way.
  m_VirtualPhrase.reset();
  m_OriginalPhrase.reset();
}

// Only the space is saved. Parts still in the word go with it and are not restored by an undo, so
// they need their own removals first.
void WordAction::RemoveWord() {
  TextParagraph* paragraph = m_Current ? ParagraphAt(*m_Current, m_Position) : nullptr;
  TextWord* word = m_Current ? WordAt(*m_Current, m_Position) : nullptr;
  if (!paragraph || !word || !word->GetSpace().GetPhrase()) return;
  TextSpace& space = word->GetSpace();
  if (space.IsVirtual()) {
    // Clears what an earlier use left, then keeps just the values of the space itself. The content
    // stays as it is, since no phrase is deleted for a virtual space.
    m_Capture.Clear();
    m_Capture.rise = space.GetRise();
    m_Capture.spacing = space.GetSpacing();
    m_Capture.rides = space.Rides();
    m_VirtualPhrase = space.GetVirtualPhrase();
    m_OriginalPhrase = space.GetOriginalPhrase();
    paragraph->Remove(m_Position.GetWord());
    return;
  }
  const std::shared_ptr<CPhrase> phrase = space.GetPhrase();
  // The capture is filled while the phrase is still in the content; after the deletion neither its
  // index nor its text object could be found.
  m_Capture.Take(phrase, space.GetRise(), space.GetSpacing());
  m_Capture.rides = space.Rides();
  m_Capture.Keep(m_Current);
  if (m_Capture.textObject) m_Capture.textObject->DeletePhrase(m_Capture.phraseIndex);
  paragraph->Remove(m_Position.GetWord());
}

// ------------------------------------------------------------- paragraphs

ParagraphAction::ParagraphAction(const PageContainer::CharIterator& at, const TextParagraph::ParagraphInfo& info)
    : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Info(info), m_Page(TakePage(at)) {}

// The info stays at its default until the removal reads it from the paragraph.
ParagraphAction::ParagraphAction(const PageContainer::CharIterator& at)
    : RollableAction(false, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {}

void ParagraphAction::Run(bool insert) {
  m_Current = Loaded(m_Page);
  if (!m_Current) return;
  if (insert) InsertParagraph();
  else RemoveParagraph();
}

void ParagraphAction::Do(Document*) { Run(m_Forward); }
void ParagraphAction::Undo(Document*) { Run(!m_Forward); }

void ParagraphAction::InsertParagraph() {
  const std::shared_ptr<TextBlock> block = m_Current ? BlockAt(*m_Current, m_Position) : nullptr;
  const int i = m_Position.GetParagraph();
  if (!block || i < 0 || i > block->GetParagraphsCount()) return;
  // Builds a paragraph from the info alone; its words are the business of other actions.
  block->Insert(i, TextParagraph(m_Info));
}

void ParagraphAction::RemoveParagraph() {
  const std::shared_ptr<TextBlock> block = m_Current ? BlockAt(*m_Current, m_Position) : nullptr;
  const int i = m_Position.GetParagraph();
  if (!block || i < 0 || i >= block->GetParagraphsCount()) return;
  // Must come before the removal, which destroys the paragraph it is read from. The words are not
  // saved, so a paragraph that still has some comes back without them.
  m_Info = block->GetParagraph(i).GetInfo();
  block->Remove(i);
}

// ------------------------------------------------------------- text blocks

TextBlockAction::TextBlockAction(const PageContainer::CharIterator& at, const Math::Point& topLeft, float width,
                                 float angle, bool reflected)
    : RollableAction(true, at.GetIndexes().page),
      m_Position(at),
      m_TopLeft(topLeft),
      m_Width(width),
      m_Angle(angle),
      m_Reflected(reflected),
      m_Page(TakePage(at)) {}

TextBlockAction::TextBlockAction(const PageContainer::CharIterator& at)
    : RollableAction(false, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {}

void TextBlockAction::Run(bool insert) {
  m_Current = Loaded(m_Page);
  if (!m_Current) return;
  if (insert) InsertTextBlock();
  else RemoveTextBlock();
}

void TextBlockAction::Do(Document*) { Run(m_Forward); }
void TextBlockAction::Undo(Document*) { Run(!m_Forward); }

void TextBlockAction::InsertTextBlock() {
  if (!m_Current) return;
  const int i = m_Position.GetTextBlock();
  if (i < 0 || i > m_Current->GetTextBlocksCount()) return;
  // This is a new block object each time, so later edits must reach it through its index and not
  // through a pointer to the earlier one.
  m_Current->InsertTextBlock(i, std::make_shared<TextBlock>(m_TopLeft, m_Width, m_Angle, m_Reflected));
}

void TextBlockAction::RemoveTextBlock() {
  const std::shared_ptr<TextBlock> block = m_Current ? BlockAt(*m_Current, m_Position) : nullptr;
  if (!block) return;
  // These four values are all that an undo has to rebuild the block from; its height and
  // paragraphs are not among them.
  m_TopLeft = block->GetTopLeft();
  m_Width = block->GetSize().width;
  m_Angle = block->GetRotateAngle();
  m_Reflected = block->IsReflected();
  m_Current->RemoveTextBlock(m_Position.GetTextBlock());
}

// ------------------------------------------------------------------ spaces

ChangeSpaceAction::ChangeSpaceAction(const PageContainer::CharIterator& at, const TextParams& text,
                                     const GraphicsParams& graphics, float rise, bool rides)
    : RollableAction(true, at.GetIndexes().page),
      m_Position(at),
      m_NewText(text),
      m_NewGraphics(graphics),
      m_NewRise(rise),
      m_NewRides(rides),
      m_Page(TakePage(at)) {}

// The space must have a phrase, as its parameters are read here without a check. They are copied,
// so the model space may change or go away afterwards.
ChangeSpaceAction::ChangeSpaceAction(const PageContainer::CharIterator& at, TextSpace& space)
    : RollableAction(true, at.GetIndexes().page),
      m_Position(at),
      m_NewText(space.GetPhrase()->m_TextParams),
      m_NewGraphics(space.GetPhrase()->m_Params),
      m_NewRise(space.GetRise()),
      m_NewRides(space.Rides()),
      m_Page(TakePage(at)) {}

// The same holds for the part: its phrase must exist at this moment, but it is not needed later.
ChangeSpaceAction::ChangeSpaceAction(const PageContainer::CharIterator& at, TextWordPart& part)
    : RollableAction(true, at.GetIndexes().page),
      m_Position(at),
      m_NewText(part.GetPhrase()->m_TextParams),
      m_NewGraphics(part.GetPhrase()->m_Params),
      m_NewRise(part.GetRise()),
      m_NewRides(part.Rides()),
      m_Page(TakePage(at)) {}

ChangeSpaceAction::~ChangeSpaceAction() = default;

namespace {

// The space's glyph again, so that its code and width follow the font.
void RemakeSpaceGlyph(CPhrase& phrase) {
  // A space's phrase is treated as holding one glyph, so only the first is replaced; an empty
  // phrase simply gains one.
  if (phrase.GetSymbolsCount() > 0) phrase.Delete_Symbol(0);
  phrase.Insert_Symbol(0, L' ');
}

}  // namespace

void ChangeSpaceAction::Do(Document*) {
  Page* page = Loaded(m_Page);
  TextWord* word = page ? WordAt(*page, m_Position) : nullptr;
  if (!word || !word->GetSpace().GetPhrase()) return;
  TextSpace& space = word->GetSpace();
  CPhrase& phrase = *space.GetPhrase();
  // The old state is saved afresh by each Do and before anything is overwritten, so Undo returns
  // to what was there just before.
  m_SavedText = std::make_unique<TextParams>(phrase.m_TextParams);
  m_SavedGraphics = std::make_unique<GraphicsParams>(phrase.m_Params);
  m_SavedRise = space.GetRise();
  m_SavedRides = space.Rides();
  phrase.m_TextParams = m_NewText;
  phrase.m_Params = m_NewGraphics;
  // Runs after the new parameters are in place, because the glyph is made from the phrase's
  // current font.
  RemakeSpaceGlyph(phrase);
  space.SetRise(m_NewRise);
  space.SetRides(m_NewRides);
}

void ChangeSpaceAction::Undo(Document*) {
  Page* page = Loaded(m_Page);
  TextWord* word = page ? WordAt(*page, m_Position) : nullptr;
  // Without saved parameters there has been no Do to reverse, and since they are dropped at the
  // end, a second Undo in a row changes nothing.
  if (!word || !word->GetSpace().GetPhrase() || !m_SavedText || !m_SavedGraphics) return;
  TextSpace& space = word->GetSpace();
  CPhrase& phrase = *space.GetPhrase();
  phrase.m_TextParams = *m_SavedText;
  phrase.m_Params = *m_SavedGraphics;
  RemakeSpaceGlyph(phrase);
  space.SetRise(m_SavedRise);
  space.SetRides(m_SavedRides);
  m_SavedText.reset();
  m_SavedGraphics.reset();
}

// ----------------------------------------------------------------- layout

UpdateTextBlockAction::UpdateTextBlockAction(bool forward, const PageContainer::CharIterator& at)
    : RollableAction(forward, at.GetIndexes().page), m_Position(at), m_Center(0, 0), m_Page(TakePage(at)) {}

// Lays the block out again and remembers the size it had before, so that the next run can start
// from that size; -1 means that there is nothing to put back. If the height grows from 40 to 52,
// the memo becomes 40. The next run sets 40 first, and if the text now fits, the height stays 40
// and the memo returns to -1.
void UpdateTextBlockAction::Update() {
  Page* page = Loaded(m_Page);
  const std::shared_ptr<TextBlock> block = page ? BlockAt(*page, m_Position) : nullptr;
  if (!block) return;
  if (m_WidthMemo != -1.0f) block->SetWidth(m_WidthMemo);
  if (m_HeightMemo != -1.0f) block->SetHeight(m_HeightMemo);
  // Read after the remembered size is put back, so the comparison shows only what this layout
  // changed.
  const Math::Size before = block->GetSize();
  block->Update(true);
  const Math::Size after = block->GetSize();
  m_WidthMemo = after.width != before.width ? before.width : -1.0f;
  m_HeightMemo = after.height != before.height ? before.height : -1.0f;
  // Taken after the layout and converted to page coordinates, so it follows the block's new size.
  m_Center = block->TextToPage(block->GetRect().Center());
  // Set on every run that finds the block, even when its size stays the same, as the text inside
  // may have moved.
  page->SetChanged(true);
}

// A forward action lays out only on Undo. Placed before a group of edits, it is reached last when
// they are undone in reverse, once the old text is back. A backward one lays out in both
// directions.
void UpdateTextBlockAction::Do(Document*) {
  if (!m_Forward) Update();
}

void UpdateTextBlockAction::Undo(Document*) { Update(); }

// The mirror case: a forward one lays out on Do only, which suits a place after the edits, where
// the new text is already complete.
void UpdateTextBlockActionInv::Do(Document*) { Update(); }

void UpdateTextBlockActionInv::Undo(Document*) {
  if (!m_Forward) Update();
}

}  // namespace Core
