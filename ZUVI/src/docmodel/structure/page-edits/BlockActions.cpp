/*
 * Edits a page's text undoably: the font, colour or size of a phrase, the removal or merge of
 * blocks, and the rebuild of the block list. The actions take their page at construction and do
 * nothing when it is not loaded. Phrases live in text objects while blocks list them, so removal
 * and merge change both in a fixed order. The font, removal, merge and rebuild actions keep what
 * Do displaced, so Do and Undo must alternate.
 */
#include "structure/page-edits/BlockActions.h"

#include <cmath>

#include "content/Phrase.h"
#include "content/TextObject.h"
#include "fonts/resources/FontResource.h"
#include "resources/Color.h"
#include "resources/PageRepository.h"
#include "structure/page-edits/PhraseAction.h"
#include "structure/page-edits/TextActionSupport.h"
#include "text/TextBlockBuilder.h"

namespace Core {

using namespace textactions;

// ------------------------------------------------------------ font change

ChangeFontAction::ChangeFontAction(const PageContainer::CharIterator& at, const FontAttributes& attributes)
    : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {
  Page* page = Loaded(m_Page);
  const std::shared_ptr<CPhrase> phrase = page ? PhraseAt(*page, at) : nullptr;
  if (!phrase) return;

  if (attributes.HasColor()) {
    const FontAttributes::Color argb = attributes.GetColorArgb();
    const unsigned r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    // Equal channels make a gray, others an RGB colour: 0x808080 becomes gray 128/255, about 0.5,
    // and 0xff0000 becomes RGB 1, 0, 0.
    m_Color = r == g && g == b ? Color::CreateGray(float(b) / 255.0f)
                               : Color::CreateRgb(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f);
  }

  const FontAttributes shown = phrase->GetFontAttributes();
  FontAttributes wanted;
  wanted.family = shown.family;
  wanted.style = shown.style;
  bool changeFont = false;
  // A family name takes precedence: the requested style is then not read and the phrase keeps its
  // own. A style of -1 asks for no change.
  if (!attributes.family.familyName.empty()) {
    wanted.family = attributes.family;
    changeFont = true;
  } else if (attributes.style != -1) {
    wanted.style = attributes.style;
    changeFont = true;
  }
  if (changeFont && page->GetRepository()) {
    CCore_Font font = page->GetRepository()->GetFont(wanted);
    if (font.GetFontResource()) {
      m_Font = std::make_unique<CCore_Font>(font);
      m_Symbols = std::make_unique<std::vector<CSymbol*>>();
      // One new symbol for each old one, with the same Unicode value, since ChangeFont swaps only
      // sets of equal length.
      for (const CSymbol* s : phrase->m_Symbols)
        m_Symbols->push_back(new CSymbol(phrase->m_TextParams, font.GetFontResource(), s->m_Unicode));
    }
  }

  if (attributes.size > 0) m_Size = attributes.size;
}

ChangeFontAction::~ChangeFontAction() {
  if (m_Symbols)
    for (CSymbol* s : *m_Symbols) delete s;
}

void ChangeFontAction::Do(Document*) {
  // ChangeFont does not read this mark; it exchanges values, so running it again goes back.
  m_Forward = false;
  ChangeFont();
}

void ChangeFontAction::Undo(Document*) {
  m_Forward = true;
  ChangeFont();
}

void ChangeFontAction::ChangeFont() {
  Page* page = Loaded(m_Page);
  const std::shared_ptr<CPhrase> phrase = page ? PhraseAt(*page, m_Position) : nullptr;
  if (!phrase) return;
  // The text model's characters index the phrase's symbols: only a set of
  // the same length may take their place.
  if (m_Font && m_Symbols && m_Symbols->size() == phrase->m_Symbols.size()) {
    const CCore_Font old = phrase->m_TextParams.font;
    // Taking from the front keeps the order. The two sets then trade places, so the destructor
    // deletes only the one outside the phrase.
    std::vector<CSymbol*> taken;
    while (!phrase->m_Symbols.empty()) taken.push_back(phrase->m_Symbols.Remove(0));
    for (CSymbol* s : *m_Symbols) phrase->m_Symbols.Add(s);
    *m_Symbols = std::move(taken);
    CCore_Font font(m_Font->GetFontResource(), m_Font->GetResourceName());
    font.SetSize(old.GetSize());
    phrase->SetFontKeepingFrame(font);
    phrase->Symbols_Relayout();
    *m_Font = old;
  }
  if (m_Color) {
    std::shared_ptr<Color> old = phrase->m_Params.fillColor;
    phrase->SetColor(m_Color);
    m_Color = std::move(old);
  }
  if (m_Size != -1) {
    // Read before SetFontSize overwrites it: going from a visible 12 to 18, m_Size becomes 12 for
    // the next run.
    const float visible = phrase->Get_Visible_Font_Size();
    phrase->SetFontSize(m_Size);
    m_Size = visible;
  }
}

// -------------------------------------------------------------- size step

IncreaseFontSizeAction::IncreaseFontSizeAction(const PageContainer::CharIterator& at, bool increase)
    : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Page(TakePage(at)) {
  Page* page = Loaded(m_Page);
  const std::shared_ptr<CPhrase> phrase = page ? PhraseAt(*page, at) : nullptr;
  if (!phrase) return;
  m_OldSize = phrase->Get_Visible_Font_Size();
  // Both sizes are fixed here because stepping back would not always return to the start: 9.5 goes
  // up to 10.5, but 10.5 goes down to 8.5.
  m_NewSize = GetIncreaseFontSize(m_OldSize, increase);
}

// Steps by 1 below 10, by 2 between 10 and 72 and by 10 above. At the two bounds the direction
// decides: 10 goes to 12 or 9, and 72 to 82 or 70. The result is at least 1, so 1.5 decreased
// gives 1, not 0.5.
float IncreaseFontSizeAction::GetIncreaseFontSize(float size, bool increase) {
  if (!std::isfinite(size)) return 1.0f;
  float step;
  if (size < 10) step = increase ? 1.0f : -1.0f;
  else if (size == 10) step = increase ? 2.0f : -1.0f;
  else if (size < 72) step = increase ? 2.0f : -2.0f;
  else if (size == 72) step = increase ? 10.0f : -2.0f;
  else step = increase ? 10.0f : -10.0f;
  const float next = size + step;
  return next <= 1.0f ? 1.0f : next;
}

std::shared_ptr<CPhrase> IncreaseFontSizeAction::GetPhrase() {
  Page* page = Loaded(m_Page);
  return page ? PhraseAt(*page, m_Position) : nullptr;
}

void IncreaseFontSizeAction::ChangeSize(float size) {
  if (const std::shared_ptr<CPhrase> phrase = GetPhrase()) phrase->SetFontSize(size);
}

void IncreaseFontSizeAction::Do(Document*) {
  if (m_OldSize > 0) ChangeSize(m_NewSize);
}

void IncreaseFontSizeAction::Undo(Document*) {
  if (m_OldSize > 0) ChangeSize(m_OldSize);
}

// ---------------------------------------------------------- block removal

RemoveTextBlocksAction::RemoveTextBlocksAction(const PageContainer::CharIterator& at)
    : m_Position(at), m_Page(TakePage(at)) {
  m_PageNo = at.GetIndexes().page;
}

RemoveTextBlocksAction::~RemoveTextBlocksAction() = default;

void RemoveTextBlocksAction::Do(Document* document) {
  m_Current = Loaded(m_Page);
  if (!m_Current || !BlockAt(*m_Current, m_Position)) return;
  // The phrases go first, while the position still finds the block that lists them. Undo runs the
  // other way round.
  RemovePhrases(document);
  RemoveText();
  m_Current->SetChanged(true);
}

void RemoveTextBlocksAction::Undo(Document* document) {
  m_Current = Loaded(m_Page);
  if (!m_Current || !m_Block) return;
  InsertText();
  InsertPhrases(document);
  m_Current->SetChanged(true);
}

void RemoveTextBlocksAction::RemovePhrases(Document* document) {
  const std::shared_ptr<TextBlock> block = m_Current ? BlockAt(*m_Current, m_Position) : nullptr;
  if (!block) return;
  for (const std::shared_ptr<CPhrase>& phrase : block->GetPhrases(false)) {
    TextObject* parent = phrase ? phrase->GetParent() : nullptr;
    if (!parent) continue;
    // The index is looked up after the earlier phrases have gone, because each child runs at once.
    // Removing A and B from A, B, C records 0 and 0; undone in reverse, B goes in at 0 and then A
    // at 0, which restores the order.
    auto* child = new PhraseAction(parent, parent->Find(phrase.get()));
    child->m_PageNo = m_PageNo;
    child->SetCallerHoldsLock(m_Page);
    Add(child);
    child->Do(document);
  }
}

void RemoveTextBlocksAction::RemoveText() {
  m_Block = m_Current ? BlockAt(*m_Current, m_Position) : nullptr;
  if (m_Block) m_Current->RemoveTextBlock(m_Position.GetTextBlock());
}

void RemoveTextBlocksAction::InsertText() {
  if (!m_Current || !m_Block) return;
  m_Current->InsertTextBlock(m_Position.GetTextBlock(), m_Block);
  m_Block.reset();
}

void RemoveTextBlocksAction::InsertPhrases(Document* document) {
  MultipleAction::Undo(document);
  // The next Do adds new children with fresh indices; old ones left here would be undone along
  // with them.
  m_Actions.Delete_All();
}

// ------------------------------------------------------------------ merge

MergeTextBlocksAction::MergeTextBlocksAction(const PageContainer::CharIterator& at, int count)
    : RollableAction(false, at.GetIndexes().page), m_Position(at), m_Count(count), m_Page(TakePage(at)) {}

MergeTextBlocksAction::~MergeTextBlocksAction() = default;

void MergeTextBlocksAction::ClonePhrases(std::vector<std::shared_ptr<CPhrase>>& phrases) {
  for (std::shared_ptr<CPhrase>& phrase : phrases) {
    auto copy = std::make_shared<CPhrase>(*phrase);
    if (TextObject* parent = phrase->GetParent()) parent->InsertBefore(phrase.get(), copy);
    phrase = std::move(copy);
  }
}

void MergeTextBlocksAction::DeletePhrases(std::vector<std::shared_ptr<CPhrase>>& phrases) {
  for (const std::shared_ptr<CPhrase>& phrase : phrases)
    if (TextObject* parent = phrase ? phrase->GetParent() : nullptr) parent->Remove(phrase.get());
}

void MergeTextBlocksAction::Do(Document* document) {
  Page* page = Loaded(m_Page);
  const int first = m_Position.GetTextBlock();
  if (!page || m_Count < 1 || first < 0 || first + m_Count > page->GetTextBlocksCount()) return;
  m_Removals = std::make_unique<MultipleAction>();

  std::vector<std::shared_ptr<CPhrase>> phrases;
  for (int i = 0; i < m_Count; ++i) {
    const std::shared_ptr<TextBlock> block = page->GetTextBlock(first + i);
    if (!block) continue;
    for (std::shared_ptr<CPhrase>& phrase : block->GetPhrases(false)) phrases.push_back(std::move(phrase));
  }
  // Has to run before the removals, which take the originals out of the text objects where the
  // copies find their place.
  ClonePhrases(phrases);

  for (int i = 0; i < m_Count; ++i) {
    // The position does not advance, because each removal moves the next block into its index:
    // blocks 3, 4 and 5 all go at 3.
    auto* removal = new RemoveTextBlocksAction(m_Position);
    m_Removals->Add(removal);
    removal->Do(document);
  }

  std::shared_ptr<TextBlock> merged = TextBlockBuilder::CreateTextBlock(phrases);
  // An empty block stands in when the builder gives none, so that Undo removes this one and not a
  // neighbour that moved into its index.
  if (!merged) merged = std::make_shared<TextBlock>(Math::Point(0, 0), 0.0f, 0.0f, false);
  if (!phrases.empty()) {
    merged->SetRotateAngle(phrases.front()->GetRotateAngle());
    merged->Update(true);
  }
  page->InsertTextBlock(first, merged);
  page->SetChanged(true);
}

void MergeTextBlocksAction::Undo(Document* document) {
  Page* page = Loaded(m_Page);
  if (!page || !m_Removals) return;
  const std::shared_ptr<TextBlock> merged = BlockAt(*page, m_Position);
  std::vector<std::shared_ptr<CPhrase>> phrases;
  if (merged) {
    phrases = merged->GetPhrases(false);
    page->RemoveTextBlock(m_Position.GetTextBlock());
  }
  m_Removals->Undo(document);
  m_Removals.reset();
  // The copies go last: the removals recorded their indices with the copies already in the text
  // objects, so the originals must return while these are still there.
  DeletePhrases(phrases);
  page->SetChanged(true);
}

// ---------------------------------------------------------------- rebuild

UpdateTextBlocksAction::UpdateTextBlocksAction(PageContainer* container, int page)
    : RollableAction(false, page), m_Page(TakePage(container, page)) {}

void UpdateTextBlocksAction::Do(Document*) {
  Page* page = Loaded(m_Page);
  if (!page) return;
  m_Blocks = page->GetTextBlocks();
  page->UpdateTextBlocks();
  m_Changed = page->IsChanged();
  m_Saved = true;
  page->SetChanged(true);
}

void UpdateTextBlocksAction::Undo(Document*) {
  Page* page = Loaded(m_Page);
  // The flag tells a saved empty list from no saved list, so a page that had no blocks is restored
  // too.
  if (!page || !m_Saved) return;
  page->SetTextBlocks(m_Blocks);
  page->SetChanged(m_Changed);
  m_Blocks.clear();
  m_Saved = false;
}

}  // namespace Core
