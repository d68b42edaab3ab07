// The structural text actions, the moves and block transforms, and the font,
// removal, merge and rebuild actions on pages of real text: each done,
// undone and done again under the page's write lock.
#include <gtest/gtest.h>

#include <cmath>

#include "TextActionsTestSupport.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "fonts/resources/FontResource.h"
#include "resources/Color.h"
#include "structure/page-edits/BlockActions.h"
#include "structure/page-edits/MoveActions.h"
#include "structure/edits/MultipleAction.h"
#include "structure/page-edits/TextActions.h"

using namespace Core;
using namespace textactiontests;

namespace {

// Two paragraphs, each closed by \r\n: six words in the first and five in the second. The
// positions and counts in the tests below, such as inserting at word 6 or moving 5 words, rest on
// these numbers.
const char* const kBlock0 = "Hello brave world second line here\r\nNext para starts and ends\r\n";

// Positions that name nothing from some level down (0 page, 1 block, 2
// paragraph, 3 word, 4 word part, 5 character); an action of a level must
// leave the pages as they were at each position that fails at its level or
// above.
struct Nowhere {
  const char* name;
  // The first index that fails, counted from the page down. The indexes above it name something
  // real, so a row tests one failure at a time.
  int level;
  int page, block, paragraph, word, part, symbol;
};
// The indexes sit one beyond the last place where an insertion is still legal. Page 0 has three
// blocks, so block 3 is where a fourth would go and 4 is the first to name nothing. Likewise block
// 0 has two paragraphs (3 fails), its first paragraph six words (7 fails), and "Hello" five
// characters (6 fails). Part 1 of a one-part word is its space, or the place for a new part, hence
// part 2.
const Nowhere kNowhere[] = {
    {"page -1", 0, -1, 0, 0, 0, 0, 0},
    {"past the last page", 0, 2, 0, 0, 0, 0, 0},
    {"past the last block", 1, 0, 4, 0, 0, 0, 0},
    {"block -1", 1, 0, -1, 0, 0, 0, 0},
    {"past the last paragraph", 2, 0, 0, 3, 0, 0, 0},
    {"past the last word", 3, 0, 0, 0, 7, 0, 0},
    {"past the word's space", 4, 0, 0, 0, 0, 2, 0},
    {"part -1", 4, 0, 0, 0, 0, -1, 0},
    {"past the part's end", 5, 0, 0, 0, 0, 0, 6},
    {"symbol -1", 5, 0, 0, 0, 0, 0, -1},
};
// The values must stay equal to the numbers in Nowhere::level, since the two are compared
// directly.
enum Level { kPage, kBlock, kParagraph, kWord, kPart, kSymbol };

// Do, Undo and Do of each action made at a position that names nothing at
// its level change neither page.
void ExpectNothingChanges(int level, const std::function<RollableAction*(BlocksDocument&, const Iterator&)>& make) {
  for (const Nowhere& c : kNowhere) {
    // A row that fails deeper than the action looks is a valid position for that action and would
    // change the page. For kParagraph, 2, the "past the last word" row at level 3 is skipped, and
    // five of the ten rows run.
    if (c.level > level) continue;
    SCOPED_TRACE(c.name);
    // A new document for each row, so a change made at one position can't carry over into the next
    // comparison.
    BlocksDocument f;
    const PageState before0 = StateOf(f.Page(0)), before1 = StateOf(f.Page(1));
    std::unique_ptr<RollableAction> a(make(f, f.At(c.page, c.block, c.paragraph, c.word, c.part, c.symbol)));
    f.Do(*a);
    f.Undo(*a);
    f.Do(*a);
    // Both pages are compared, so an edit that lands on the neighbouring page is caught too.
    EXPECT_EQ(StateOf(f.Page(0)), before0);
    EXPECT_EQ(StateOf(f.Page(1)), before1);
  }
}

std::string Text(BlocksDocument& f, int page, int block) { return Narrow(f.Block(page, block)->GetText()); }

}  // namespace

// Guards the layout of the fixture. The other tests name blocks, paragraphs and words by index, so
// if blocks were built differently they would fail for reasons that have nothing to do with the
// actions.
TEST(TextActionsFixture, BlocksAsTheTestsExpectThem) {
  BlocksDocument f;
  EXPECT_EQ(BlockTexts(f.Page(0)),
            (std::vector<std::string>{kBlock0, "Quokka jumps high\r\n", "Zebra\r\n"}));
  EXPECT_EQ(BlockTexts(f.Page(1)), (std::vector<std::string>{"Second page words\r\n"}));
  // One word part per word.
  EXPECT_EQ(f.Block(0, 0)->GetParagraph(0).GetWord(0).GetWordPartsCount(), 1);
}

// -------------------------------------------------------------- characters

