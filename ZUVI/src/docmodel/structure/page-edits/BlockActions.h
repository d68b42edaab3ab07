// Undoable changes of how text is drawn and of which text blocks a page
// has: the font, size and colour of the phrase under a position, a size
// step, the removal of a block with its phrases, the merge of consecutive
// blocks into one, and the rebuild of a page's blocks from its content.
//
// Like the other text actions they take no lock of their own (the caller
// holds the page's sequence write lock around Do and Undo) and hold the page
// they edit from their construction on.
#pragma once

#include <memory>
#include <vector>

#include "document/CharIterator.h"
#include "fonts/resources/TextFont.h"
#include "structure/edits/MultipleAction.h"
#include "structure/edits/RollableAction.h"

namespace Core {

class Color;
class CPhrase;
class CSymbol;
class Page;
class TextBlock;

// Exchanges the phrase's font (with its characters encoded again for it),
// fill colour and visible size with the prepared ones; each call undoes the
// one before. Unset attributes prepare nothing.
class ChangeFontAction : public RollableAction {
 public:
  ChangeFontAction(const PageContainer::CharIterator& at, const FontAttributes& attributes);
  ~ChangeFontAction() override;

  void Do(Document* document) override;
  void Undo(Document* document) override;
  RollableData GetUndoData() override { return {m_PageNo, m_DefaultPoint}; }
  RollableData GetRedoData() override { return {m_PageNo, m_DefaultPoint}; }
  void ChangeFont();

  bool HasFont() const { return m_Font != nullptr; }
  const std::shared_ptr<Color>& GetPreparedColor() const { return m_Color; }
  float GetPreparedSize() const { return m_Size; }

 private:
  PageContainer::CharIterator m_Position;
  std::unique_ptr<CCore_Font> m_Font;
  std::unique_ptr<std::vector<CSymbol*>> m_Symbols;
  std::shared_ptr<Color> m_Color;
  float m_Size = -1;
  std::shared_ptr<Page> m_Page;
};

// One size step up or down of the phrase under the position.
class IncreaseFontSizeAction : public RollableAction {
 public:
  IncreaseFontSizeAction(const PageContainer::CharIterator& at, bool increase);

  void Do(Document* document) override;
  void Undo(Document* document) override;

  std::shared_ptr<CPhrase> GetPhrase();
  // The next size from a visible size: steps of 1 below 10, 2 up to 72, 10
  // above, the boundaries chosen so that every step can be taken back; never
  // below 1.
  static float GetIncreaseFontSize(float size, bool increase);
  void ChangeSize(float size);

  float GetNewSize() const { return m_NewSize; }
  float GetOldSize() const { return m_OldSize; }

 private:
  PageContainer::CharIterator m_Position;
  float m_NewSize = 0;
  float m_OldSize = 0;
  std::shared_ptr<Page> m_Page;
};

// Removes the block at the position and each of its phrases from its text
// object; Undo puts the same block and phrases back. The page is marked
// changed both ways, so that a save writes what the page now shows.
class RemoveTextBlocksAction : public MultipleAction {
 public:
  explicit RemoveTextBlocksAction(const PageContainer::CharIterator& at);
  ~RemoveTextBlocksAction() override;

  void Do(Document* document) override;
  void Undo(Document* document) override;

  void RemovePhrases(Document* document);
  void RemoveText();
  void InsertText();
  void InsertPhrases(Document* document);

  const std::shared_ptr<TextBlock>& GetRemovedBlock() const { return m_Block; }

 private:
  PageContainer::CharIterator m_Position;
  std::shared_ptr<TextBlock> m_Block;
  std::shared_ptr<Page> m_Page;
  Page* m_Current = nullptr;
};

// Replaces count consecutive blocks from the position by one block built
// from copies of their phrases (the copies standing where the phrases stood
// in their text objects), laid out at the first copy's angle; Undo puts the
// old blocks and phrases back and takes the copies away.
class MergeTextBlocksAction : public RollableAction {
 public:
  MergeTextBlocksAction(const PageContainer::CharIterator& at, int count);
  ~MergeTextBlocksAction() override;

  void Do(Document* document) override;
  void Undo(Document* document) override;

  static void ClonePhrases(std::vector<std::shared_ptr<CPhrase>>& phrases);
  static void DeletePhrases(std::vector<std::shared_ptr<CPhrase>>& phrases);

 private:
  PageContainer::CharIterator m_Position;
  int m_Count;
  std::unique_ptr<MultipleAction> m_Removals;
  std::shared_ptr<Page> m_Page;
};

// Rebuilds the page's blocks from its content; Undo puts the former block
// list back.
class UpdateTextBlocksAction : public RollableAction {
 public:
  // The page of the container at the index, held from here on.
  UpdateTextBlocksAction(PageContainer* container, int page);

  void Do(Document* document) override;
  void Undo(Document* document) override;

 private:
  std::vector<std::shared_ptr<TextBlock>> m_Blocks;
  bool m_Changed = false;
  bool m_Saved = false;
  std::shared_ptr<Page> m_Page;
};

}  // namespace Core
