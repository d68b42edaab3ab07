#include "structure/typing/Typing.h"

#include <cmath>
#include <set>
#include <vector>

#include "content/GraphicsParams.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "document/Page.h"
#include "file/PDFFile.h"
#include "fonts/resources/CodeGrowth.h"
#include "fonts/resources/FontResource.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "structure/edits/MultipleAction.h"
#include "structure/page-edits/BlockActions.h"
#include "structure/page-edits/MoveActions.h"
#include "structure/page-edits/TextActions.h"
#include "structure/typing/SubsetTyping.h"
#include "text/TextBlock.h"
#include "text/TextParagraph.h"
#include "text/TextWord.h"

namespace Vantrel {

namespace {

using Core::FontAttributes;
using Core::MultipleAction;
using Index = Iterator::SymbolIndex;
using Font = std::shared_ptr<Core::FontResource>;

constexpr float kNewBlockWidth = 10.0f;
constexpr float kNewBlockFontSize = 14.0f;
constexpr float kSizeTolerance = 1e-4f;
constexpr double kRadiansPerDegree = 0.017453292519943295;

Iterator With(const Iterator& at, int block, int paragraph, int word, int part, int symbol) {
  return Iterator(at.GetContainer(), Index(at.GetIndexes().page, block, paragraph, word, part, symbol));
}
Iterator InWord(const Iterator& at, int word, int part, int symbol) {
  const Index& i = at.GetIndexes();
  return With(at, i.textBlock, i.paragraph, word, part, symbol);
}
Iterator InPart(const Iterator& at, int part, int symbol) { return InWord(at, at.GetIndexes().word, part, symbol); }

// Performs the action and hands it to the composite; an action whose Do
// throws is not kept.
template <class A>
A* Step(Core::Document& document, MultipleAction& into, std::unique_ptr<A> action) {
  action->Do(&document);
  A* raw = action.get();
  into.Add(action.release());
  return raw;
}

// A composite handed to its parent before its children are built, so that
// undoing the parent after a failure undoes what the child holds already.
template <class C = MultipleAction>
C* Child(MultipleAction& into) {
  auto* child = new C;
  into.Add(child);
  return child;
}

Core::Page& PageOf(Core::Document& document, const Iterator& at) {
  const auto page = document.GetPage_DontLoad(at.GetIndexes().page);
  if (!page || !page->IsLoaded()) throw std::runtime_error("The position names no loaded page");
  return *page;
}

Core::TextWord& WordOf(const Iterator& at) {
  Iterator copy = at;
  Core::TextWord* word = copy.GetCurWord();
  if (!word) throw std::runtime_error("The position names no word");
  return *word;
}

Core::TextParagraph& ParagraphOf(const Iterator& at) {
  Iterator copy = at;
  Core::TextParagraph* paragraph = copy.GetCurParagraph();
  if (!paragraph) throw std::runtime_error("The position names no paragraph");
  return *paragraph;
}

int PartsOf(const Iterator& at) { return WordOf(at).GetWordPartsCount(); }

// The phrase of the part at the position, or of the word's space.
std::shared_ptr<Core::CPhrase> PhraseOf(const Iterator& at) {
  Core::TextWord& word = WordOf(at);
  const int part = at.GetIndexes().wordPart;
  if (part >= 0 && part < word.GetWordPartsCount()) return word.GetWordPart(part).GetPhrase();
  return word.GetSpace().GetPhrase();
}

// The composite of one edit. A font given codes for the edit's characters
// grew in the file and the repository while the edit was built; it is put
// back once every step of the edit is undone, and grown again before the
// steps are done again, so that the font never reads codes the page does
// not use and the typed text always finds the codes it was laid out with.
class Edit : public Core::FIFOMultipleAction {
 public:
  void Keep(std::unique_ptr<Core::FontGrowth> growth) {
    if (growth) growths_.push_back(std::move(growth));
  }
  void Do(Core::Document* document) override {
    for (const auto& growth : growths_) growth->Redo(*document->GetRepository());
    FIFOMultipleAction::Do(document);
  }
  void Undo(Core::Document* document) override {
    FIFOMultipleAction::Undo(document);
    for (auto g = growths_.rbegin(); g != growths_.rend(); ++g) (*g)->Undo(*document->GetRepository());
  }

