// Undoable edits of the text model one structural level at a time: a
// character, a word part, a word, a paragraph or a text block inserted or
// removed at a position, the page content's phrases kept in step; the new
// parameters of a word's space; and the re-layout of a block.
//
// The actions hold a position (a copy of a character iterator) and the page
// it names, taken when the action is made, and find what the position names
// on that page anew at every Do and Undo. They take no lock, nor consult the
// document: the caller holds the page's sequence write lock around Do and
// Undo, on a loaded page.
// A position that names no object of the action's level, like a page number
// that names no page, changes nothing. The page is the position's own page
// index: at the end position the iterator's GetPage answers the last page,
// whose text that position does not name.
#pragma once

#include <memory>

#include "content/GraphicsParams.h"
#include "document/CharIterator.h"
#include "fonts/resources/TextFont.h"
#include "structure/edits/RollableAction.h"
#include "text/TextParagraph.h"

namespace Core {

class CPhrase;
class CSymbol;
class Page;
class TextObject;

// Forward: inserts the character built at construction (encoded for the font
// of the word part at the position); backward: removes the character at the
// position. The same symbol object travels between the text and the action.
class SymbolAction : public RollableAction {
 public:
  SymbolAction(const PageContainer::CharIterator& at, wchar_t character);
  explicit SymbolAction(const PageContainer::CharIterator& at);
  ~SymbolAction() override;

  void Do(Document* document) override;
  void Undo(Document* document) override;
  void InsertSymbol();
  void RemoveSymbol();

  // The character while it is out of the text; null while it is in it.
  const CSymbol* GetHeldSymbol() const { return m_Symbol; }

 private:
  void Run(bool insert);

  // A typed character's width is kept with the font while it is in the
  // text, so that a save after its undo writes no width for it.
  void KeepWidth(bool kept);

  PageContainer::CharIterator m_Position;
  CSymbol* m_Symbol = nullptr;
  std::shared_ptr<Page> m_Page;
  Page* m_Current = nullptr;
  std::shared_ptr<FontResource> m_Font;
  std::string m_Code;
  bool m_WidthKept = false;
};

// What a word part or a word space was made of: where its phrase lies and
// the phrase's parameters. Empty (null, -1, -1000) while the object is in
// the text.
struct PhraseCapture {
  static constexpr float kNone = -1000.0f;

  void Clear();
  bool IsEmpty() const { return !textObject || !textParams || !graphicsParams; }
  // Copies the phrase's parameters; text object and index from its parent.
  void Take(const std::shared_ptr<CPhrase>& phrase, float rise, float spacing);
  // Holds the text object as the page's content holds it (nothing when it is
  // not there): a page read again could otherwise put a new text object at
  // the freed one's address, and the content check would take it for this.
  void Keep(Page* page);

  TextObject* textObject = nullptr;
  int phraseIndex = -1;
  std::unique_ptr<TextParams> textParams;
  std::unique_ptr<GraphicsParams> graphicsParams;
  float rise = kNone;
  float spacing = kNone;
  // Whether the part or space rides on its line (TextWordPart::SetRides).
  bool rides = false;
  std::shared_ptr<TextObject> kept;
};

// Forward: inserts an empty word part on a new phrase of the captured
// parameters; backward: removes the (emptied) part at the position together
// with its phrase.
class WordPartAction : public RollableAction {
 public:
  WordPartAction(const PageContainer::CharIterator& at, TextObject* textObject, int phraseIndex,
                 const TextParams& text, const GraphicsParams& graphics, float rise, bool rides = false);
  // Shaped like the space (or the part), its phrase one place after theirs.
  WordPartAction(const PageContainer::CharIterator& at, TextSpace& space);
  WordPartAction(const PageContainer::CharIterator& at, TextWordPart& part);
  explicit WordPartAction(const PageContainer::CharIterator& at);
  ~WordPartAction() override;

  void Do(Document* document) override;
  void Undo(Document* document) override;
  void InsertWordPart();
  void RemoveWordPart();

  const PhraseCapture& GetCapture() const { return m_Capture; }

 private:
  void Run(bool insert);

  PageContainer::CharIterator m_Position;
  PhraseCapture m_Capture;
  std::shared_ptr<Page> m_Page;
  Page* m_Current = nullptr;
};

// Forward: inserts a word that has only its space, a new phrase holding one
// space character; backward: removes the (emptied) word at the position and
// its space's phrase. A virtual space keeps its phrases and comes back
// virtual.
class WordAction : public RollableAction {
 public:
  WordAction(const PageContainer::CharIterator& at, TextObject* textObject, int phraseIndex, const TextParams& text,
             const GraphicsParams& graphics, float rise, bool rides = false);
  // Where the new word's phrase goes beside the phrase of the space it is
  // shaped like: before it for a word read ahead of the space's word, after
  // it for the word that follows, so that the content keeps reading order.
  enum class Place { kBefore, kAfter };
  // Shaped like the space (or the part), its phrase at their phrase's index
  // (for the space, or just after it).
  WordAction(const PageContainer::CharIterator& at, TextSpace& space, Place place = Place::kBefore);
  WordAction(const PageContainer::CharIterator& at, TextWordPart& part);
  explicit WordAction(const PageContainer::CharIterator& at);
  ~WordAction() override;

