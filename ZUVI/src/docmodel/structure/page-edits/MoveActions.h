// Undoable moves of text between containers of the text model (paragraphs,
// words, word parts, characters) and changes of a block's geometry, of the
// scale of a word part, a paragraph or a block, and of paragraph indents.
//
// Like the structural text actions they take no lock (the caller holds the
// page's sequence write lock around Do and Undo) and find what their
// positions name anew at every call; a position that names no object of the
// action's level, or a page that is not there, changes nothing.
#pragma once

#include <memory>
#include <vector>

#include "document/CharIterator.h"
#include "structure/edits/RollableAction.h"
#include "structure/page-edits/TextActionSupport.h"
#include "text/TextParagraph.h"

namespace Core {

class Page;

// Moves count paragraphs (words, word parts) from the container under from
// to the one under to, then exchanges the two positions, so that the next
// call moves them back. A call whose positions cannot take the move changes
// nothing and keeps the positions.
class MoveContainerAction : public RollableAction {
 public:
  enum class Level { Paragraph, Word, WordPart };

  void Do(Document*) override { Move(); }
  void Undo(Document*) override { Move(); }

  const PageContainer::CharIterator& GetFrom() const { return m_From; }
  const PageContainer::CharIterator& GetTo() const { return m_To; }

 protected:
  MoveContainerAction(Level level, const PageContainer::CharIterator& from, const PageContainer::CharIterator& to,
                      int count)
      : RollableAction(true, from.GetIndexes().page),
        m_Level(level),
        m_From(from),
        m_To(to),
        m_Count(count),
        m_FromPage(textactions::TakePage(from)),
        m_ToPage(textactions::TakePage(to)) {}

 private:
  void Move();

  Level m_Level;
  PageContainer::CharIterator m_From;
  PageContainer::CharIterator m_To;
  int m_Count;
  std::shared_ptr<Page> m_FromPage;
  std::shared_ptr<Page> m_ToPage;
};

class MoveParagraphAction : public MoveContainerAction {
 public:
  MoveParagraphAction(const PageContainer::CharIterator& from, const PageContainer::CharIterator& to, int count)
      : MoveContainerAction(Level::Paragraph, from, to, count) {}
};

class MoveWordAction : public MoveContainerAction {
 public:
  MoveWordAction(const PageContainer::CharIterator& from, const PageContainer::CharIterator& to, int count)
      : MoveContainerAction(Level::Word, from, to, count) {}
};

class MoveWordPartAction : public MoveContainerAction {
 public:
  MoveWordPartAction(const PageContainer::CharIterator& from, const PageContainer::CharIterator& to, int count)
      : MoveContainerAction(Level::WordPart, from, to, count) {}
};

// Do moves the characters of the part under from beyond the first count to
// the end of the part under to; Undo moves every character of that part
// back (the exact reverse when it was empty before, as after a split).
class MoveSymbolsAction : public RollableAction {
 public:
  MoveSymbolsAction(const PageContainer::CharIterator& from, const PageContainer::CharIterator& to, int count)
      : RollableAction(true, from.GetIndexes().page),
        m_From(from),
        m_To(to),
        m_Count(count),
        m_FromPage(textactions::TakePage(from)),
        m_ToPage(textactions::TakePage(to)) {}

  void Do(Document* document) override;
  void Undo(Document* document) override;

 private:
  PageContainer::CharIterator m_From;
  PageContainer::CharIterator m_To;
  int m_Count;
  std::shared_ptr<Page> m_FromPage;
  std::shared_ptr<Page> m_ToPage;
};

// The phrase matrices of a block, in the order of its phrases.
struct PhraseMatrices {
  struct Saved {
    Math::Matrix phrase;
    Math::Matrix text;
  };
  void Take(const TextBlock& block);
  // Puts the matrices back when the block still has as many phrases.
  void Restore(const TextBlock& block) const;
  std::vector<Saved> saved;
};

// The block of a page container at an index, for the geometry actions.
class TextBlockGeometryAction : public RollableAction {
 protected:
  TextBlockGeometryAction(PageContainer* container, int page, int block)
      : RollableAction(true, page),
        m_Container(container),
        m_Block(block),
        m_Page(textactions::TakePage(container, page)) {}
  // The block, its page held; null when either is not there.
  std::shared_ptr<TextBlock> GetBlock(Page** page = nullptr);
  // The block's frame centre in page space; the default point without one.
  RollableData CentreData();

  PageContainer* m_Container;
  int m_Block;
  std::shared_ptr<Page> m_Page;
};

// Moves the block's top-left to a point and back.
class MoveTextBlockAction : public TextBlockGeometryAction {
 public:
  MoveTextBlockAction(PageContainer* container, int page, int block, const Math::Point& position)
      : TextBlockGeometryAction(container, page, block), m_Target(position), m_Previous(0, 0) {}

  void Do(Document* document) override;
  void Undo(Document* document) override;
  RollableData GetUndoData() override { return CentreData(); }
  RollableData GetRedoData() override { return CentreData(); }

  const Math::Point& GetPrevious() const { return m_Previous; }

 private:
  Math::Point m_Target;
  Math::Point m_Previous;
};

// Rotate turns the block and every phrase of it; ChangeTextBlockRotate sets
// the angle of the word parts' and spaces' phrases, then the block's. Undo
// turns the block back and puts back the phrase matrices Do met: turning a
// phrase back by the angle would not land on the same numbers, and each undo
// and redo would move the text a little further.
class RotateTextBlockAction : public TextBlockGeometryAction {
 public:
  RotateTextBlockAction(PageContainer* container, int page, int block, float angle)
      : TextBlockGeometryAction(container, page, block), m_Angle(angle) {}

