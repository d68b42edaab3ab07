/*
 * Carries out and takes back moves of text pieces between containers and changes of a block's or
 * paragraph's geometry. Undo works in two main ways. Where one routine serves both directions, it
 * leaves the action holding what the next call needs: swapped ends or the former indents.
 * Elsewhere Do records the old values just before it changes them, and Undo writes those back
 * instead of computing an inverse. The second way relies on Do and Undo alternating, since a
 * repeated Do would record values that are already changed.
 */
#include "structure/page-edits/MoveActions.h"

#include <cmath>
#include <utility>

#include "content/ContentWriting.h"
#include "content/Phrase.h"
#include "structure/page-edits/TextActionSupport.h"

namespace Core {

using namespace textactions;

// Works in three stages: find the two containers of the level with their indexes and sizes, check
// the whole move against those sizes, then carry the items over one at a time. The stages before
// the loop only read, so leaving from them changes nothing.
void MoveContainerAction::Move() {
  Page* fromPage = Loaded(m_FromPage);
  Page* toPage = Loaded(m_ToPage);
  if (!fromPage || !toPage || m_Count < 0) return;
  // The two containers of the level and their sizes.
  int sourceIndex = 0, destIndex = 0, sourceCount = 0, destCount = 0;
  // Untyped addresses let one test below tell, for all three levels, whether both ends are the
  // same container.
  const void* source = nullptr;
  const void* dest = nullptr;
  std::shared_ptr<TextBlock> blockFrom, blockTo;
  TextParagraph* paragraphFrom = nullptr;
  TextParagraph* paragraphTo = nullptr;
  TextWord* wordFrom = nullptr;
  TextWord* wordTo = nullptr;
  switch (m_Level) {
    case Level::Paragraph:
      blockFrom = BlockAt(*fromPage, m_From);
      blockTo = BlockAt(*toPage, m_To);
      if (!blockFrom || !blockTo) return;
      source = blockFrom.get(), dest = blockTo.get();
      sourceIndex = m_From.GetParagraph(), destIndex = m_To.GetParagraph();
      sourceCount = blockFrom->GetParagraphsCount(), destCount = blockTo->GetParagraphsCount();
      break;
    case Level::Word:
      paragraphFrom = ParagraphAt(*fromPage, m_From);
      paragraphTo = ParagraphAt(*toPage, m_To);
      if (!paragraphFrom || !paragraphTo) return;
      source = paragraphFrom, dest = paragraphTo;
      sourceIndex = m_From.GetWord(), destIndex = m_To.GetWord();
      sourceCount = paragraphFrom->GetWordsCount(), destCount = paragraphTo->GetWordsCount();
      break;
    case Level::WordPart:
      wordFrom = WordAt(*fromPage, m_From);
      wordTo = WordAt(*toPage, m_To);
      if (!wordFrom || !wordTo) return;
      source = wordFrom, dest = wordTo;
      sourceIndex = m_From.GetWordPart(), destIndex = m_To.GetWordPart();
      sourceCount = wordFrom->GetWordPartsCount(), destCount = wordTo->GetWordPartsCount();
      break;
  }
  // The whole move must fit before its first step: a move stopped half way
  // could not be taken back by the same call.
  if (sourceIndex < 0 || destIndex < 0 || sourceIndex + m_Count > sourceCount) return;
  // Within one container the size does not grow, so the moved run has to end inside it. Between
  // two containers an index equal to destCount is allowed and appends: with 3 items in the target,
  // 3 is accepted and 4 refused.
  if (source == dest ? destIndex + m_Count > sourceCount : destIndex > destCount) return;

  // The source index stays fixed because each removal brings the next item down to it, while the
  // target index advances to keep the order. Between two containers, with source 1, target 0 and
  // count 2, items 1 and 2 arrive as 0 and 1.
  for (int i = 0; i < m_Count; ++i) {
    switch (m_Level) {
      case Level::Paragraph:
        blockTo->Insert(destIndex + i, blockFrom->Remove(sourceIndex));
        break;
      case Level::Word:
        paragraphTo->Insert(destIndex + i, paragraphFrom->Remove(sourceIndex));
        break;
      case Level::WordPart:
        wordTo->Insert(destIndex + i, wordFrom->Remove(sourceIndex));
        break;
    }
  }
  // Positions and pages change ends together, since the indexes of a position are looked up on its
  // own page. This is reached only after a complete move, so a refused call keeps its direction.
  std::swap(m_From, m_To);
  std::swap(m_FromPage, m_ToPage);
}

// ------------------------------------------------------------- characters

void MoveSymbolsAction::Do(Document*) {
  Page* fromPage = Loaded(m_FromPage);
  Page* toPage = Loaded(m_ToPage);
  TextWordPart* source = fromPage ? PartAt(*fromPage, m_From) : nullptr;
  TextWordPart* dest = toPage ? PartAt(*toPage, m_To) : nullptr;
  // Moving within one part would never end.
  if (!source || !dest || source == dest || m_Count < 0) return;
  while (source->GetSymbolsCount() > m_Count) dest->AddSymbol(source->EraseSymbol(m_Count));
}

// Taking character 0 each time and appending it keeps the order: "ab" in the source and "cd" in
// the target become "abcd" and an empty part. The count is not needed here, as the target is
// emptied.
void MoveSymbolsAction::Undo(Document*) {
  Page* fromPage = Loaded(m_FromPage);
  Page* toPage = Loaded(m_ToPage);
  TextWordPart* source = fromPage ? PartAt(*fromPage, m_From) : nullptr;
  TextWordPart* dest = toPage ? PartAt(*toPage, m_To) : nullptr;
  if (!source || !dest || source == dest) return;
  while (dest->GetSymbolsCount() > 0) source->AddSymbol(dest->EraseSymbol(0));
}

// ---------------------------------------------------------- block geometry

void PhraseMatrices::Take(const TextBlock& block) {
  // A redo calls this again, so the former entries must go first; otherwise the sizes would no
  // longer agree in Restore.
  saved.clear();
  for (const std::shared_ptr<CPhrase>& phrase : block.GetPhrases(true))
    saved.push_back({phrase->m_Params.ctm, phrase->m_TextParams.textMatrix});
}

// Pairs matrices and phrases by index, so the list is requested with the same argument as in Take.
// On a different count nothing is written, not even for the phrases that would still pair up.
void PhraseMatrices::Restore(const TextBlock& block) const {
  const std::vector<std::shared_ptr<CPhrase>> phrases = block.GetPhrases(true);
  if (phrases.size() != saved.size()) return;
  for (size_t i = 0; i < phrases.size(); ++i) {
    phrases[i]->m_Params.ctm = saved[i].phrase;
    phrases[i]->m_TextParams.textMatrix = saved[i].text;
  }
}

// Looks the block up by index at each call, so it returns whichever block has that index now. The
// page is handed out even when the block is null; a block that is not null implies a page that is
// not null.
std::shared_ptr<TextBlock> TextBlockGeometryAction::GetBlock(Page** page) {
  Page* p = Loaded(m_Page);
  if (page) *page = p;
  return p ? p->GetTextBlock(m_Block) : nullptr;
}

RollableData TextBlockGeometryAction::CentreData() {
  const std::shared_ptr<TextBlock> block = GetBlock();
  if (!block) return {m_PageNo, m_DefaultPoint};
  // The frame is converted to page space before its centre is taken.
  return {m_PageNo, block->TextToPage(block->GetRect()).Center()};
}


void MoveTextBlockAction::Do(Document*) {
  const std::shared_ptr<TextBlock> block = GetBlock();
  if (!block) return;
  m_Forward = false;
  // Read before the move, and again on every redo, so Undo returns to where the block stood at the
  // latest Do.
  m_Previous = block->GetTopLeft();
  block->Move(m_Target);
}

void MoveTextBlockAction::Undo(Document*) {
  const std::shared_ptr<TextBlock> block = GetBlock();
  if (!block) return;
  m_Forward = true;
  block->Move(m_Previous);
}

void RotateTextBlockAction::Do(Document*) {
  const std::shared_ptr<TextBlock> block = GetBlock();
  if (!block) return;
  m_Forward = false;
  m_Previous = block->GetRotateAngle();
  m_Matrices.Take(*block);
  block->Rotate(m_Angle);
}

void RotateTextBlockAction::Undo(Document*) {
  const std::shared_ptr<TextBlock> block = GetBlock();
  if (!block) return;
  m_Forward = true;
  block->Rotate(m_Previous);
  // Has to follow Rotate, which turns the phrases as well and would overwrite restored matrices.
  m_Matrices.Restore(*block);
}

void ChangeTextBlockRotate::Do(Document*) {
  const std::shared_ptr<TextBlock> block = GetBlock();
  if (!block) return;
  m_Forward = false;
  m_Previous = block->GetRotateAngle();
  m_Matrices.Take(*block);
  block->SetRotateAngle(m_Angle);
}

void ChangeTextBlockRotate::Undo(Document*) {
  const std::shared_ptr<TextBlock> block = GetBlock();
  if (!block) return;
  m_Forward = true;
  block->SetRotateAngle(m_Previous);
  m_Matrices.Restore(*block);
}

ChangeTextBlockWidth::ChangeTextBlockWidth(PageContainer* container, int page, int block, float width,
                                           bool adjustIndents)
    : TextBlockGeometryAction(container, page, block), m_Width(width), m_AdjustIndents(adjustIndents) {
  if (!adjustIndents || !container) return;
  Page* p = Loaded(m_Page);
  const std::shared_ptr<TextBlock> b = p ? p->GetTextBlock(block) : nullptr;
  if (!b) return;
  // Both sets of indents are worked out here, while the block still has its old width. Do and Undo
  // then only choose between them, so a redo applies the same numbers as the first Do.
  m_PreviousIndents = b->GetParagraphsRightIndents();
  m_NewIndents = b->CalcNewParagraphsRightIndents(width);
}

// Width and indents are both set before Update, so that the layout sees the final values of each.
// Undo passes through here too and therefore also marks the page as changed.
void ChangeTextBlockWidth::Apply(float width, const std::vector<float>& indents) {
  Page* page = nullptr;
  const std::shared_ptr<TextBlock> block = GetBlock(&page);
  if (!block) return;
  block->SetWidth(width);
  if (m_AdjustIndents) block->SetParagraphsRightIndents(indents);
  block->Update(true);
  page->SetChanged(true);
}

void ChangeTextBlockWidth::Do(Document*) {
  const std::shared_ptr<TextBlock> block = GetBlock();
  if (!block) return;
  m_Forward = false;
  // Must be read before Apply, which overwrites the width.
  m_Previous = block->GetSize().width;
  Apply(m_Width, m_NewIndents);
}

void ChangeTextBlockWidth::Undo(Document*) {
  if (!GetBlock()) return;
  m_Forward = true;
  Apply(m_Previous, m_PreviousIndents);
}

void ChangeTextBlockHieght::Do(Document*) {
  Page* page = nullptr;
  const std::shared_ptr<TextBlock> block = GetBlock(&page);
  if (!block) return;
  m_Forward = false;
  m_Previous = block->GetSize().height;
  block->SetHeight(m_Height);
  page->SetChanged(true);
}

void ChangeTextBlockHieght::Undo(Document*) {
  Page* page = nullptr;
  const std::shared_ptr<TextBlock> block = GetBlock(&page);
  if (!block) return;
  m_Forward = true;
  block->SetHeight(m_Previous);
  page->SetChanged(true);
}

namespace {

// A new phrase matrix, the text-state matrix kept in step with it.
void SetPhraseMatrix(CPhrase& phrase, const Math::Matrix& m) {
  phrase.m_Params.ctm = m;
  // Chosen so that the text matrix times GetCtm() gives m again: if m scales by 6 and GetCtm() by
  // 2, the text matrix scales by 3. Without an inverse the text matrix keeps its former value.
  if (IsInvertible(phrase.GetCtm())) phrase.m_TextParams.textMatrix = m * phrase.GetCtm().GetInverse();
}

}  // namespace

void TextBlockReflectAction::Do(Document*) {
  const std::shared_ptr<TextBlock> block = GetBlock();
  if (!block) return;
  m_Saved.Take(*block);
  for (const std::shared_ptr<CPhrase>& phrase : block->GetPhrases(true))
    SetPhraseMatrix(*phrase, phrase->m_Params.ctm * m_Reflection);
  block->SetReflected(!block->IsReflected());
  m_Done = true;
}

void TextBlockReflectAction::Undo(Document*) {
  const std::shared_ptr<TextBlock> block = GetBlock();
  // The mark is toggled rather than saved, so an Undo without a preceding Do would mirror the
  // block's mark; m_Done prevents that.
  if (!block || !m_Done) return;
  // The matrices belong to the phrases in the order Do met them; a block
  // changed since then keeps its matrices.
  m_Saved.Restore(*block);
  block->SetReflected(!block->IsReflected());
  m_Done = false;
}

// ---------------------------------------------------------------- scaling

void WordPartScaleAction::Do(Document*) {
  Page* page = Loaded(m_Page);
  TextWord* word = page ? WordAt(*page, m_Position) : nullptr;
  if (!word) return;
  const int i = m_Position.GetWordPart();
  float spacing = 0;
  std::shared_ptr<CPhrase> phrase;
  TextWordPart* part = nullptr;
  TextSpace* space = nullptr;
  // An index equal to the number of parts names the space of the word. With 2 parts, 0 and 1 are
  // parts and 2 is the space; any other index leaves phrase null and ends the call.
  if (i == word->GetWordPartsCount()) {
    space = &word->GetSpace();
    phrase = space->GetPhrase();
    spacing = space->GetSpacing();
  } else if (i >= 0 && i < word->GetWordPartsCount()) {
    part = &word->GetWordPart(i);
    phrase = part->GetPhrase();
    spacing = part->GetSpacing();
  }
  if (!phrase) return;
  // Whole matrices are kept because scaling back by the reciprocal could round differently, and a
  // scale of 0 has no reciprocal.
  m_Matrix = phrase->m_Params.ctm;
  m_TextMatrix = phrase->m_TextParams.textMatrix;
  // Scale receives the factor times 100, whereas rise and spacing below take the factor itself:
  // for 1.5 the call gets 150, and a rise of 4 becomes 6.
  phrase->m_Params.ctm.Scale(m_Scale * 100, true);
  phrase->m_TextParams.textMatrix.Scale(m_Scale * 100, true);
  m_Spacing = spacing;
  if (part) {
    m_Rise = part->GetRise();
    part->SetRise(m_Rise * m_Scale);
    part->SetSpacing(m_Spacing * m_Scale);
  } else {
    m_Rise = space->GetRise();
    space->SetRise(m_Rise * m_Scale);
    space->SetSpacing(m_Spacing * m_Scale);
  }
  m_Saved = true;
}

void WordPartScaleAction::Undo(Document*) {
  Page* page = Loaded(m_Page);
  if (!page || !m_Saved) return;
  const std::shared_ptr<CPhrase> phrase = PhraseAt(*page, m_Position);
  TextWord* word = WordAt(*page, m_Position);
  // Leaving here keeps m_Saved set, so the saved values remain available to a later Undo.
  if (!phrase || !word) return;
  phrase->m_Params.ctm = m_Matrix;
  phrase->m_TextParams.textMatrix = m_TextMatrix;
  if (TextWordPart* part = PartAt(*page, m_Position)) {
    part->SetRise(m_Rise);
    part->SetSpacing(m_Spacing);
  } else {
    word->GetSpace().SetRise(m_Rise);
    word->GetSpace().SetSpacing(m_Spacing);
  }
  m_Saved = false;
}

void ParagraphScaleAction::Do(Document*) {
  Page* page = Loaded(m_Page);
  TextParagraph* paragraph = page ? ParagraphAt(*page, m_Position) : nullptr;
  if (!paragraph) return;
  const TextParagraph::ParagraphInfo& info = paragraph->GetInfo();
  // info is a reference into the paragraph, so indents and spacing are copied out before the
  // setters below run.
  m_Indents = info.indents;
  m_Spacing = info.spacing;
  TextParagraph::Indents scaled = m_Indents;
  scaled.top *= m_Scale;
  scaled.left *= m_Scale;
  scaled.right *= m_Scale;
  scaled.firstLine *= m_Scale;
  TextParagraph::LineSpacing spacing = m_Spacing;
  // A proportional spacing is a factor of the line height, which the scaled
  // text carries already.
  if (spacing.type == TextParagraph::LineSpacing::Fixed) spacing.value *= m_Scale;
  paragraph->SetIndents(scaled);
  paragraph->SetSpacing(spacing);
  m_Saved = true;
}

void ParagraphScaleAction::Undo(Document*) {
  Page* page = Loaded(m_Page);
  TextParagraph* paragraph = page ? ParagraphAt(*page, m_Position) : nullptr;
  if (!paragraph || !m_Saved) return;
  paragraph->SetIndents(m_Indents);
  paragraph->SetSpacing(m_Spacing);
  m_Saved = false;
}

void TextBlockScaleAction::Do(Document*) {
  Page* page = Loaded(m_Page);
  const std::shared_ptr<TextBlock> block = page ? BlockAt(*page, m_Position) : nullptr;
  if (!block) return;
  m_Width = block->GetSize().width;
  block->SetWidth(m_Width * m_Scale);
  m_Saved = true;
}

void TextBlockScaleAction::Undo(Document*) {
  Page* page = Loaded(m_Page);
  const std::shared_ptr<TextBlock> block = page ? BlockAt(*page, m_Position) : nullptr;
  // m_Width starts at 0, so without the m_Saved test an Undo before any Do would set the block's
  // width to 0.
  if (!block || !m_Saved) return;
  block->SetWidth(m_Width);
  m_Saved = false;
}

void ParagraphIndentsAction::Exchange() {
  Page* page = Loaded(m_Page);
  TextParagraph* paragraph = page ? ParagraphAt(*page, m_Position) : nullptr;
  if (!paragraph) return;
  // Held by value, because SetIndents replaces the paragraph's own indents before they are stored
  // in the action. With 10 in the paragraph and 25 held, one call leaves 25 and 10, and the next
  // restores both.
  const TextParagraph::Indents current = paragraph->GetIndents();
  paragraph->SetIndents(m_Indents);
  m_Indents = current;
}

}  // namespace Core