  void Do(Document* document) override;
  void Undo(Document* document) override;
  void InsertWord();
  void RemoveWord();

  const PhraseCapture& GetCapture() const { return m_Capture; }
  const std::shared_ptr<CPhrase>& GetVirtualPhrase() const { return m_VirtualPhrase; }

 private:
  void Run(bool insert);

  PageContainer::CharIterator m_Position;
  PhraseCapture m_Capture;
  std::shared_ptr<CPhrase> m_VirtualPhrase;
  std::shared_ptr<CPhrase> m_OriginalPhrase;
  std::shared_ptr<Page> m_Page;
  Page* m_Current = nullptr;
};

// Forward: inserts an empty paragraph of the given layout; backward: removes
// the paragraph at the position, keeping its layout.
class ParagraphAction : public RollableAction {
 public:
  ParagraphAction(const PageContainer::CharIterator& at, const TextParagraph::ParagraphInfo& info);
  explicit ParagraphAction(const PageContainer::CharIterator& at);

  void Do(Document* document) override;
  void Undo(Document* document) override;
  void InsertParagraph();
  void RemoveParagraph();

  const TextParagraph::ParagraphInfo& GetInfo() const { return m_Info; }

 private:
  void Run(bool insert);

  PageContainer::CharIterator m_Position;
  TextParagraph::ParagraphInfo m_Info;
  std::shared_ptr<Page> m_Page;
  Page* m_Current = nullptr;
};

// Forward: inserts an empty block of the given geometry; backward: removes
// the block at the position, keeping its geometry (its height comes back
// with the next layout).
class TextBlockAction : public RollableAction {
 public:
  TextBlockAction(const PageContainer::CharIterator& at, const Math::Point& topLeft, float width, float angle,
                  bool reflected);
  explicit TextBlockAction(const PageContainer::CharIterator& at);

  void Do(Document* document) override;
  void Undo(Document* document) override;
  void InsertTextBlock();
  void RemoveTextBlock();

  const Math::Point& GetTopLeft() const { return m_TopLeft; }
  float GetWidth() const { return m_Width; }
  float GetAngle() const { return m_Angle; }
  bool IsReflected() const { return m_Reflected; }

 private:
  void Run(bool insert);

  PageContainer::CharIterator m_Position;
  Math::Point m_TopLeft;
  float m_Width = 0;
  float m_Angle = 0;
  bool m_Reflected = false;
  std::shared_ptr<Page> m_Page;
  Page* m_Current = nullptr;
};

// Gives the space after the word at the position new text and graphics
// parameters and a new rise (riding or not); Undo puts back the former ones.
class ChangeSpaceAction : public RollableAction {
 public:
  ChangeSpaceAction(const PageContainer::CharIterator& at, const TextParams& text, const GraphicsParams& graphics,
                    float rise, bool rides = false);
  ChangeSpaceAction(const PageContainer::CharIterator& at, TextSpace& space);
  ChangeSpaceAction(const PageContainer::CharIterator& at, TextWordPart& part);
  ~ChangeSpaceAction() override;

  void Do(Document* document) override;
  void Undo(Document* document) override;

  bool HasSaved() const { return m_SavedText != nullptr; }

 private:
  PageContainer::CharIterator m_Position;
  TextParams m_NewText;
  GraphicsParams m_NewGraphics;
  float m_NewRise;
  bool m_NewRides = false;
  std::unique_ptr<TextParams> m_SavedText;
  std::unique_ptr<GraphicsParams> m_SavedGraphics;
  float m_SavedRise = 0;
  bool m_SavedRides = false;
  std::shared_ptr<Page> m_Page;
};

// Re-lays out the block at the position: with the flag false on Do and
// Undo, with it true on Undo only. A layout that widened the block leaves
// the width before it in the memo, and the next layout starts from that
// width, so that undoing the edit that widened it narrows it again.
class UpdateTextBlockAction : public RollableAction {
 public:
  UpdateTextBlockAction(bool forward, const PageContainer::CharIterator& at);

  void Do(Document* document) override;
  void Undo(Document* document) override;
  RollableData GetUndoData() override { return {m_PageNo, m_Center}; }
  RollableData GetRedoData() override { return {m_PageNo, m_Center}; }
  void Update();

  float GetWidthMemo() const { return m_WidthMemo; }
  float GetHeightMemo() const { return m_HeightMemo; }
  const Math::Point& GetCenter() const { return m_Center; }

 protected:
  PageContainer::CharIterator m_Position;
  Math::Point m_Center;
  // The block's size before the last layout where that layout changed it
  // (else -1), given back before the next one: a layout only ever grows a
  // block, so undoing lines that made it taller or wider would leave it so.
  float m_WidthMemo = -1.0f;
  float m_HeightMemo = -1.0f;
  std::shared_ptr<Page> m_Page;
};

// The same layout with the flag read the other way on Do and Undo: with it
// true, on Do only.
class UpdateTextBlockActionInv : public UpdateTextBlockAction {
 public:
  UpdateTextBlockActionInv(bool forward, const PageContainer::CharIterator& at) : UpdateTextBlockAction(forward, at) {}

  void Do(Document* document) override;
  void Undo(Document* document) override;
};

}  // namespace Core