  void Do(Document* document) override;
  void Undo(Document* document) override;
  RollableData GetUndoData() override { return CentreData(); }
  RollableData GetRedoData() override { return CentreData(); }

 private:
  float m_Angle;
  float m_Previous = 0;
  PhraseMatrices m_Matrices;
};

class ChangeTextBlockRotate : public TextBlockGeometryAction {
 public:
  ChangeTextBlockRotate(PageContainer* container, int page, int block, float angle)
      : TextBlockGeometryAction(container, page, block), m_Angle(angle) {}

  void Do(Document* document) override;
  void Undo(Document* document) override;

 private:
  float m_Angle;
  float m_Previous = 0;
  PhraseMatrices m_Matrices;
};

// Sets the block's width (and, with adjustIndents, the paragraphs' right
// indents worked out for it at construction) and re-lays it out; Undo sets
// the width and indents before Do and re-lays it out again.
class ChangeTextBlockWidth : public TextBlockGeometryAction {
 public:
  ChangeTextBlockWidth(PageContainer* container, int page, int block, float width, bool adjustIndents);

  void Do(Document* document) override;
  void Undo(Document* document) override;

 private:
  void Apply(float width, const std::vector<float>& indents);

  float m_Width;
  float m_Previous = 0;
  bool m_AdjustIndents;
  std::vector<float> m_PreviousIndents;
  std::vector<float> m_NewIndents;
};

// Sets the block's height and back, without a layout. The right indents are
// left alone: they follow a width, not a height.
class ChangeTextBlockHieght : public TextBlockGeometryAction {
 public:
  ChangeTextBlockHieght(PageContainer* container, int page, int block, float height, bool adjustIndents)
      : TextBlockGeometryAction(container, page, block), m_Height(height), m_AdjustIndents(adjustIndents) {}

  void Do(Document* document) override;
  void Undo(Document* document) override;

  // Kept as given; a height changes no right indent.
  bool IsAdjustIndents() const { return m_AdjustIndents; }

 private:
  float m_Height;
  float m_Previous = 0;
  bool m_AdjustIndents;
};

// Do keeps the phrase matrices of the block and multiplies each by the
// reflection matrix (applied after), and inverts the block's mirror mark;
// Undo puts the kept matrices and the mark back. The constructor changes
// nothing.
class TextBlockReflectAction : public TextBlockGeometryAction {
 public:
  TextBlockReflectAction(PageContainer* container, int page, int block, const Math::Point& point,
                         const Math::Matrix& reflection)
      : TextBlockGeometryAction(container, page, block), m_Point(point), m_Reflection(reflection) {}

  void Do(Document* document) override;
  void Undo(Document* document) override;

 private:
  Math::Point m_Point;
  Math::Matrix m_Identity;
  Math::Matrix m_Reflection;
  PhraseMatrices m_Saved;
  bool m_Done = false;
};

// Scales the phrase under the position (uniformly, applied before), with
// its part's or space's rise and spacing; Undo restores the saved values.
class WordPartScaleAction : public RollableAction {
 public:
  WordPartScaleAction(const PageContainer::CharIterator& at, float scale)
      : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Scale(scale),
        m_Page(textactions::TakePage(at)) {}

  void Do(Document* document) override;
  void Undo(Document* document) override;

 private:
  PageContainer::CharIterator m_Position;
  float m_Scale;
  Math::Matrix m_Matrix;
  Math::Matrix m_TextMatrix;
  float m_Rise = 0;
  float m_Spacing = 0;
  bool m_Saved = false;
  std::shared_ptr<Page> m_Page;
};

// Scales the paragraph's indents, and its line spacing when that is a fixed
// distance.
class ParagraphScaleAction : public RollableAction {
 public:
  ParagraphScaleAction(const PageContainer::CharIterator& at, float scale)
      : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Scale(scale),
        m_Page(textactions::TakePage(at)) {}

  void Do(Document* document) override;
  void Undo(Document* document) override;

 private:
  PageContainer::CharIterator m_Position;
  float m_Scale;
  TextParagraph::Indents m_Indents;
  TextParagraph::LineSpacing m_Spacing;
  bool m_Saved = false;
  std::shared_ptr<Page> m_Page;
};

// Scales the block's width (no layout).
class TextBlockScaleAction : public RollableAction {
 public:
  TextBlockScaleAction(const PageContainer::CharIterator& at, float scale)
      : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Scale(scale),
        m_Page(textactions::TakePage(at)) {}

  void Do(Document* document) override;
  void Undo(Document* document) override;

 private:
  PageContainer::CharIterator m_Position;
  float m_Scale;
  float m_Width = 0;
  bool m_Saved = false;
  std::shared_ptr<Page> m_Page;
};

// Exchanges the paragraph's indents with the held ones on every call.
class ParagraphIndentsAction : public RollableAction {
 public:
  ParagraphIndentsAction(const PageContainer::CharIterator& at, const TextParagraph::Indents& indents)
      : RollableAction(true, at.GetIndexes().page), m_Position(at), m_Indents(indents),
        m_Page(textactions::TakePage(at)) {}

  void Do(Document*) override { Exchange(); }
  void Undo(Document*) override { Exchange(); }

  const TextParagraph::Indents& GetIndents() const { return m_Indents; }

 private:
  void Exchange();

  PageContainer::CharIterator m_Position;
  TextParagraph::Indents m_Indents;
  std::shared_ptr<Page> m_Page;
};

}  // namespace Core