TEST(SymbolAction, InsertedSymbolTravelsBackAndForth) {
  struct Case {
    const char* name;
    // Where the character goes in. For an insertion the part's length is valid too: "Hello" takes
    // 0 to 5, and 5 appends.
    int symbol;
    const char* afterDo;
  } cases[] = {
      {"first", 0, "aHello"},
      {"middle", 2, "Heallo"},
      {"at the part's end", 5, "Helloa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlocksDocument f;
    const PageState before = StateOf(f.Page(0));
    // Given a character, the action inserts. The symbol is made here in the constructor, before
    // any Do, and the action holds it until then.
    SymbolAction a(f.At(0, 0, 0, 0, 0, c.symbol), L'a');
    // Kept as a raw pointer to check identity: the same object must travel between the action and
    // the phrase, without being copied or made again.
    const CSymbol* const symbol = a.GetHeldSymbol();
    ASSERT_TRUE(symbol);
    // Encoded for the part's font (Helvetica, standard encoding).
    EXPECT_EQ(symbol->m_Code, "a");
    f.Do(a);
    auto& part = f.Block(0, 0)->GetParagraph(0).GetWord(0).GetWordPart(0);
    EXPECT_EQ(Narrow(part.GetPhrase()->Get_Text()), c.afterDo);
    EXPECT_EQ(part.GetSymbolsCount(), 6);
    EXPECT_EQ(part.GetPhrase()->m_Symbols[size_t(c.symbol)], symbol);
    // While the symbol is in the phrase the action holds none; Undo takes it back. Exactly one of
    // the two has it at any time.
    EXPECT_EQ(a.GetHeldSymbol(), nullptr);
    f.Undo(a);
    EXPECT_EQ(a.GetHeldSymbol(), symbol);
    EXPECT_EQ(StateOf(f.Page(0)).texts, before.texts);
    f.Do(a);
    EXPECT_EQ(f.Block(0, 0)->GetParagraph(0).GetWord(0).GetWordPart(0).GetPhrase()->m_Symbols[size_t(c.symbol)],
              symbol);
  }
}

TEST(SymbolAction, RemovedSymbolComesBackWithItsCode) {
  BlocksDocument f;
  const PageState before = StateOf(f.Page(0));
  // The shared pointer stays valid through Do and Undo because a symbol action edits the phrase in
  // place and doesn't replace it.
  auto phrase = f.Block(0, 0)->GetParagraph(0).GetWord(1).GetWordPart(0).GetPhrase();
  const CSymbol* const r = phrase->m_Symbols[1];
  // Without a character the action removes the one at the position: symbol 1 of "brave" is "r",
  // which leaves "bave". The action then keeps the symbol so that Undo can put the same object
  // back.
  SymbolAction a(f.At(0, 0, 0, 1, 0, 1));
  f.Do(a);
  EXPECT_EQ(Narrow(phrase->Get_Text()), "bave");
  EXPECT_EQ(a.GetHeldSymbol(), r);
  f.Undo(a);
  EXPECT_EQ(phrase->m_Symbols[1], r);
  EXPECT_EQ(r->m_Code, "r");
  EXPECT_EQ(StateOf(f.Page(0)), before);
  f.Do(a);
  EXPECT_EQ(Narrow(phrase->Get_Text()), "bave");
}

TEST(SymbolAction, PositionsThatNameNoCharacterChangeNothing) {
  // Both forms are tried, insertion first and then removal. Index 5 would be legal for inserting
  // into the five-character part, so the table's 6 is out of range for either.
  ExpectNothingChanges(kSymbol, [](BlocksDocument&, const Iterator& at) { return new SymbolAction(at, L'x'); });
  ExpectNothingChanges(kSymbol, [](BlocksDocument&, const Iterator& at) { return new SymbolAction(at); });
}

// -------------------------------------------------------------- word parts

TEST(WordPartAction, NewPartsPhraseLiesAfterItsTemplateAndSentinelsFollowInsertion) {
  BlocksDocument f;
  const PageState before = StateOf(f.Page(0));
  auto block = f.Block(0, 0);
  // This reference is used through the whole test. That works because the action adds and removes
  // parts inside the word and leaves the paragraph's list of words alone.
  TextWord& word = block->GetParagraph(0).GetWord(0);
  TextObject* object = word.GetWordPart(0).GetPhrase()->GetParent();
  const int templateIndex = word.GetWordPart(0).GetPhraseIndex();
  // The new part goes to part index 1, with part 0 as its template. Its phrase index is worked out
  // in the constructor as the template's plus one, so the new phrase directly follows the
  // template's in the same text object.
  WordPartAction a(f.At(0, 0, 0, 0, 1, 0), word.GetWordPart(0));
  EXPECT_EQ(a.GetCapture().phraseIndex, templateIndex + 1);
  f.Do(a);
  ASSERT_EQ(word.GetWordPartsCount(), 2);
  EXPECT_EQ(word.GetWordPart(1).GetSymbolsCount(), 0);
  // Find gives the phrase's index in the text object, which shows that the captured index is the
  // one the insertion really used.
  EXPECT_EQ(object->Find(word.GetWordPart(1).GetPhrase().get()), templateIndex + 1);
  // Nothing captured while the part is in the text.
  EXPECT_EQ(a.GetCapture().textObject, nullptr);
  EXPECT_EQ(a.GetCapture().phraseIndex, -1);
  EXPECT_EQ(a.GetCapture().rise, PhraseCapture::kNone);
  EXPECT_EQ(a.GetCapture().spacing, PhraseCapture::kNone);
  EXPECT_FALSE(a.GetCapture().textParams);
  f.Undo(a);
  EXPECT_EQ(word.GetWordPartsCount(), 1);
  // Undo fills the capture again. The next Do needs the text object and the index to put the part
  // back in the same place.
  EXPECT_EQ(a.GetCapture().textObject, object);
  EXPECT_EQ(a.GetCapture().phraseIndex, templateIndex + 1);
  EXPECT_EQ(StateOf(f.Page(0)), before);
}

TEST(WordPartAction, PositionsThatNameNoPartChangeNothing) {
  ExpectNothingChanges(kPart, [](BlocksDocument&, const Iterator& at) { return new WordPartAction(at); });
}

// ---------------------------------------------------------------- words

TEST(WordAction, RemovedRealSpaceComesBackAsANewPhraseAtItsIndex) {
  BlocksDocument f;
  auto block = f.Block(0, 1);  // Quokka jumps high
  TextParagraph& paragraph = block->GetParagraph(0);
  // An empty word, as the composites leave it: its part moved away first.
  MoveWordPartAction moveAway(f.At(0, 1, 0, 1, 0, 0), f.At(0, 1, 0, 0, 1, 0), 1);
  // Moves the only part of "jumps" to the end of "Quokka", which leaves word 1 with nothing but
  // its space. The WordAction below is tested on a word in that state.
  f.Do(moveAway);
  // Taken after the preparing move, since the action's Undo must return to this state and not to
  // that of the untouched document.
  const PageState before = StateOf(f.Page(0));
  auto space = paragraph.GetWord(1).GetSpace().GetPhrase();
  // The test is about a real space, one whose phrase belongs to a text object of the page. A
  // virtual space takes another path, tested next.
  ASSERT_FALSE(paragraph.GetWord(1).GetSpace().IsVirtual());
  TextObject* object = space->GetParent();
  const int index = object->Find(space.get());
  const size_t phrases = object->m_Phrases.size();
  WordAction a(f.At(0, 1, 0, 1, 0, 0));
  f.Do(a);
  EXPECT_EQ(paragraph.GetWordsCount(), 2);
  // Removing the word also takes the space's phrase out of its text object, so the object has one
  // phrase fewer and Find returns -1.
  EXPECT_EQ(object->m_Phrases.size(), phrases - 1);
  EXPECT_EQ(object->Find(space.get()), -1);
  f.Undo(a);
  ASSERT_EQ(paragraph.GetWordsCount(), 3);
  auto back = paragraph.GetWord(1).GetSpace().GetPhrase();
  // Undo builds a new phrase at the old index; the old object isn't reused. `space` keeps the old
  // one alive, so the two addresses can't coincide by chance. Code that holds on to a space's
  // phrase across Do and Undo therefore ends up with a stale one.
  EXPECT_NE(back, space);
  EXPECT_EQ(object->Find(back.get()), index);
  EXPECT_EQ(Narrow(back->Get_Text()), " ");
  EXPECT_EQ(back->m_TextParams.font.GetSize(), space->m_TextParams.font.GetSize());
  EXPECT_EQ(StateOf(f.Page(0)), before);
  f.Do(a);
  EXPECT_EQ(paragraph.GetWordsCount(), 2);
}

TEST(WordAction, VirtualSpaceIsRebuiltFromTheHeldPhrases) {
  BlocksDocument f;
  auto block = f.Block(0, 2);  // Zebra
  TextParagraph& paragraph = block->GetParagraph(0);
  auto original = paragraph.GetWord(0).GetWordPart(0).GetPhrase();
  // A copy of Zebra's space phrase that is put in no text object, so the page's content doesn't
  // contain it.
  auto virtualPhrase = std::make_shared<CPhrase>(*paragraph.GetWord(0).GetSpace().GetPhrase());
  // A word without parts whose space is virtual, after Zebra.
  paragraph.Insert(1, TextWord(TextSpace(0.5f, virtualPhrase, original)));
  // The word was inserted directly and its space is virtual, so the content must stay the same
  // through Do and Undo; only the structure changes.
  const auto content = StateOf(f.Page(0)).content;
  WordAction a(f.At(0, 2, 0, 1, 0, 0));
  f.Do(a);
  EXPECT_EQ(paragraph.GetWordsCount(), 1);
  // The action keeps the virtual phrase while the word is out. Undo gives back this same object,
  // unlike a real space, whose phrase is made anew.
  EXPECT_EQ(a.GetVirtualPhrase(), virtualPhrase);
  EXPECT_EQ(StateOf(f.Page(0)).content, content);
  f.Undo(a);
  ASSERT_EQ(paragraph.GetWordsCount(), 2);
  const TextSpace& space = paragraph.GetWord(1).GetSpace();
  EXPECT_TRUE(space.IsVirtual());
  EXPECT_EQ(space.GetVirtualPhrase(), virtualPhrase);
  EXPECT_EQ(space.GetOriginalPhrase(), original);
  EXPECT_EQ(space.GetRise(), 0.5f);
  EXPECT_EQ(StateOf(f.Page(0)).content, content);
}

TEST(WordAction, FromASpaceTheNewPhraseTakesTheSpacesIndex) {
  BlocksDocument f;
  TextWord& word = f.Block(0, 1)->GetParagraph(0).GetWord(0);
  const int index = word.GetSpace().GetPhraseIndex();
  WordAction a(f.At(0, 1, 0, 1, 0, 0), word.GetSpace());
  // A word made from a space takes that space's own index, not the one after it as a new word part
  // does.
  EXPECT_EQ(a.GetCapture().phraseIndex, index);
  f.Do(a);
  // Fetched again after Do. The earlier reference `word` was taken before the paragraph gained a
  // word and isn't used past this point.
  TextWord& inserted = f.Block(0, 1)->GetParagraph(0).GetWord(1);
  EXPECT_EQ(inserted.GetWordPartsCount(), 0);
  EXPECT_EQ(inserted.GetSpace().GetPhraseIndex(), index);
  EXPECT_EQ(a.GetCapture().phraseIndex, -1);
  EXPECT_EQ(a.GetCapture().rise, PhraseCapture::kNone);
}

TEST(WordAction, PositionsThatNameNoWordChangeNothing) {
  ExpectNothingChanges(kWord, [](BlocksDocument&, const Iterator& at) { return new WordAction(at); });
}

// ------------------------------------------------------ paragraphs, blocks

TEST(ParagraphAndBlockActions, RemovedThenPutBackEmpty) {
  BlocksDocument f;
  auto block = f.Block(0, 0);
  // A copy, so the values remain for comparison after the paragraph itself is gone.
  const auto info = block->GetParagraph(1).GetInfo();
  // An emptied paragraph: its words moved to the first one.
  MoveWordAction words(f.At(0, 0, 1, 0, 0, 0), f.At(0, 0, 0, 6, 0, 0), 5);
  // Moves the five words of "Next para starts and ends" to index 6, the end of the six-word first
  // paragraph. Paragraph 1 stays in the block without words.
  f.Do(words);
  ParagraphAction p(f.At(0, 0, 1, 0, 0, 0));
  f.Do(p);
  EXPECT_EQ(block->GetParagraphsCount(), 1);
  f.Undo(p);
  ASSERT_EQ(block->GetParagraphsCount(), 2);
  // Undo brings back an empty paragraph with its old info. Words are not part of what this action
  // keeps, so a command has to move them out first and back afterwards with actions of their own.
  EXPECT_EQ(block->GetParagraph(1).GetWordsCount(), 0);
  EXPECT_EQ(block->GetParagraph(1).GetInfo().indents.firstLine, info.indents.firstLine);
  EXPECT_EQ(block->GetParagraph(1).GetInfo().topLeft.y, info.topLeft.y);

  auto zebra = f.Block(0, 2);
  // This block still has its text when it is removed, which shows below what the action remembers:
  // position, width and angle, but neither the paragraphs nor the height.
  TextBlockAction b(f.At(0, 2, 0, 0, 0, 0));
  f.Do(b);
  EXPECT_EQ(f.Page(0).GetTextBlocksCount(), 2);
  f.Undo(b);
  auto back = f.Block(0, 2);
  ASSERT_TRUE(back);
  // Undo makes a new block. RemoveTextBlocksAction, tested further down, puts the same object back
  // with its content.
  EXPECT_NE(back, zebra);
  EXPECT_EQ(back->GetTopLeft().x, zebra->GetTopLeft().x);
  EXPECT_EQ(back->GetTopLeft().y, zebra->GetTopLeft().y);
  EXPECT_EQ(back->GetSize().width, zebra->GetSize().width);
  EXPECT_EQ(back->GetSize().height, 0);
  EXPECT_EQ(back->GetRotateAngle(), zebra->GetRotateAngle());
  EXPECT_EQ(back->GetParagraphsCount(), 0);
}

TEST(ParagraphAndBlockActions, PositionsThatNameNothingChangeNothing) {
  ExpectNothingChanges(kParagraph, [](BlocksDocument&, const Iterator& at) { return new ParagraphAction(at); });
  ExpectNothingChanges(kBlock, [](BlocksDocument&, const Iterator& at) { return new TextBlockAction(at); });
}

// ------------------------------------------------------------------ spaces

TEST(ChangeSpaceAction, DoUndoDoAndNoCopyLeftAfterUndo) {
  BlocksDocument f;
  const PageState before = StateOf(f.Page(0));
  TextWord& times = f.Block(0, 1)->GetParagraph(0).GetWord(0);
  auto space = f.Block(0, 0)->GetParagraph(0).GetWord(0).GetSpace().GetPhrase();
  const float oldWidth = space->GetSize().width;
  // Part index 1 of a word with one part names its space. The space after "Hello" is to take on
  // the look of the one after "Quokka".
  ChangeSpaceAction a(f.At(0, 0, 0, 0, 1, 0), times.GetSpace());
  // Two rounds, to show that the saved state is made again by the second Do. It exists only
  // between a Do and its Undo.
  for (int round = 0; round < 2; ++round) {
    f.Do(a);
    EXPECT_TRUE(a.HasSaved());
    // The same phrase object is read before and after, so the action must change the phrase in
    // place. Its font size becomes that of the template space, while it stays a single character.
    EXPECT_EQ(space->m_TextParams.font.GetSize(), 14);
    EXPECT_EQ(space->GetSymbolsCount(), 1);
    EXPECT_NE(space->GetSize().width, oldWidth);
    f.Undo(a);
    EXPECT_FALSE(a.HasSaved());
    EXPECT_EQ(space->GetSize().width, oldWidth);
    EXPECT_EQ(StateOf(f.Page(0)), before);
  }
}

// ------------------------------------------------------------------ layout

TEST(UpdateTextBlockAction, WidthMemoNarrowsAWidenedBlockAgain) {
  BlocksDocument f;
  auto zebra = f.Block(0, 2);
  const float width = zebra->GetSize().width;
  // A layout that leaves the width: no memo.
  UpdateTextBlockAction same(false, f.At(0, 2, 0, 0, 0, 0));
  f.Do(same);
  // -1 means that the layout didn't change the width, so there is nothing for Undo to restore.
  EXPECT_EQ(same.GetWidthMemo(), -1.0f);
  EXPECT_EQ(zebra->GetSize().width, width);
  // Typing that widens the block, laid out after the edit in both directions.
  FIFOMultipleAction typing;
  auto* edit = new MultipleAction;
  for (int i = 0; i < 6; ++i) {
    // The six actions are built before any of them runs. They share index 5, the end of "Zebra",
    // which stays valid because the part only grows: the result is "ZebraWWWWWW".
    auto* s = new SymbolAction(f.At(0, 2, 0, 0, 0, 5), L'W');
    edit->Add(s);
  }
  // The order of adding counts: the edit first, then the layout. This composite keeps that order
  // on Undo as well, so the layout then sees the text with the characters already taken out.
  typing.Add(edit);
  auto* layout = new UpdateTextBlockAction(false, f.At(0, 2, 0, 0, 0, 0));
  typing.Add(layout);
  f.Do(typing);
  EXPECT_GT(zebra->GetSize().width, width);
  // The memo holds the width from before the layout. Undo needs it because laying out the shorter
  // text again wouldn't by itself make the block narrower.
  EXPECT_EQ(layout->GetWidthMemo(), width);
  const RollableData data = typing.GetUndoData();
  EXPECT_EQ(data.pageNo, 0);
  EXPECT_GT(data.point.x, 350);
  f.Undo(typing);
  EXPECT_EQ(zebra->GetSize().width, width);
  EXPECT_EQ(Text(f, 0, 2), "Zebra\r\n");
  f.Do(typing);
  EXPECT_GT(zebra->GetSize().width, width);
}

// Paragraph breaks that make the block taller (each word of the first
// paragraph its own), laid out after them: undone, the block is as tall as
// before, and done again, taller again.
TEST(UpdateTextBlockAction, HeightMemoShortensALengthenedBlockAgain) {
  BlocksDocument f;
  auto block = f.Block(0, 0);
  const float height = block->GetSize().height;
  const int words = block->GetParagraph(0).GetWordsCount();
  const int paragraphs = block->GetParagraphsCount();
  ASSERT_GT(words, 3);
  FIFOMultipleAction split;
  auto* edit = new MultipleAction;
  split.Add(edit);
  // Goes from the last word down to word 1 and puts each into a new paragraph at index 1. Since
  // later words go in first and are pushed down, the paragraphs end up in reading order. With six
  // words, five steps leave "Hello " alone in paragraph 0 and the block with seven paragraphs
  // instead of two.
  for (int last = words - 1; last > 0; --last) {
    auto* step = new ParagraphAction(f.At(0, 0, 1, 0, 0, 0), block->GetParagraph(0).GetInfo());
    // Each step is done as soon as it is made, so the next one is built on the block as it stands
    // then: the move below needs the new paragraph to exist.
    f.Do(*step);
    edit->Add(step);
    auto* move = new MoveWordAction(f.At(0, 0, 0, last, 0, 0), f.At(0, 0, 1, 0, 0, 0), 1);
    f.Do(*move);
    edit->Add(move);
  }
  auto* layout = new UpdateTextBlockAction(false, f.At(0, 0, 0, 0, 0, 0));
  f.Do(*layout);
  // The composite receives steps that have already been done, so the first call on it is Undo, not
  // Do.
  split.Add(layout);
  const float taller = block->GetSize().height;
  EXPECT_GT(taller, height);
  EXPECT_EQ(layout->GetHeightMemo(), height);
  f.Undo(split);
  EXPECT_EQ(block->GetParagraphsCount(), paragraphs);
  // Exact equality is meant: the height comes back from the memo and isn't computed again.
  EXPECT_EQ(block->GetSize().height, height);
  f.Do(split);
  EXPECT_EQ(block->GetSize().height, taller);
}

TEST(UpdateTextBlockAction, WithTheFlagTrueFirstInACompositeItLaysOutOnUndoOnly) {
  BlocksDocument f;
  auto zebra = f.Block(0, 2);
  MultipleAction m;
  // With the flag true the layout is bound to Undo. It is added first because on Undo it has to
  // run after the scale has been taken back.
  m.Add(new UpdateTextBlockAction(true, f.At(0, 2, 0, 0, 0, 0)));
  auto* scale = new TextBlockScaleAction(f.At(0, 2, 0, 0, 0, 0), 0.5f);
  m.Add(scale);
  const float width = zebra->GetSize().width;
  f.Do(m);
  // Halved by the scale, not laid out (the layout would widen it again).
  EXPECT_EQ(zebra->GetSize().width, width * 0.5f);
  f.Undo(m);
  EXPECT_EQ(zebra->GetSize().width, width);
  // The inverse form lays out on Do.
  UpdateTextBlockActionInv inv(true, f.At(0, 2, 0, 0, 0, 0));
  // A width no layout would leave makes it visible whether one ran: the old width returns if it
  // did, and 1 stays if it didn't.
  zebra->SetWidth(1);
  f.Do(inv);
  EXPECT_EQ(zebra->GetSize().width, width);
  zebra->SetWidth(1);
  f.Undo(inv);
  // Still 1, so the inverse form doesn't lay out on Undo.
  EXPECT_EQ(zebra->GetSize().width, 1);
}

// ------------------------------------------------------------------- moves

TEST(MoveActions, CountZeroOnlyExchangesThePositions) {
  BlocksDocument f;
  const PageState before = StateOf(f.Page(0));
  const Iterator from = f.At(0, 0, 1, 0, 0, 0), to = f.At(0, 1, 0, 0, 0, 0);
  MoveParagraphAction a(from, to, 0);
  f.Do(a);
  // Do exchanges the two positions, so afterwards "from" is where the paragraphs now are. Undo can
  // then be the same move run once more. With count 0 that exchange is all that happens.
  EXPECT_EQ(a.GetFrom(), to);
  EXPECT_EQ(a.GetTo(), from);
  EXPECT_EQ(StateOf(f.Page(0)), before);
  f.Undo(a);
  EXPECT_EQ(a.GetFrom(), from);
  EXPECT_EQ(a.GetTo(), to);
}

TEST(MoveActions, TwoParagraphsFromIndexOneToTheStartOfAnotherBlock) {
  BlocksDocument f;
  auto a = f.Block(0, 0), b = f.Block(0, 1);
  // A third paragraph, so that two can move from index 1.
  TextParagraph::ParagraphInfo info;
  // The added paragraph has no text to tell it by, so its left indent of 7 serves as its mark
  // after the moves.
  info.indents.left = 7;
  ParagraphAction add(f.At(0, 0, 2, 0, 0, 0), info);
  f.Do(add);
  ASSERT_EQ(a->GetParagraphsCount(), 3);
  const PageState before = StateOf(f.Page(0));
  MoveParagraphAction move(f.At(0, 0, 1, 0, 0, 0), f.At(0, 1, 0, 0, 0, 0), 2);
  f.Do(move);
  EXPECT_EQ(a->GetParagraphsCount(), 1);
  // One paragraph plus the two moved in. They keep their order: index 1 goes to 0 and index 2 to
  // 1, and "Quokka" is pushed from 0 to 2.
  ASSERT_EQ(b->GetParagraphsCount(), 3);
  EXPECT_EQ(Narrow(b->GetParagraph(0).GetWord(0).GetText()), "Next ");
  EXPECT_EQ(b->GetParagraph(1).GetInfo().indents.left, 7);
  EXPECT_EQ(Narrow(b->GetParagraph(2).GetWord(0).GetText()), "Quokka ");
  f.Undo(move);
  ASSERT_EQ(a->GetParagraphsCount(), 3);
  EXPECT_EQ(Narrow(a->GetParagraph(1).GetWord(0).GetText()), "Next ");
  EXPECT_EQ(a->GetParagraph(2).GetInfo().indents.left, 7);
  EXPECT_EQ(StateOf(f.Page(0)), before);
}

TEST(MoveActions, MovesThatDoNotFitChangeNothing) {
  // Block 0 has two paragraphs and block 1 has one. Two from index 1 would need a third paragraph,
  // and index 2 in block 1 lies beyond its end at 1. Within one block, taking both paragraphs out
  // would leave no index 1 to put them at.
  struct Case {
    const char* name;
    Index from, to;
    int count;
  } cases[] = {
      {"more paragraphs than the block has", {0, 0, 1, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, 2},
      {"to a paragraph index past the end", {0, 0, 1, 0, 0, 0}, {0, 1, 2, 0, 0, 0}, 1},
      {"into a block that is not there", {0, 0, 1, 0, 0, 0}, {0, 9, 0, 0, 0, 0}, 1},
      {"within one block past its end", {0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, 2},
      {"on page -1", {-1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 1},
      {"to a page past the last", {0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlocksDocument f;
    const PageState before = StateOf(f.Page(0));
    MoveParagraphAction a(Iterator(f.Container(), c.from), Iterator(f.Container(), c.to), c.count);
    f.Do(a);
    EXPECT_EQ(StateOf(f.Page(0)), before);
    // A refused move doesn't exchange its positions either, unlike a move of count 0. If it did,
    // the Undo that follows would start from the wrong end.
    EXPECT_EQ(a.GetFrom().GetIndexes().textBlock, c.from.textBlock);
  }
}

TEST(MoveSymbolsAction, SplitOfAPartAndItsUndo) {
  BlocksDocument f;
  const PageState before = StateOf(f.Page(0));
  TextWord& word = f.Block(0, 0)->GetParagraph(0).GetWord(2);  // world
  // Splitting a part: a new empty part after it, its tail moved in.
  MultipleAction split;
  // The tail needs somewhere to go, so the empty part is inserted at index 1 first. It takes part
  // 0 as its template.
  auto* part = new WordPartAction(f.At(0, 0, 0, 2, 1, 0), word.GetWordPart(0));
  split.Add(part);
  part->Do(&f.doc);
  // The count is how many characters stay, not how many leave: with 2, "world" keeps "wo" and
  // "rld" moves to the new part.
  auto* tail = new MoveSymbolsAction(f.At(0, 0, 0, 2, 0, 2), f.At(0, 0, 0, 2, 1, 0), 2);
  split.Add(tail);
  f.Locked(0, [&] { tail->Do(&f.doc); });
  ASSERT_EQ(word.GetWordPartsCount(), 2);
  EXPECT_EQ(Narrow(word.GetWordPart(0).GetPhrase()->Get_Text()), "wo");
  EXPECT_EQ(Narrow(word.GetWordPart(1).GetPhrase()->Get_Text()), "rld");
  // A split changes only how the word is divided into parts; the block's text reads the same.
  EXPECT_EQ(Text(f, 0, 0), kBlock0);
  // The steps were done one by one above, and the composite undoes them together. The tail must
  // return before its part is removed.
  f.Undo(split);
  EXPECT_EQ(word.GetWordPartsCount(), 1);
  EXPECT_EQ(StateOf(f.Page(0)), before);
  // A count equal to the part's length moves nothing.
  MoveSymbolsAction none(f.At(0, 0, 0, 2, 0, 5), f.At(0, 0, 0, 1, 0, 0), 5);
  // With the count as what stays, 5 of the 5 characters of "world" stay, so none is left to move.
  f.Do(none);
  EXPECT_EQ(StateOf(f.Page(0)), before);
  // Within one part nothing moves (and nothing loops).
  MoveSymbolsAction self(f.At(0, 0, 0, 2, 0, 1), f.At(0, 0, 0, 2, 0, 0), 1);
  f.Do(self);
  f.Undo(self);
  EXPECT_EQ(StateOf(f.Page(0)), before);
}

// ---------------------------------------------------------- block geometry

TEST(BlockGeometry, EachTransformDoneUndoneAndDone) {
  struct Case {
    const char* name;
    // Builds the action for block 2 of page 0. Each case names the block by page and block number,
    // not by an iterator.
    std::function<RollableAction*(PageContainer*)> make;
    std::function<void(const TextBlock&)> afterDo;
  } cases[] = {
      {"move", [](PageContainer* c) { return new MoveTextBlockAction(c, 0, 2, Math::Point(100, 200)); },
       [](const TextBlock& b) {
         EXPECT_EQ(b.GetTopLeft().x, 100);
         EXPECT_EQ(b.GetTopLeft().y, 200);
       }},
      {"rotate", [](PageContainer* c) { return new RotateTextBlockAction(c, 0, 2, 90); },
       [](const TextBlock& b) { EXPECT_EQ(b.GetRotateAngle(), 90); }},
      {"change the rotation", [](PageContainer* c) { return new ChangeTextBlockRotate(c, 0, 2, 30); },
       [](const TextBlock& b) { EXPECT_EQ(b.GetRotateAngle(), 30); }},
      {"widen", [](PageContainer* c) { return new ChangeTextBlockWidth(c, 0, 2, 200, true); },
       [](const TextBlock& b) { EXPECT_EQ(b.GetSize().width, 200); }},
      {"height", [](PageContainer* c) { return new ChangeTextBlockHieght(c, 0, 2, 77, true); },
       [](const TextBlock& b) { EXPECT_EQ(b.GetSize().height, 77); }},
      {"reflect",
       [](PageContainer* c) {
         // The matrix mirrors vertically: x stays and y becomes 600 - y, so a point at height 100
         // goes to 500.
         return new TextBlockReflectAction(c, 0, 2, Math::Point(0, 0), Math::Matrix(1, 0, 0, -1, 0, 600));
       },
       [](const TextBlock& b) { EXPECT_TRUE(b.IsReflected()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlocksDocument f;
    const PageState before = StateOf(f.Page(0));
    auto block = f.Block(0, 2);
    // Plain values taken before Do, because the transform changes this same block object.
    const float width = block->GetSize().width, height = block->GetSize().height;
    const bool reflected = block->IsReflected();
    std::unique_ptr<RollableAction> a(c.make(f.Container()));
    // The constructor changes nothing.
    EXPECT_EQ(StateOf(f.Page(0)), before);
    // As the typing commands run them: the transform, then a layout.
    FIFOMultipleAction m;
    // release() hands the action over to the composite. Left with the unique_ptr, it would be
    // deleted while the composite still uses it.
    m.Add(a.release());
    m.Add(new UpdateTextBlockAction(false, f.At(0, 2, 0, 0, 0, 0)));
    f.Do(m);
    c.afterDo(*block);
    // Doing it again has to give exactly this state, not merely a similar one.
    const PageState done = StateOf(f.Page(0));
    f.Undo(m);
    EXPECT_EQ(StateOf(f.Page(0)), before);
    EXPECT_EQ(block->GetSize().width, width);
    EXPECT_EQ(block->GetSize().height, height);
    EXPECT_EQ(block->IsReflected(), reflected);
    f.Do(m);
    EXPECT_EQ(StateOf(f.Page(0)), done);
  }
}

TEST(BlockGeometry, WidthWithoutAdjustingLeavesRightIndentsAndMissingPageDoesNothing) {
  BlocksDocument f;
  auto block = f.Block(0, 0);
  const std::vector<float> indents = block->GetParagraphsRightIndents();
  // The last argument says whether the paragraphs' right indents are adjusted to the new width.
  // With false they must be the same after Do and after Undo.
  ChangeTextBlockWidth a(f.Container(), 0, 0, 300, false);
  f.Do(a);
  EXPECT_EQ(block->GetParagraphsRightIndents(), indents);
  f.Undo(a);
  EXPECT_EQ(block->GetParagraphsRightIndents(), indents);

  const PageState before = StateOf(f.Page(0));
  // The document has two pages, so page 5 doesn't exist. The previous position then stays at zero,
  // and the undo data gives the default point instead of one computed from a block.
  MoveTextBlockAction nowhere(f.Container(), 5, 0, Math::Point(1, 1));
  f.Do(nowhere);
  EXPECT_EQ(nowhere.GetPrevious().x, 0);
  EXPECT_EQ(nowhere.GetPrevious().y, 0);
  f.Undo(nowhere);
  EXPECT_EQ(nowhere.GetUndoData().point.x, RollableAction::m_DefaultPoint.x);
  EXPECT_EQ(StateOf(f.Page(0)), before);
  MoveTextBlockAction move(f.Container(), 0, 2, Math::Point(10, 100));
  f.Do(move);
  // The centre of the block's frame, in page space.
  const RollableData data = move.GetRedoData();
  const auto zebra = f.Block(0, 2);
  // The top left corner is at (10, 100) and y grows upwards in page space, so the centre is half a
  // width to the right and half a height below: 100 - height / 2.
  EXPECT_NEAR(data.point.x, 10 + zebra->GetSize().width / 2, 1e-3);
  EXPECT_NEAR(data.point.y, 100 - zebra->GetSize().height / 2, 1e-3);
}

// ----------------------------------------------------------------- scaling

TEST(Scaling, WordPartParagraphAndBlock) {
  BlocksDocument f;
  const PageState before = StateOf(f.Page(0));
  TextParagraph& paragraph = f.Block(0, 0)->GetParagraph(0);
  TextWordPart& part = paragraph.GetWord(0).GetWordPart(0);
  // Set by hand, so that there are values other than zero to scale: at 1.5 the rise goes from 2 to
  // 3 and the spacing from 4 to 6.
  part.SetRise(2);
  part.SetSpacing(4);
  const Math::Matrix matrix = part.GetPhrase()->GetPhraseMatrix();
  WordPartScaleAction wp(f.At(0, 0, 0, 0, 0, 0), 1.5f);
  f.Do(wp);
  EXPECT_EQ(part.GetRise(), 3);
  EXPECT_EQ(part.GetSpacing(), 6);
  const Math::Matrix scaled = part.GetPhrase()->GetPhraseMatrix();
  EXPECT_FLOAT_EQ(scaled.A(), matrix.A() * 1.5f);
  EXPECT_FLOAT_EQ(scaled.D(), matrix.D() * 1.5f);
  // Only the scale entries change. The horizontal offset stays, so the phrase still starts at the
  // same place.
  EXPECT_EQ(scaled.E(), matrix.E());
  f.Undo(wp);
  EXPECT_EQ(part.GetRise(), 2);
  EXPECT_EQ(part.GetSpacing(), 4);
  EXPECT_EQ(part.GetPhrase()->GetPhraseMatrix().A(), matrix.A());
  // These values were set without an action, so no Undo removes them. They are cleared by hand
  // before the comparison with the original state.
  part.SetRise(0);
  part.SetSpacing(0);
  EXPECT_EQ(StateOf(f.Page(0)), before);

  // On the word's space the space's phrase is scaled.
  auto space = paragraph.GetWord(0).GetSpace().GetPhrase();
  WordPartScaleAction sp(f.At(0, 0, 0, 0, 1, 0), 2);
  f.Do(sp);
  EXPECT_FLOAT_EQ(space->GetPhraseMatrix().A(), 2);
  f.Undo(sp);
  EXPECT_EQ(StateOf(f.Page(0)), before);

  // A proportional spacing is a ratio and holds at any size, so 1.2 stays 1.2. A fixed one is a
  // length and is scaled: 14 * 2 = 28.
  struct Spacing {
    TextParagraph::LineSpacing::SpacingType type;
    float value, scale, expected;
  } spacings[] = {
      {TextParagraph::LineSpacing::Proportional, 1.2f, 2, 1.2f},
      {TextParagraph::LineSpacing::Fixed, 14, 2, 28},
  };
  for (const auto& s : spacings) {
    paragraph.SetSpacing({s.type, s.value});
    // The order is top, left, right, first line, as the checks below show: doubled, 1, 2, 3, 4
    // become 2, 4, 6, 8.
    paragraph.SetIndents({1, 2, 3, 4});
    ParagraphScaleAction ps(f.At(0, 0, 0, 0, 0, 0), s.scale);
    f.Do(ps);
    EXPECT_EQ(paragraph.GetInfo().spacing.value, s.expected);
    EXPECT_EQ(paragraph.GetIndents().top, 2);
    EXPECT_EQ(paragraph.GetIndents().left, 4);
    EXPECT_EQ(paragraph.GetIndents().right, 6);
    EXPECT_EQ(paragraph.GetIndents().firstLine, 8);
    f.Undo(ps);
    EXPECT_EQ(paragraph.GetInfo().spacing.value, s.value);
    EXPECT_EQ(paragraph.GetIndents().firstLine, 4);
  }

  ParagraphIndentsAction indents(f.At(0, 0, 0, 0, 0, 0), {0, 10, 0, 0});
  f.Do(indents);
  EXPECT_EQ(paragraph.GetIndents().left, 10);
  // Do exchanges the action's indents with the paragraph's. The action now holds the left indent
  // of 2 that the loop above left behind, and Undo exchanges them back.
  EXPECT_EQ(indents.GetIndents().left, 2);
  f.Undo(indents);
  EXPECT_EQ(paragraph.GetIndents().left, 2);

  auto block = f.Block(0, 0);
  const float width = block->GetSize().width;
  TextBlockScaleAction bs(f.At(0, 0, 0, 0, 0, 0), 1.5f);
  f.Do(bs);
  EXPECT_EQ(block->GetSize().width, width * 1.5f);
  f.Undo(bs);
  EXPECT_EQ(block->GetSize().width, width);
}

TEST(Scaling, PositionsThatNameNothingChangeNothing) {
  ExpectNothingChanges(kPart, [](BlocksDocument&, const Iterator& at) { return new WordPartScaleAction(at, 2); });
  ExpectNothingChanges(kParagraph, [](BlocksDocument&, const Iterator& at) { return new ParagraphScaleAction(at, 2); });
  ExpectNothingChanges(kBlock, [](BlocksDocument&, const Iterator& at) { return new TextBlockScaleAction(at, 2); });
  ExpectNothingChanges(kParagraph, 
      [](BlocksDocument&, const Iterator& at) { return new ParagraphIndentsAction(at, {1, 1, 1, 1}); });
}

// ------------------------------------------------------------- font change

TEST(ChangeFontAction, AttributesTable) {
  // Each of these sets one attribute at most. Attributes left unset must leave the phrase as it
  // is, and with none set the action changes nothing.
  FontAttributes none;
  FontAttributes size;
  size.size = 20;
  FontAttributes grey;
  grey.SetColorArgb(0xff808080);
  FontAttributes rgb;
  rgb.SetColorArgb(0xff102030);
  FontAttributes family;
  family.family.familyName = L"Courier";
  struct Case {
    const char* name;
    FontAttributes attributes;
    bool changes;
  } cases[] = {
      {"empty attributes", none, false}, {"size only", size, true}, {"grey", grey, true},
      {"rgb", rgb, true},                {"family", family, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlocksDocument f;
    const PageState before = StateOf(f.Page(0));
    auto phrase = f.Block(0, 0)->GetParagraph(0).GetWord(1).GetWordPart(0).GetPhrase();  // brave
    const auto font = phrase->m_TextParams.font.GetFontResource();
    FIFOMultipleAction m;
    // The change is followed by a layout, since a new size or family alters how wide the word is.
    // In this composite the layout comes second on Undo too.
    m.Add(new ChangeFontAction(f.At(0, 0, 0, 1, 0, 0), c.attributes));
    m.Add(new UpdateTextBlockAction(false, f.At(0, 0, 0, 0, 0, 0)));
    f.Do(m);
    const PageState done = StateOf(f.Page(0));
    EXPECT_EQ(done.texts, before.texts);
    // The content must differ exactly when an attribute was set, while the text never does.
    EXPECT_EQ(done.content != before.content, c.changes) << done;
    if (c.attributes.size > 0) {
      EXPECT_NEAR(phrase->Get_Visible_Font_Size(), 20, 1e-4);
    }
    if (c.attributes.HasColor()) {
      auto color = phrase->m_Params.fillColor;
      ASSERT_TRUE(color);
      // Equal red, green and blue give a grey colour with one component: 0x80 is 128, so 128 /
      // 255. Otherwise there are three: 0x10, 0x20 and 0x30 are 16, 32 and 48, each over 255.
      const auto expected = c.attributes.GetColorArgb() == 0xff808080 ? Color::CreateGray(128 / 255.0f)
                                                                         : Color::CreateRgb(16 / 255.0f, 32 / 255.0f, 48 / 255.0f);
      EXPECT_EQ(color->GetComponents(), expected->GetComponents());
    }
    // Only a change of family or style calls for another font resource; size and colour keep the
    // old one. A style of -1 means that none is set.
    if (!c.attributes.family.familyName.empty() || c.attributes.style != -1) {
      EXPECT_NE(phrase->m_TextParams.font.GetFontResource(), font);
    }
    f.Undo(m);
    EXPECT_EQ(StateOf(f.Page(0)), before);
    // Undo must bring back the same resource object, not one that merely looks alike.
    EXPECT_EQ(phrase->m_TextParams.font.GetFontResource(), font);
    f.Do(m);
    EXPECT_EQ(StateOf(f.Page(0)), done);
  }
}

TEST(IncreaseFontSizeAction, SizeSteps) {
  // Steps are small at small sizes (9, 10, 12) and 10 from 72 upwards, so 72 goes to 82 and 100 to
  // 110. Going down, 82 returns to 72 and 72 goes to 70. No result falls below 1: 1.5, 2 and even
  // 0 step down to 1.
  struct Case {
    float from;
    bool up;
    float to;
  } cases[] = {{1.5f, false, 1}, {100, true, 110}, {10, false, 9}, {9, true, 10}, {10, true, 12},
               {12, false, 10},  {70, true, 72},   {72, false, 70}, {72, true, 82}, {82, false, 72},
               {2, false, 1},    {0, true, 1},     {0, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.up ? " up" : " down"));
    EXPECT_EQ(IncreaseFontSizeAction::GetIncreaseFontSize(c.from, c.up), c.to);
  }
  BlocksDocument f;
  const PageState before = StateOf(f.Page(0));
  auto phrase = f.Block(0, 0)->GetParagraph(0).GetWord(0).GetWordPart(0).GetPhrase();
  IncreaseFontSizeAction a(f.At(0, 0, 0, 0, 0, 0), true);
  // Both sizes are known from construction on, before any Do: 12 steps up to 14.
  EXPECT_EQ(a.GetOldSize(), 12);
  EXPECT_EQ(a.GetNewSize(), 14);
  f.Do(a);
  EXPECT_NEAR(phrase->Get_Visible_Font_Size(), 14, 1e-4);
  f.Undo(a);
  EXPECT_EQ(StateOf(f.Page(0)), before);
  // A phrase of size 0 keeps its size.
  phrase->m_TextParams.font.SetSize(0);
  IncreaseFontSizeAction zero(f.At(0, 0, 0, 0, 0, 0), true);
  f.Do(zero);
  // The step for 0 would be 1, but the phrase isn't changed to it and its visible size stays 0.
  EXPECT_EQ(phrase->Get_Visible_Font_Size(), 0);
  ExpectNothingChanges(kPart, [](BlocksDocument&, const Iterator& at) { return new IncreaseFontSizeAction(at, true); });
  FontAttributes big;
  big.size = 30;
  ExpectNothingChanges(kPart, [big](BlocksDocument&, const Iterator& at) { return new ChangeFontAction(at, big); });
}

// ------------------------------------------------- removal, merge, rebuild

TEST(RemoveTextBlocksAction, BlockAcrossTwoTextObjects) {
  BlocksDocument f;
  const PageState before = StateOf(f.Page(0));
  auto block = f.Block(0, 0);
  const auto objects = pageactions::TextObjectsOf(f.Page(0));
  ASSERT_GE(objects.size(), 3u);
  // Copies of the phrase lists. They keep the phrases alive and let the comparison after Undo
  // check both identity and order.
  std::vector<std::vector<std::shared_ptr<CPhrase>>> phrases;
  for (const auto& o : objects) phrases.push_back(o->m_Phrases);
  // Clears the mark first, so that finding it set below proves that Do set it.
  f.Page(0).SetChanged(false);
  RemoveTextBlocksAction a(f.At(0, 0, 0, 0, 0, 0));
  f.Do(a);
  EXPECT_TRUE(f.Page(0).IsChanged());
  // The action keeps the block object itself and hands the same one back on Undo, so pointers to
  // it stay good.
  EXPECT_EQ(a.GetRemovedBlock(), block);
  EXPECT_EQ(f.Page(0).GetTextBlocksCount(), 2);
  // Each of the block's three text objects lost all of its phrases.
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(objects[i]->m_Phrases.empty()) << i;
  EXPECT_EQ(objects[3]->m_Phrases, phrases[3]);
  f.Undo(a);
  EXPECT_EQ(f.Block(0, 0), block);
  for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i]->m_Phrases, phrases[i]) << i;
  EXPECT_EQ(StateOf(f.Page(0)), before);
  // After Undo the action holds nothing more: the block and its phrases belong to the page again.
  EXPECT_TRUE(a.IsEmpty());
  f.Do(a);
  EXPECT_EQ(BlockTexts(f.Page(0)), (std::vector<std::string>{"Quokka jumps high\r\n", "Zebra\r\n"}));
  ExpectNothingChanges(kBlock, [](BlocksDocument&, const Iterator& at) { return new RemoveTextBlocksAction(at); });
}

TEST(MergeTextBlocksAction, OneBlockAndTwoAndEmptyOnes) {
  struct Case {
    const char* name;
    // The first block to merge and how many, counting the first. The page has three blocks, so the
    // range fits when first + count is at most 3; 2 + 2 doesn't and must change nothing.
    int first, count;
    std::vector<std::string> afterDo;
  } cases[] = {
      {"one block", 2, 1, {kBlock0, "Quokka jumps high\r\n", "Zebra\r\n"}},
      // The merged block is the builder's: one paragraph, the blocks' words
      // still apart.
      {"two blocks", 1, 2, {kBlock0, "Quokka jumps high Zebra\r\n"}},
      {"count 0", 0, 0, {kBlock0, "Quokka jumps high\r\n", "Zebra\r\n"}},
      {"past the last block", 2, 2, {kBlock0, "Quokka jumps high\r\n", "Zebra\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlocksDocument f;
    const PageState before = StateOf(f.Page(0));
    auto first = f.Block(0, c.first);
    MergeTextBlocksAction a(f.At(0, c.first, 0, 0, 0, 0), c.count);
    f.Do(a);
    const PageState done = StateOf(f.Page(0));
    EXPECT_EQ(done.texts, c.afterDo);
    // Where the merge takes place, a new block stands in the position, even for a count of one,
    // whose text stays the same. So the identity check applies to that case as well.
    if (c.count >= 1 && c.first + c.count <= 3) {
      EXPECT_NE(f.Block(0, c.first), first);
    }
    f.Undo(a);
    // Undo puts the original block back, not an equal copy of it.
    EXPECT_EQ(f.Block(0, c.first), first);
    EXPECT_EQ(StateOf(f.Page(0)), before);
    f.Do(a);
    EXPECT_EQ(StateOf(f.Page(0)), done);
  }
  // Blocks without phrases merge into the empty block the builder makes.
  BlocksDocument f;
  TextBlockAction e1(f.At(0, 3, 0, 0, 0, 0), Math::Point(10, 10), 5, 0, false);
  TextBlockAction e2(f.At(0, 4, 0, 0, 0, 0), Math::Point(10, 10), 5, 0, false);
  // The two empty blocks are appended at 3 and 4, in this order: position 4 is valid only once
  // block 3 exists.
  f.Do(e1);
  f.Do(e2);
  const PageState before = StateOf(f.Page(0));
  MergeTextBlocksAction empty(f.At(0, 3, 0, 0, 0, 0), 2);
  f.Do(empty);
  // Five blocks become four, and the one made from the two empty blocks has no paragraphs.
  EXPECT_EQ(f.Page(0).GetTextBlocksCount(), 4);
  EXPECT_EQ(f.Block(0, 3)->GetParagraphsCount(), 0);
  f.Undo(empty);
  EXPECT_EQ(f.Page(0).GetTextBlocksCount(), 5);
  EXPECT_EQ(StateOf(f.Page(0)), before);
}

TEST(UpdateTextBlocksAction, RebuildAndBack) {
  BlocksDocument f;
  // A copy of the page's list, so it still holds the old blocks after the rebuild has replaced
  // them.
  const auto blocks = f.Page(0).GetTextBlocks();
  f.Page(0).SetChanged(false);
  UpdateTextBlocksAction a(f.Container(), 0);
  f.Do(a);
  EXPECT_TRUE(f.Page(0).IsChanged());
  EXPECT_EQ(f.Page(0).GetTextBlocksCount(), 3);
  // The blocks are compared by pointer. The count is the same as before, yet the rebuild puts new
  // objects in the list, and Undo brings the old ones back.
  EXPECT_NE(f.Page(0).GetTextBlocks(), blocks);
  f.Undo(a);
  EXPECT_EQ(f.Page(0).GetTextBlocks(), blocks);
  // The mark set by Do stays: a page is never marked unchanged.
  EXPECT_TRUE(f.Page(0).IsChanged());
  UpdateTextBlocksAction nowhere(f.Container(), 7);
  f.Do(nowhere);
  f.Undo(nowhere);
  EXPECT_EQ(f.Page(0).GetTextBlocks(), blocks);
}

// An action edits the page it was made for wherever the page list moves it:
// the page moved to the front still takes the action's Undo and Do.
TEST(TextActionPages, ActionsFollowTheirPageWhenPagesMove) {
  struct Case {
    const char* name;
    std::function<Core::RollableAction*(BlocksDocument&)> make;
  };
  const Case cases[] = {
      {"typing", [](BlocksDocument& f) { return new SymbolAction(f.At(1, 0, 0, 0, 0, 0), L'Q'); }},
      {"block removal", [](BlocksDocument& f) { return new RemoveTextBlocksAction(f.At(1, 0, 0, 0, 0, 0)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlocksDocument f;
    // A pointer to the page itself, since its index changes from 1 to 0 halfway through the test.
    Core::Page* page = &f.Page(1);
    const PageState original = StateOf(*page);
    std::unique_ptr<Core::RollableAction> a(c.make(f));
    // The number is the index of the page to lock, so it must follow the page: 1 here and 0 after
    // the move.
    f.Do(*a, 1);
    const PageState done = StateOf(*page);
    // If Do had changed nothing, the comparisons after the move would pass without proving
    // anything.
    ASSERT_NE(done, original);
    f.doc.MovePage(1, -1);
    // The move keeps the page object and changes only its place in the list. The action depends on
    // that to find its page again.
    ASSERT_EQ(&f.Page(0), page);
    f.Undo(*a, 0);
    EXPECT_EQ(StateOf(*page), original);
    f.Do(*a, 0);
    EXPECT_EQ(StateOf(*page), done);
  }
}

// ------------------------------------------------------------- bad input

TEST(TextActionsBadInput, CharacterTheFontCannotShow) {
  BlocksDocument f;
  const PageState before = StateOf(f.Page(0));
  // Helvetica's standard encoding has no code for it: the byte 0 stands in.
  SymbolAction a(f.At(0, 0, 0, 0, 0, 1), L'\u4e2d');
  // A character without a code in the font still gives a symbol, and its code isn't empty, so Do
  // and the layout have something to work on.
  ASSERT_TRUE(a.GetHeldSymbol());
  EXPECT_FALSE(a.GetHeldSymbol()->m_Code.empty());
  UpdateTextBlockAction layout(false, f.At(0, 0, 0, 0, 0, 0));
  f.Do(a);
  f.Do(layout);
  EXPECT_EQ(f.Block(0, 0)->GetParagraph(0).GetWord(0).GetWordPart(0).GetSymbolsCount(), 6);
  // The edit is undone before the layout, in the same order as they were done, so the layout again
  // comes after the change of text.
  f.Undo(a);
  f.Undo(layout);
  EXPECT_EQ(StateOf(f.Page(0)), before);
}

TEST(TextActionsBadInput, BlockWithAnEmptyParagraph) {
  BlocksDocument f;
  // Inserted at index 1, so the empty paragraph lies between the two that have words.
  ParagraphAction empty(f.At(0, 0, 1, 0, 0, 0), TextParagraph::ParagraphInfo{});
  f.Do(empty);
  const PageState before = StateOf(f.Page(0));
  // The cases run on one shared document. The actions are made by a function so that each is built
  // only when its turn comes, on the page as the earlier cases left it.
  struct Case {
    const char* name;
    std::function<RollableAction*()> make;
  } cases[] = {
      {"layout", [&] { return new UpdateTextBlockAction(false, f.At(0, 0, 0, 0, 0, 0)); }},
      {"widen", [&] { return new ChangeTextBlockWidth(f.Container(), 0, 0, 300, true); }},
      {"scale the empty paragraph", [&] { return new ParagraphScaleAction(f.At(0, 0, 1, 0, 0, 0), 2); }},
      {"a word into it", [&] { return new WordAction(f.At(0, 0, 1, 0, 0, 0), f.Block(0, 0)->GetParagraph(0).GetWord(0).GetSpace()); }},
      {"merge it with the next block", [&] { return new MergeTextBlocksAction(f.At(0, 0, 0, 0, 0, 0), 2); }},
      {"remove it", [&] { return new RemoveTextBlocksAction(f.At(0, 0, 0, 0, 0, 0)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RollableAction> a(c.make());
    f.Do(*a);
    const PageState done = StateOf(f.Page(0));
    f.Undo(*a);
    f.Do(*a);
    EXPECT_EQ(StateOf(f.Page(0)), done);
    // The page has to be undone again before the next case, which expects the empty paragraph
    // still in place at index 1.
    f.Undo(*a);
    // The layouts leave the laid-out block as it was.
    EXPECT_EQ(StateOf(f.Page(0)).texts, before.texts);
  }
}