 private:
  std::vector<std::unique_ptr<Core::FontGrowth>> growths_;
};

// The edit this thread is building (see Transaction), which keeps the
// growths of the fonts chosen for it; null outside one.
thread_local Edit* tBuilding = nullptr;

void KeepGrowth(std::unique_ptr<Core::FontGrowth> growth) {
  if (tBuilding) tBuilding->Keep(std::move(growth));
}

bool AtDocumentEnd(const Iterator& at) { return at.GetIndexes().page >= at.GetContainer()->GetCount(); }

wchar_t TestedAs(wchar_t c) { return c == 0 || c == L'\t' || c == L'\n' || c == L'\r' ? L' ' : c; }

// An embedded subset lacks the glyphs it was not made with, whatever its
// tables happen to hold; a font whose widths give the character no advance
// would draw it over the text after it.
bool Shows(const Font& font, wchar_t c) {
  return font && !font->IsEmbeddedSubset() && font->IsHaveGlyph(TestedAs(c)) &&
         font->GivesAdvance(font->ToCharCode(TestedAs(c)));
}

// The font shows the character, or would but for a code: a document font
// embedded whole is first given a code for a glyph its encoding left out,
// so that the typed text keeps its face. The font given the code is loaded
// anew (the one held is drawn on other threads) and takes font's place.
// Characters in tried were offered a code already (GiveCodesFirst) and are
// not offered one again.
bool ShowsGivenACode(Core::Document& document, Font& font, wchar_t c, const std::wstring& tried = {}) {
  if (Shows(font, c)) return true;
  if (!font || TestedAs(c) != c || tried.find(c) != std::wstring::npos) return false;
  std::unique_ptr<Core::FontGrowth> growth;
  Font grown = Core::GiveCodeToCharacter(*document.GetRepository(), font, c, &growth);
  KeepGrowth(std::move(growth));
  if (!grown || !Shows(grown, c)) return false;
  font = std::move(grown);
  return true;
}

// Codes given at once to every character of the text the font would show
// but for a code, so that pasted text loads the font anew once, not once a
// letter. The characters offered one, for ShowsGivenACode.
std::wstring GiveCodesFirst(Core::Document& document, Font& font, const std::wstring& text) {
  std::wstring lacking;
  if (!font) return lacking;
  for (const wchar_t c : text)
    if (c != L'\n' && TestedAs(c) == c && lacking.find(c) == std::wstring::npos && !Shows(font, c)) lacking += c;
  if (lacking.empty()) return lacking;
  std::unique_ptr<Core::FontGrowth> growth;
  if (Font grown = Core::GiveCodesToCharacters(*document.GetRepository(), font, lacking, &growth))
    font = std::move(grown);
  KeepGrowth(std::move(growth));
  return lacking;
}

std::shared_ptr<Core::Color> ColorOf(const FontAttributes& attributes) {
  if (!attributes.HasColor()) return Core::Color::CreateGray(0);
  const uint32_t argb = attributes.GetColorArgb();
  return Core::Color::CreateRgb(float((argb >> 16) & 0xff) / 255.0f, float((argb >> 8) & 0xff) / 255.0f,
                                float(argb & 0xff) / 255.0f);
}

Core::CCore_Font NamedFont(Core::Page& page, const Font& font, float size) {
  Core::CCore_Font made(font, page.GetRepository()->InsertResource(font));
  made.SetSize(size);
  return made;
}

// The template's text and graphics state with the font put in (when given)
// and the wanted size converted into the template's text space (when set).
// A font writing in the other direction than the template's is turned onto
// the template's line: in a column of vertical text, a typed letter of a
// horizontal font runs down the column like the characters around it.
struct Shape {
  Core::TextParams text;
  Core::GraphicsParams graphics;
};
Shape ShapedLike(Core::Page& page, const Core::CPhrase& templ, const Font& font, const FontAttributes& attributes) {
  const std::shared_ptr<Core::CPhrase> copy = templ.MakeEmptyCopy();
  if (font) copy->SetFontKeepingFrame(NamedFont(page, font, templ.m_TextParams.font.GetSize()));
  if (attributes.size > 0) copy->m_TextParams.font.SetSize(templ.GetFontSizeByExternal(attributes.size));
  return {copy->m_TextParams, copy->m_Params};
}

bool Differs(const Core::CPhrase& phrase, const Font& font, const FontAttributes& attributes) {
  return phrase.m_TextParams.font.GetFontResource() != font ||
         IsFontAttrsChanged(phrase.GetFontAttributes(), attributes);
}

Core::TextObject* ParentOf(const std::shared_ptr<Core::CPhrase>& phrase) {
  Core::TextObject* parent = phrase ? phrase->GetParent() : nullptr;
  if (!parent) throw std::runtime_error("The text has no text object to take a new phrase");
  return parent;
}

int IndexIn(const std::shared_ptr<Core::CPhrase>& phrase) { return ParentOf(phrase)->Find(phrase.get()); }

// The index in the text object of the space before a word at which a new
// phrase is read just ahead of the word: in front of the word's first
// phrase when that lies in the same text object, else just after the space.
// A virtual space still names the phrase it followed when the layout was
// made, which a split may since have moved into this very word.
int IndexBefore(const Core::TextWord& word, const Core::TextSpace& previous) {
  const Core::TextObject* parent = ParentOf(previous.GetPhrase());
  const Core::CPhrase* first = word.GetWordPartsCount() > 0 ? word.GetWordPart(0).GetPhrase().get()
                               : word.GetSpace().IsVirtual() ? nullptr
                                                             : word.GetSpace().GetPhrase().get();
  if (first && first->GetParent() == parent) {
    const int at = parent->Find(first);
    if (at >= 0) return at;
  }
  return previous.GetPhraseIndex() + 1;
}

// A new empty word part at the position, shaped like the template phrase
// with the font and attributes, its phrase at the index of the text object.
void CreateAndDoWordPartAction(Core::Document& document, MultipleAction& into,
                               const std::shared_ptr<Core::CPhrase>& templ, int phraseIndex, float rise, bool rides,
                               const Font& font, const Iterator& at, const FontAttributes& attributes) {
  Core::Page& page = PageOf(document, at);
  Shape shape = ShapedLike(page, *templ, font, attributes);
  shape.graphics.fillColor = ColorOf(attributes);
  // Letters of a horizontal font turned into a column of vertical text stand
  // centred on it, as the column's own characters do.
  const Core::CPhrase made(nullptr, shape.text, shape.graphics);
  if (templ->IsVertical() && !made.IsVertical()) rise -= (made.GetAscent() + made.GetDescent()) / 2;
  Step(document, into,
       std::make_unique<Core::WordPartAction>(at, ParentOf(templ), phraseIndex, shape.text, shape.graphics, rise,
                                               rides));
}

// The part at the iterator split there: the iterator ends on the first
// character of the second half.
void Split(Core::Document& document, MultipleAction& into, Iterator& it) {
  const Index& i = it.GetIndexes();
  auto* split = Child(into);
  const Iterator next = InPart(it, i.wordPart + 1, 0);
  Step(document, *split, std::make_unique<Core::WordPartAction>(next, WordOf(it).GetWordPart(i.wordPart)));
  Step(document, *split, std::make_unique<Core::MoveSymbolsAction>(it, next, i.symbol));
  it = next;
}

// A new part of the attributes after the part at P (or between its halves,
// or before it): P ends where the character goes.
void AddWordPartWithNewFontAttributes(Core::Document& document, Iterator& P, Iterator& it, const Font& font,
                                      MultipleAction& into, const FontAttributes& attributes) {
  const Index i = P.GetIndexes();
  Core::TextWordPart& part = WordOf(P).GetWordPart(i.wordPart);
  const std::shared_ptr<Core::CPhrase> templ = part.GetPhrase();
  const float rise = part.GetRise();
  const bool rides = part.Rides();
  if (i.symbol == part.GetSymbolsCount()) {
    it = InPart(P, i.wordPart, i.symbol - 1);
    ++it;
  } else if (!it.IsWordPartsFirstChar()) {
    Split(document, into, it);
  }
  P = it;
  // After the template in the content when the new part follows it.
  const int index = IndexIn(templ) + (P.GetIndexes().wordPart > i.wordPart ? 1 : 0);
  CreateAndDoWordPartAction(document, into, templ, index, rise, rides, font, P, attributes);
}

// A character inserted at the iterator; the iterator ends after it.
void InsertSymbol(Core::Document& document, MultipleAction& into, Iterator& it, wchar_t character, const Font& font,
                  const FontAttributes& attributes) {
  Iterator P = it;
  const Index i = P.GetIndexes();
  Core::TextWord& word = WordOf(P);
  if (P.IsParagraphsFirstChar()) {
    if (word.GetWordPartsCount() == 0) {
      Core::TextSpace& space = word.GetSpace();
      CreateAndDoWordPartAction(document, into, space.GetPhrase(), IndexIn(space.GetPhrase()), space.GetRise(),
                                space.Rides(), font, P, attributes);
    } else if (Differs(*word.GetWordPart(0).GetPhrase(), font, attributes)) {
      AddWordPartWithNewFontAttributes(document, P, it, font, into, attributes);
    }
  } else if (P.IsWordsFirstChar()) {
    Core::TextSpace& previous = ParagraphOf(P).GetWord(i.word - 1).GetSpace();
    CreateAndDoWordPartAction(document, into, previous.GetPhrase(), IndexBefore(word, previous), previous.GetRise(),
                              previous.Rides(), font, P, attributes);
  } else {
    if (P.IsSpaceChar() || (P.IsWordPartsFirstChar() && i.wordPart > 0)) {
      const int before = i.wordPart - 1;
      P = InPart(P, before, word.GetWordPart(before).GetSymbolsCount());
    }
    if (Differs(*WordOf(P).GetWordPart(P.GetIndexes().wordPart).GetPhrase(), font, attributes))
      AddWordPartWithNewFontAttributes(document, P, it, font, into, attributes);
  }
  Step(document, into, std::make_unique<Core::SymbolAction>(P, character));
  it = P;
  ++it;
}

using Place = Core::WordAction::Place;
constexpr int kAtTemplate = -2;

// A new word at the position shaped like the template (a space or a part):
// the template itself when it has the font and the attributes change
// nothing, else its state with the font and size. Its phrase goes at the
// template's phrase, or at the index given.
template <class Template>
void MakeWordAction(Core::Document& document, MultipleAction& into, const Iterator& at, Template& templ,
                    const Font& font, const FontAttributes& attributes, int index = kAtTemplate) {
  const auto phrase = templ.GetPhrase();
  const bool shaped = Differs(*phrase, font, attributes);
  if (!shaped && index == kAtTemplate) {
    Step(document, into, std::make_unique<Core::WordAction>(at, templ));
    return;
  }
  Core::Page& page = PageOf(document, at);
  const Shape shape = shaped ? ShapedLike(page, *phrase, font, attributes) : Shape{phrase->m_TextParams, phrase->m_Params};
  Step(document, into,
       std::make_unique<Core::WordAction>(at, ParentOf(phrase), index == kAtTemplate ? IndexIn(phrase) : index,
                                          shape.text, shape.graphics, templ.GetRise(), templ.Rides()));
}

// The space at the position takes the shape of the part (its colour stays).
void MakeChangeSpaceAction(Core::Document& document, MultipleAction& into, const Iterator& at,
                           Core::TextWordPart& part, const Font& font, const FontAttributes& attributes) {
  const auto phrase = part.GetPhrase();
  if (!Differs(*phrase, font, attributes)) {
    Step(document, into, std::make_unique<Core::ChangeSpaceAction>(at, part));
    return;
  }
  Core::Page& page = PageOf(document, at);
  const Shape shape = ShapedLike(page, *phrase, font, attributes);
  Step(document, into,
       std::make_unique<Core::ChangeSpaceAction>(at, shape.text, shape.graphics, part.GetRise(), part.Rides()));
}

// A space (and with the flag a paragraph break) inserted at the iterator;
// the iterator ends after it.
void InsertSpace(Core::Document& document, MultipleAction& into, Iterator& it, bool paragraphBreak,
                 const Font& font, const FontAttributes& attributes) {
  Iterator P = it;
  const Index i = P.GetIndexes();
  const int w = i.word, p = i.wordPart, s = i.symbol;
  const int parts = PartsOf(P);
  auto newWordFromSpace = [&] {
    Step(document, into,
         std::make_unique<Core::WordAction>(InWord(P, w + 1, 0, 0), WordOf(P).GetSpace(), Place::kAfter));
  };
  auto spaceAt = [&] { return InWord(P, w, parts, 0); };
  if (P.IsParagraphsFirstChar()) {
    Core::TextWord& word = WordOf(P);
    if (parts == 0) MakeWordAction(document, into, P, word.GetSpace(), font, attributes);
    else MakeWordAction(document, into, P, word.GetWordPart(p), font, attributes);
  } else if (P.IsWordsFirstChar()) {
    Core::TextSpace& previous = ParagraphOf(P).GetWord(w - 1).GetSpace();
    MakeWordAction(document, into, P, previous, font, attributes, IndexBefore(WordOf(P), previous));
  } else if (P.IsSpaceChar()) {
    newWordFromSpace();
    MakeChangeSpaceAction(document, into, spaceAt(), WordOf(P).GetWordPart(parts - 1), font, attributes);
  } else if (s == 0) {
    newWordFromSpace();
    MakeChangeSpaceAction(document, into, spaceAt(), WordOf(P).GetWordPart(p - 1), font, attributes);
    Step(document, into,
         std::make_unique<Core::MoveWordPartAction>(InWord(P, w, p, 0), InWord(P, w + 1, 0, 0), parts - p));
    P = InWord(P, w, p, 0);
  } else {
    newWordFromSpace();
    MakeChangeSpaceAction(document, into, spaceAt(), WordOf(P).GetWordPart(p), font, attributes);
    const Iterator next = InWord(P, w, p + 1, 0);
    Step(document, into, std::make_unique<Core::WordPartAction>(next, WordOf(P).GetWordPart(p)));
    Step(document, into, std::make_unique<Core::MoveSymbolsAction>(P, next, s));
    Step(document, into,
         std::make_unique<Core::MoveWordPartAction>(next, InWord(P, w + 1, 0, 0), parts + 1 - (p + 1)));
    P = next;
  }
  it = P;
  ++it;
  if (!paragraphBreak) return;
  const Iterator Q = it;
  auto* brk = Child(into);
  const Core::TextParagraph& paragraph = ParagraphOf(P);
  const int words = paragraph.GetWordsCount();
  const int from = Q.IsParagraphEqual(P) ? Q.GetIndexes().word : words;
  const Iterator next = With(P, i.textBlock, i.paragraph + 1, 0, 0, 0);
  Step(document, *brk, std::make_unique<Core::ParagraphAction>(next, paragraph.GetInfo()));
  Step(document, *brk,
       std::make_unique<Core::MoveWordAction>(With(P, i.textBlock, i.paragraph, from, 0, 0), next, words - from));
  it = next;
}

// One character given to the space, break or symbol insertion.
void InsertOne(Core::Document& document, MultipleAction& into, Iterator& it, wchar_t c, const Font& font,
               const FontAttributes& attributes) {
  if (c == L' ' || c == L'\t') InsertSpace(document, into, it, false, font, attributes);
  else if (c == L'\r') InsertSpace(document, into, it, true, font, attributes);
  else InsertSymbol(document, into, it, c, font, attributes);
}

// The text inserted character by character, the fonts chosen as typing
// chooses them; the caller's attributes take the substituted mark.
void InsertText(Core::Document& document, MultipleAction& into, Iterator& it, FontAttributes& attributes,
                const std::wstring& text) {
  FontAttributes working = attributes;
  Font base = SelectFontFromFontAttrs(document, attributes);
  const std::wstring tried = GiveCodesFirst(document, base, text);
  Font current = base;
  for (const wchar_t c : text) {
    if (c == L'\n') continue;
    if (ShowsGivenACode(document, base, c, tried) || GrowsToShow(document, into, base, c)) {
      working = attributes;
      current = base;
    } else if (!Shows(current, c)) {
      working = attributes;
      current = SelectFontToRepresentChar(document, working, c);
      if (working.defaultFont) attributes.defaultFont = true;
    }
    InsertOne(document, *Child(into), it, c, current, working);
  }
}

// The layout of the block at the position, done.
void Layout(Core::Document& document, MultipleAction& into, const Iterator& at) {
  Step(document, into, std::make_unique<Core::UpdateTextBlockAction>(false, at));
}

// Where a block's first line stands before an edit, and the fonts the block
// shows. Laid out from its top, a line that takes a font with a larger
// ascent than its own (a stand-in for a subset that lacks a typed letter)
// would drop by the difference: along a figure's bottom edge, off the page.
struct LineAnchor {
  int block = -1;
  float baseline = 0;
  std::set<const Core::FontResource*> fonts;
};

// The baseline of the block's first line in its coordinates: that of its
// first part not set off the line; false for a block without one.
bool FirstLineBaseline(const Core::TextBlock& block, float& baseline) {
  if (block.GetParagraphsCount() == 0) return false;
  const Core::TextParagraph& paragraph = block.GetParagraph(0);
  if (paragraph.GetWordsCount() == 0) return false;
  for (int w = 0; w <= paragraph.GetLineLastWord(0); ++w) {
    const Core::TextWord& word = paragraph.GetWord(w);
    for (int i = 0; i < word.GetWordPartsCount(); ++i) {
      const Core::TextWordPart& part = word.GetWordPart(i);
      if (part.Rides() || !part.GetPhrase()) continue;
      baseline = part.GetPhrase()->GetBaselinePos().y - part.GetRise();
      return true;
    }
  }
  return false;
}

LineAnchor AnchorOf(const Iterator& at) {
  LineAnchor anchor;
  const std::shared_ptr<Core::TextBlock> block = at.IsAvaliable() ? at.GetCurTextBlock() : nullptr;
  if (!block || !FirstLineBaseline(*block, anchor.baseline)) return anchor;
  anchor.block = at.GetIndexes().textBlock;
  for (auto p = block->PhrasesBegin(); p != block->PhrasesEnd(); ++p)
    if (*p) anchor.fonts.insert((*p)->m_TextParams.font.GetFontResource().get());
  return anchor;
}

// Whether the first line shows a font the block did not show before.
bool FirstLineTakesNewFont(const Core::TextBlock& block, const LineAnchor& before) {
  const Core::TextParagraph& paragraph = block.GetParagraph(0);
  for (int w = 0; w <= paragraph.GetLineLastWord(0); ++w) {
    const Core::TextWord& word = paragraph.GetWord(w);
    for (int i = 0; i < word.GetWordPartsCount(); ++i) {
      const std::shared_ptr<Core::CPhrase>& phrase = word.GetWordPart(i).GetPhrase();
      if (phrase && !before.fonts.count(phrase->m_TextParams.font.GetFontResource().get())) return true;
    }
  }
  return false;
}

// The layout after an insertion. Where a font new to the block lowered its
// first line, the block moves up by as much and is laid out again, so that
// the line keeps its baseline and the lines below theirs; undone, the block
// goes back to its top before it is laid out without the inserted text.
void LayoutKeepingBaseline(Core::Document& document, MultipleAction& into, const Iterator& at,
                           const LineAnchor& before) {
  Layout(document, into, at);
  constexpr float kBaselineTolerance = 1e-3f;
  if (before.block < 0) return;
  // The position after the insertion may stand in the next block already.
  const std::shared_ptr<Core::TextBlock> block = PageOf(document, at).GetTextBlock(before.block);
  float after = 0;
  if (!block || !FirstLineBaseline(*block, after) || !(after < before.baseline - kBaselineTolerance) ||
      !FirstLineTakesNewFont(*block, before))
    return;
  const Math::Point top = block->GetTopLeft();
  Step(document, into,
       std::make_unique<Core::MoveTextBlockAction>(at.GetContainer(), at.GetIndexes().page, before.block,
                                                   Math::Point(top.x, top.y + (before.baseline - after))));
  Layout(document, into, With(at, before.block, 0, 0, 0, 0));
}

// Deleting one character (the single-iterator form; with an out iterator the
// two-iterator form that replacing uses).
void RemoveSymbol(Core::Document& document, MultipleAction& into, Iterator& it) {
  const Index i = it.GetIndexes();
  Core::TextWordPart& part = WordOf(it).GetWordPart(i.wordPart);
  const int count = part.GetSymbolsCount();
  Step(document, into, std::make_unique<Core::SymbolAction>(it));
  if (count == 1) {
    Step(document, into, std::make_unique<Core::WordPartAction>(InPart(it, i.wordPart, 0)));
    it = InPart(it, i.wordPart, 0);
  } else if (i.symbol == count - 1) {
    it = InPart(it, i.wordPart + 1, 0);
  }
}

void RemoveSpace(Core::Document& document, MultipleAction& into, const Iterator& A) {
  Iterator B = A;
  ++B;
  const Index a = A.GetIndexes();
  if (!B.IsTextBlockEqual(A)) {
    Core::Page& page = PageOf(document, A);
    const Index b = B.GetIndexes();
    Step(document, into, std::make_unique<Core::UpdateTextBlockAction>(true, B));
    const auto blockA = page.GetTextBlock(a.textBlock), blockB = page.GetTextBlock(b.textBlock);
    if (!blockA || !blockB) throw std::runtime_error("The blocks to join are not there");
    if (blockA->GetRotateAngle() != blockB->GetRotateAngle())
      Step(document, into,
           std::make_unique<Core::ChangeTextBlockRotate>(A.GetContainer(), a.page, b.textBlock,
                                                          blockA->GetRotateAngle()));
    Step(document, into,
         std::make_unique<Core::MoveParagraphAction>(With(A, b.textBlock, 0, 0, 0, 0),
                                                     With(A, a.textBlock, a.paragraph + 1, 0, 0, 0),
                                                     blockB->GetParagraphsCount()));
    Step(document, into, std::make_unique<Core::TextBlockAction>(With(A, b.textBlock, 0, 0, 0, 0)));
    B = With(A, a.textBlock, a.paragraph + 1, 0, 0, 0);
  }
  if (!B.IsParagraphEqual(A)) {
    const Index b = B.GetIndexes();
    const int words = ParagraphOf(B).GetWordsCount();
    Step(document, into,
         std::make_unique<Core::MoveWordAction>(B, With(A, a.textBlock, a.paragraph, a.word + 1, 0, 0), words));
    Step(document, into, std::make_unique<Core::ParagraphAction>(With(A, b.textBlock, b.paragraph, 0, 0, 0)));
    B = With(A, a.textBlock, a.paragraph, a.word + 1, 0, 0);
  }
  const int parts = PartsOf(A);
  Step(document, into, std::make_unique<Core::ChangeSpaceAction>(InWord(A, a.word, parts, 0), WordOf(B).GetSpace()));
  Step(document, into,
       std::make_unique<Core::MoveWordPartAction>(InWord(B, a.word + 1, 0, 0), InWord(A, a.word, parts, 0),
                                                  PartsOf(B)));
  Step(document, into, std::make_unique<Core::WordAction>(InWord(A, a.word + 1, 0, 0)));
}

// out, when given, receives the position after the deleted page text; the
// flag picks the two-iterator form's last case (a layout instead of nothing).
void DeleteChar(Core::Document& document, MultipleAction& into, Iterator& it, Iterator* out) {
  if (!it.IsSpaceChar()) {
    RemoveSymbol(document, into, it);
    return;
  }
  if (it.IsPagesFirstChar() && it.IsPagesLastChar()) {
    Iterator after = it;
    ++after;
    Step(document, into, std::make_unique<Core::WordAction>(it));
    Step(document, into, std::make_unique<Core::ParagraphAction>(it));
    Step(document, into, std::make_unique<Core::TextBlockAction>(it));
    it = after;
    if (out) *out = after;
    return;
  }
  if (!it.IsPagesLastChar()) {
    RemoveSpace(document, into, it);
    return;
  }
  if (out) Layout(document, into, it);
  ++it;
}

// The characters from it up to (not including) the later position.
int CountTo(const Iterator& from, const Iterator& to) {
  int n = 0;
  for (Iterator i = from; i != to && !AtDocumentEnd(i); ++i) ++n;
  return n;
}

// Runs build into a fresh first-in-first-out composite, which keeps the
// fonts grown meanwhile; when it throws, what it did is undone, the
// iterators get their values back and the exception goes on.
template <class F>
Action Transaction(Core::Document& document, std::initializer_list<Iterator*> iterators, F build) {
  std::vector<Iterator> saved;
  for (Iterator* i : iterators) saved.push_back(*i);
  auto done = std::make_unique<Edit>();
  struct Building {
    Edit* outer;
    explicit Building(Edit* edit) : outer(tBuilding) { tBuilding = edit; }
    ~Building() { tBuilding = outer; }
  };
  try {
    const Building building(done.get());
    build(*done);
  } catch (...) {
    done->Undo(&document);
    size_t k = 0;
    for (Iterator* i : iterators) *i = saved[k++];
    throw;
  }
  return done;
}

void Order(Iterator& a, Iterator& b, Iterator& s, Iterator& e) {
  s = a < b ? a : b;
  e = a < b ? b : a;
}

bool DoesFontRepresentAllChars(Core::Document& document, const Core::FontFamilyHandle& family,
                               const Core::CPhrase& phrase) {
  const auto& current = phrase.m_TextParams.font.GetFontResource();
  const auto style = static_cast<Core::FontFamily::Styles>(current ? current->GetFontStyle() : 0);
  const Font font = document.GetRepository()->GetFont(family, style, true);
  if (!font) return false;
  for (const Core::CSymbol* s : phrase.m_Symbols)
    if (!font->IsHaveGlyph(TestedAs(s->m_Unicode))) return false;
  return true;
}

// The standard faces by family, in style order (regular, bold, italic,
// bold italic): a viewer draws each without a font program.
constexpr const char* kStandardFaces[][Core::FontFamily::kStyleCount] = {
    {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
    {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
    {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
};

// A style change on text in a standard face without a program of its own
// (Helvetica) takes the family's face in that style (Helvetica-Bold): no
// installed family lists the standard faces, so without this the style
// would have no face to go to. The sibling is made once per document, a
// simple font like the original (its encoding kept) registered among the
// document's fonts, where the style change finds it.
void OfferStandardSibling(Core::Document& document, const Core::CPhrase& phrase, int style) {
  if (style < 0 || style >= Core::FontFamily::kStyleCount) return;
  const auto& font = phrase.m_TextParams.font.GetFontResource();
  if (!font) return;
  const auto* dict = dynamic_cast<const Core::PDFObjectDict*>(font->GetFontDictionary().get());
  if (!dict || dict->Find("FontDescriptor")) return;
  const auto* subtype = dynamic_cast<const Core::PDFObjectName*>(dict->Find("Subtype"));
  const auto* base = dynamic_cast<const Core::PDFObjectName*>(dict->Find("BaseFont"));
  if (!subtype || subtype->GetName() != "Type1" || !base) return;
  const char* sibling = nullptr;
  for (const auto& faces : kStandardFaces)
    for (const char* face : faces)
      if (base->GetName() == face) sibling = faces[style];
  if (!sibling || base->GetName() == sibling) return;
  Core::Repository& repository = *document.GetRepository();
  Core::FontFamily family;
  if (repository.FindFontFamily(font->GetFamilyHandle(), family) && family.GetHandle(style) &&
      family.GetHandle(style)->documentFont)
    return;
  auto* made = new Core::PDFObjectDict();
  made->Put("Type", Core::PDFObjectName("Font"));
  made->Put("Subtype", Core::PDFObjectName("Type1"));
  made->Put("BaseFont", Core::PDFObjectName(sibling));
  if (const auto* encoding = dynamic_cast<const Core::PDFObjectName*>(dict->Find("Encoding")))
    made->Put("Encoding", *encoding);
  const std::shared_ptr<Core::PDFObjectReference> reference = document.GetPDFFile().AddIndirectObject(made);
  if (!reference) return;
  const Font loaded = repository.LoadFontResource(reference.get(), nullptr);
  // Only a face that joins the same family in the wanted style is offered.
  if (loaded && loaded->GetFamilyHandle() == font->GetFamilyHandle() && int(loaded->GetFontStyle()) == style)
    repository.InsertFontIntoDocFontList(loaded);
}

bool IsFontStyleSupported(Core::Document& document, const FontAttributes& attributes, const Iterator& at) {
  if (attributes.style == -1 || !attributes.family.familyName.empty()) return true;
  if (attributes.style < 0 || attributes.style >= Core::FontFamily::kStyleCount)
    throw std::logic_error("Wrong FontFamily style");
  const auto& font = PhraseOf(at)->m_TextParams.font.GetFontResource();
  if (!font) return false;
  Core::FontFamily family;
  if (!document.GetRepository()->FindFontFamily(font->GetFamilyHandle(), family)) return false;
  return family.GetHandle(attributes.style) != nullptr;
}

// A unit the new family cannot show whole: its characters in runs of one
// chosen font each, every run its own part. s ends after the unit; e moves
// with the splits.
void RestyleByCharacter(Core::Document& document, MultipleAction& group, Iterator& s, Iterator& e,
                        FontAttributes& attributes) {
  const auto phrase = PhraseOf(s);
  FontAttributes unit = phrase->GetFontAttributes();
  unit.UpdateAttributes(attributes);
  Font base = SelectFontFromFontAttrs(document, unit);
  std::wstring text;
  for (const Core::CSymbol* symbol : phrase->m_Symbols) text += symbol->m_Unicode;
  const std::wstring tried = GiveCodesFirst(document, base, text);
  Font current = base;
  auto choose = [&](wchar_t c, FontAttributes& working) {
    if (ShowsGivenACode(document, base, c, tried) || GrowsToShow(document, group, base, c)) {
      working = unit;
      current = base;
    } else if (!Shows(current, c)) {
      working = unit;
      current = SelectFontToRepresentChar(document, working, c);
      if (working.defaultFont) attributes.defaultFont = true;
    }
  };
  std::vector<std::pair<Iterator, FontAttributes>> runs;
  if (s.IsSpaceChar()) {
    FontAttributes working = unit;
    choose(L' ', working);
    runs.emplace_back(s, working);
    ++s;
  } else {
    std::vector<wchar_t> chars;
    for (const Core::CSymbol* symbol : phrase->m_Symbols) chars.push_back(symbol->m_Unicode);
    Iterator c = s;
    FontAttributes working = unit, previous;
    for (size_t k = 0; k < chars.size(); ++k) {
      choose(chars[k], working);
      if (k == 0) {
        runs.emplace_back(c, working);
      } else if (IsFontAttrsChanged(previous, working)) {
        Split(document, group, c);
        if (e.IsWordsEqual(c)) e = InPart(e, e.GetIndexes().wordPart + 1, e.GetIndexes().symbol);
        runs.emplace_back(c, working);
      }
      previous = working;
      c = InPart(c, c.GetIndexes().wordPart, c.GetIndexes().symbol + 1);
    }
    s = InPart(c, c.GetIndexes().wordPart + 1, 0);
  }
  for (const auto& run : runs) Step(document, group, std::make_unique<Core::ChangeFontAction>(run.first, run.second));
}

// The range-font change built into the composite (see MakeChangeFontAction).
void ChangeFontInto(Core::Document& document, MultipleAction& outer, Iterator& a, Iterator& b,
                    FontAttributes& attributes) {
  const bool aFirst = !(b < a);
  Iterator s, e;
  Order(a, b, s, e);
  if (!s.IsWordPartsFirstChar() && !s.IsSpaceChar()) {
    const Index si = s.GetIndexes(), ei = e.GetIndexes();
    if (e.IsWordPartsEqual(s)) e = InPart(e, ei.wordPart + 1, ei.symbol - si.symbol);
    else if (e.IsWordsEqual(s)) e = InPart(e, ei.wordPart + 1, ei.symbol);
    Split(document, outer, s);
  }
  if (!AtDocumentEnd(e) && !e.IsWordPartsFirstChar() && !e.IsSpaceChar()) Split(document, outer, e);
  if (!AtDocumentEnd(e) && e.IsSpaceChar() && e.IsParagraphsLastChar()) ++e;
  a = aFirst ? s : e;
  b = aFirst ? e : s;

  MultipleAction* group = nullptr;
  Core::FIFOMultipleAction* groupDone = nullptr;
  Iterator groupStart;
  auto close = [&] {
    if (!group) return;
    Layout(document, *groupDone, groupStart);
    group = nullptr;
  };
  while (s != e && !AtDocumentEnd(s)) {
    if (group && !s.IsTextBlockEqual(groupStart)) close();
    if (!group) {
      groupDone = Child<Core::FIFOMultipleAction>(outer);
      group = Child(*groupDone);
      groupStart = s;
    }
    const auto phrase = PhraseOf(s);
    if (!attributes.family.familyName.empty() && !DoesFontRepresentAllChars(document, attributes.family, *phrase)) {
      RestyleByCharacter(document, *group, s, e, attributes);
      continue;
    }
    if (attributes.family.familyName.empty() && attributes.style != -1)
      OfferStandardSibling(document, *phrase, attributes.style);
    if (IsFontStyleSupported(document, attributes, s))
      Step(document, *group, std::make_unique<Core::ChangeFontAction>(s, attributes));
    if (s.IsSpaceChar()) ++s;
    else s = InPart(s, s.GetIndexes().wordPart + 1, 0);
  }
  close();
}

}  // namespace

// ------------------------------------------------------------ font choice

Font SelectFontFromFontAttrs(Core::Document& document, const FontAttributes& attributes) {
  Core::Repository& repository = *document.GetRepository();
  if (attributes.family.familyName.empty() || attributes.style < 0 ||
      attributes.style >= Core::FontFamily::kStyleCount)
    return repository.GetDefaultFont();
  return repository.GetFont(attributes.family, static_cast<Core::FontFamily::Styles>(attributes.style), true);
}

Font SelectFontToRepresentChar(Core::Document& document, FontAttributes& attributes, wchar_t character) {
  Font font = SelectFontFromFontAttrs(document, attributes);
  if (ShowsGivenACode(document, font, character)) return font;
  Core::FontFauxType faux = Core::kFauxOwnFont;
  Font chosen = font ? document.GetRepository()->SelectFontToRepresentChar(font, TestedAs(character), faux) : nullptr;
  if (!chosen) throw AbsentProperSystemFontException(character);
  attributes.family = chosen->GetFamilyHandle();
  attributes.style = chosen->GetFontStyle();
  if (faux == Core::kFauxDefaultForChar) attributes.defaultFont = true;
  return chosen;
}

bool IsFontAttrsChanged(const FontAttributes& current, const FontAttributes& wanted) {
  if (!wanted.family.familyName.empty() && !(wanted.family == current.family)) return true;
  if (wanted.style != -1 && wanted.style != current.style) return true;
  if (wanted.size > 0 && std::fabs(wanted.size - current.size) > kSizeTolerance) return true;
  return wanted.HasColor() && (wanted.GetColorArgb() & 0xFFFFFFu) != (current.GetColorArgb() & 0xFFFFFFu);
}

// ------------------------------------------------------------ typing

Action TypeChar(Core::Document& document, Iterator& it, wchar_t character, FontAttributes& attributes) {
  if (character == L'\n') {
    SelectFontToRepresentChar(document, attributes, character);
    return nullptr;
  }
  return Transaction(document, {&it}, [&](MultipleAction& done) {
    // Chosen inside the edit, which then keeps a font grown for the
    // character; chosen before anything changes. A subset the installed
    // face extends keeps the character, its growth the edit's first step.
    auto grown = std::make_unique<MultipleAction>();
    Font font = SelectFontFromFontAttrs(document, attributes);
    if (Shows(font, character) || !GrowsToShow(document, *grown, font, character))
      font = SelectFontToRepresentChar(document, attributes, character);
    done.Add(grown.release());
    const LineAnchor before = AnchorOf(it);
    InsertOne(document, *Child(done), it, character, font, attributes);
    LayoutKeepingBaseline(document, done, it, before);
  });
}

Action MakeInsertTextAction(Core::Document& document, Iterator& it, FontAttributes& attributes,
                            const std::wstring& text) {
  return Transaction(document, {&it}, [&](MultipleAction& done) {
    const LineAnchor before = AnchorOf(it);
    InsertText(document, *Child(done), it, attributes, text);
    LayoutKeepingBaseline(document, done, it, before);
  });
}

Action DeleteSymbol(Core::Document& document, Iterator& it) {
  return Transaction(document, {&it}, [&](MultipleAction& done) {
    DeleteChar(document, *Child(done), it, nullptr);
    if (!AtDocumentEnd(it)) Layout(document, done, it);
  });
}

Action DeleteRange(Core::Document& document, Iterator& a, Iterator& b) {
  return Transaction(document, {&a, &b}, [&](MultipleAction& done) {
    Iterator s, e;
    Order(a, b, s, e);
    const int n = CountTo(s, e);
    auto* deletions = Child(done);
    // Each deletion leaves the position on the character that followed;
    // only the page's last space moves it on.
    Iterator at = s;
    for (int k = 0; k < n; ++k) DeleteChar(document, *Child(*deletions), at, nullptr);
    a = b = s;
    Layout(document, done, s);
  });
}

Action MakeReplaceTextAction(Core::Document& document, Iterator& a, Iterator& b, FontAttributes& attributes,
                             const std::wstring& text) {
  return Transaction(document, {&a, &b}, [&](MultipleAction& done) {
    const LineAnchor before = AnchorOf(a < b ? a : b);
    auto* edit = Child(done);
    if (a != b) {
      Iterator s, e;
      Order(a, b, s, e);
      const int n = CountTo(s, e);
      auto* deletions = Child(*edit);
      Iterator at = s, out = s;
      for (int k = 0; k < n; ++k) DeleteChar(document, *Child(*deletions), at, &out);
      a = b = s;
    }
    auto* inserted = Child(*edit);
    InsertText(document, *inserted, a, attributes, text);
    b = a;
    if (IsTextBlockEnd(a)) {
      Iterator from = b, to = a;
      ChangeFontInto(document, *Child(*inserted), from, to, attributes);
    }
    LayoutKeepingBaseline(document, done, a, before);
  });
}

Action MakeChangeFontAction(Core::Document& document, Iterator& a, Iterator& b, FontAttributes& attributes) {
  return Transaction(document, {&a, &b},
                     [&](MultipleAction& done) { ChangeFontInto(document, *Child(done), a, b, attributes); });
}

// ------------------------------------------------------------ blocks

Action NewTextBlock(Core::Document& document, int pageIndex, const Math::Point& point,
                    const FontAttributes& attributes) {
  const auto page = document.GetPage_DontLoad(pageIndex);
  if (!page || !page->IsLoaded()) throw std::runtime_error("The page is not loaded");
  const auto sequence = page->GetSequence_NoLock();
  if (!sequence) throw std::runtime_error("The page has no content");
  const Iterator at(document.CharsEnd().GetContainer(), Index(pageIndex, page->GetTextBlocksCount(), 0, 0, 0, 0));
  const float r = float(page->GetRotate());
  const double t = -double(r) * kRadiansPerDegree;
  const Math::Point topLeft(float(point.x * std::cos(t) - point.y * std::sin(t)),
                            float(point.x * std::sin(t) + point.y * std::cos(t)));
  Core::Repository& repository = *document.GetRepository();
  const Font font = attributes.family.familyName.empty()
                        ? repository.GetTimesFont()
                        : repository.GetFont(attributes.family,
                                             static_cast<Core::FontFamily::Styles>(
                                                 attributes.style >= 0 && attributes.style < Core::FontFamily::kStyleCount
                                                     ? attributes.style
                                                     : 0),
                                             true);
  if (!font) throw std::runtime_error("No font for the new block");
  return Transaction(document, {}, [&](MultipleAction& done) {
    Step(document, done, std::make_unique<Core::TextBlockAction>(at, topLeft, kNewBlockWidth, r, false));
    Step(document, done, std::make_unique<Core::ParagraphAction>(at, Core::TextParagraph::ParagraphInfo{}));
    auto object = std::make_shared<Core::TextObject>();
    sequence->m_Elements.push_back(object);
    Core::TextParams text;
    text.font = NamedFont(*page, font, attributes.size > 0 ? attributes.size : kNewBlockFontSize);
    Core::GraphicsParams graphics;
    graphics.fillColor = ColorOf(attributes);
    const double a = double(r) * kRadiansPerDegree;
    graphics.ctm = Math::Matrix(float(std::cos(a)), float(std::sin(a)), float(-std::sin(a)), float(std::cos(a)), 0, 0);
    Step(document, done, std::make_unique<Core::WordAction>(at, object.get(), 0, text, graphics, 0.0f));
    Layout(document, done, at);
  });
}

Action DeleteTextBlock(Core::Document& document, int pageIndex, const Core::TextBlock* block) {
  const auto page = document.GetPage_DontLoad(pageIndex);
  if (!page || !page->IsLoaded()) return nullptr;
  const auto& blocks = page->GetTextBlocks();
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].get() != block) continue;
    auto action = std::make_unique<Core::RemoveTextBlocksAction>(
        Iterator(document.CharsEnd().GetContainer(), Index(pageIndex, int(i), 0, 0, 0, 0)));
    action->Do(&document);
    return action;
  }
  return nullptr;
}

Action MergeTextBlocks(Core::Document& document, Iterator& a, Iterator& b) {
  Iterator s, e;
  Order(a, b, s, e);
  s = s.TextBlockBegin();
  if (!AtDocumentEnd(e) && !e.IsTextBlocksFirstChar()) {
    e = e.TextBlockEnd();
    ++e;
  }
  const auto page = document.GetPage_DontLoad(s.GetIndexes().page);
  if (!page) return nullptr;
  const int last = e.GetIndexes().page == s.GetIndexes().page ? e.GetIndexes().textBlock : page->GetTextBlocksCount();
  auto action = std::make_unique<Core::MergeTextBlocksAction>(s, last - s.GetIndexes().textBlock);
  action->Do(&document);
  a = s;
  b = s.TextBlockEnd();
  return action;
}

Action UpdateTextBlocks(Core::Document& document, int pageIndex) {
  const auto page = document.GetPage_DontLoad(pageIndex);
  if (!page || !page->IsLoaded()) return nullptr;
  Core::PageContainer* container = document.CharsEnd().GetContainer();
  auto at = [&](int b) { return Iterator(container, Index(pageIndex, b, 0, 0, 0, 0)); };
  // Blocks are views of the content's phrases: the former layout is made
  // again when the former blocks come back, each new block laid out after
  // the rebuild, each with its own width memo.
  return Transaction(document, {}, [&](MultipleAction& done) {
    for (int b = 0; b < page->GetTextBlocksCount(); ++b)
      Step(document, done, std::make_unique<Core::UpdateTextBlockAction>(true, at(b)));
    Step(document, done, std::make_unique<Core::UpdateTextBlocksAction>(container, pageIndex));
    for (int b = 0; b < page->GetTextBlocksCount(); ++b)
      Step(document, done, std::make_unique<Core::UpdateTextBlockActionInv>(true, at(b)));
  });
}

bool IsTextBlockEnd(const Iterator& it) {
  return !AtDocumentEnd(it) && it.IsSpaceChar() && it.IsTextBlocksLastChar();
}

bool IsCanMerge(const Iterator& a, const Iterator& b) {
  return a != b && !a.IsTextBlockEqual(b) && a.IsPageEqual(b);
}

}  // namespace Vantrel
