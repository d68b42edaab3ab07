// The text caret of in-place editing: the insertion point and the selection,
// the moves through the document's text, the font the caret stands in (told
// to the document's font host) and the edits, each an undoable command of
// the document. Shared through std::shared_ptr by the text-edit tool and
// selection; used on the main thread only.
#pragma once

#include <boost/signals2.hpp>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TextBlockTransformer.h"
#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "bl/FontHost.h"
#include "service-common/so_event.h"

namespace BL {

// The edit operations the caret offers, as the user commands test them.
inline constexpr unsigned kCaretOpCopy = 1;
inline constexpr unsigned kCaretOpPaste = 2;
inline constexpr unsigned kCaretOpCut = 4;
inline constexpr unsigned kCaretOpsWithoutSelection = kCaretOpPaste;
inline constexpr unsigned kCaretOpsWithSelection = kCaretOpCopy | kCaretOpPaste | kCaretOpCut;

// Typed, but a character had to take a fallback font.
inline constexpr int kFontFallbackNotice = 0x2000D;
// Refused: no installed font can show a typed character.
inline constexpr int kNoFontNotice = 0x2000E;

class Caret {
 public:
  // A font in the document's font list.
  struct FontID {
    uint32_t family;
    PDFontFormat format;
    bool operator<(const FontID& o) const { return std::pair(family, format) < std::pair(o.family, o.format); }
  };

  // The font host may be null: such a caret only shows a position.
  Caret(SODetails::BasicServiceObjectPtr<BLDocument> document, SODetails::BasicServiceObjectPtr<BLFontHost> fontHost);
  Caret(const Caret&) = delete;
  Caret& operator=(const Caret&) = delete;

  ZUVI::CharIterator GetPosition() const { return position_; }
  ZUVI::CharIterator GetSelectionStart() const { return selectionStart_; }
  void SetSelectionStart(const ZUVI::CharIterator& start) { selectionStart_ = start; }
  bool HasSelection() const;
  bool IsSelecting() const { return selecting_; }
  void StartSelecting() { selecting_ = true; }
  void EndSelecting() { selecting_ = false; }

  // The position only, with its signals.
  void SetPosition(const ZUVI::CharIterator& position);
  // A full move: the selection collapses unless selecting, and the font
  // host learns the font at the new place.
  void MoveTo(const ZUVI::CharIterator& position);
  // A move that leaves the font host alone.
  void _MoveTo(const ZUVI::CharIterator& position);

  void MoveLeft();
  void MoveRight();
  void MoveUp();
  void MoveDown();
  void MoveToWordBegin();
  void MoveToPrevWord();
  void MoveToNextWord();
  void MoveToWordEnd();
  void MoveToLineBegin();
  void MoveToLineEnd();
  void MoveToBlockBegin();
  void MoveToBlockEnd();
  void MoveToPageBegin();
  void MoveToPageEnd();
  void MoveToDocBegin();
  void MoveToDocEnd();

  void SelectRange(const ZUVI::CharIterator& start, const ZUVI::CharIterator& position);
  // The word of the character, without the character that ends it.
  void SelectWholeWordAt(const ZUVI::CharIterator& at);

  // Tells the font host the font of the character at the caret.
  void UpdateFontAttributes();
  void OnSelectedFontChanged(const BLFontContext* font, unsigned mask);
  void RefreshKnownFonts();
  bool IsKnownFont(uint32_t family, PDFontFormat format) const;
  static int _EnumDocumentFontsCallback(const PDFontInfo* font, void* caret);

  // Holds every page from the selection's first to its last.
  void PreventPagesUnload();
  void UpdateAvailableOperations();
  unsigned AvailableOperations() const { return availableOperations_; }
  // Tells the operations again: the caret knows them from its making, before
  // a view listens through the selection it is installed in.
  void AnnounceOperations() { OnOperationsChanged(availableOperations_); }

  // Editing. Each change is one command of the document; a failing command
  // throws and leaves the text as it was.
  void Type(wchar_t character);
  void Insert(const std::wstring& text) { _ReplaceSelection(text); }
  void _ReplaceSelection(const std::wstring& text);
  // backward: the character before the caret, else the one after it.
  void Delete(bool backward);
  std::wstring GetSelectedText() const;
  void CopyToClipboard();
  void PasteFromClipboard();
  void SetFont(uint32_t family, PDFontFormat format);
  void SetFontStyle(PDFontStyle style);
  void SetFontSize(float size);
  void SetTextColor(uint32_t color);
  bool CanMergeTextBlocks() const;
  void MergeTextBlocks();

  const SODetails::BasicServiceObjectPtr<BLDocument>& Document() const { return document_; }
  const SODetails::BasicServiceObjectPtr<BLFontHost>& FontHost() const { return fontHost_; }
  const std::vector<ZUVI::Page>& HeldPages() const { return heldPages_; }

  // The transformer of the block under the caret; empty before the first
  // positioning.
  std::shared_ptr<TextBlockTransformer> GetTextBlockTransformer() const { return transformer_; }
  // Collects the view's snap targets for the transformer, once per block.
  void UpdateTextBlockTransformerSnapData(const SODetails::BasicServiceObjectPtr<BLDocumentView>& view);

  // Turns the moves of one scope into extensions of the selection.
  class AutoSelect {
   public:
    AutoSelect(std::shared_ptr<Caret> caret, int flag);
    ~AutoSelect();
    AutoSelect(const AutoSelect&) = delete;
    AutoSelect& operator=(const AutoSelect&) = delete;

   private:
    std::shared_ptr<Caret> caret_;
    int flag_;
  };

  boost::signals2::signal<void()> OnPropsChanged;
  boost::signals2::signal<void(unsigned)> OnOperationsChanged;
  boost::signals2::signal<void(const ZUVI::CharIterator&)> OnPositionChanged;
  boost::signals2::signal<void(int)> OnUserNotification;

 private:
  _PDDocRec* PdDoc() const;
  ZUVI::Page PageAt(uint32_t index) const;
  ZUVI::CharIterator DocBegin() const;
  ZUVI::CharIterator DocEnd() const;
  // A position the read table derives from the caret's.
  ZUVI::CharIterator Derived(int slot, const ZUVI::CharIterator& from, const char* function) const;
  void MoveAndTell(const ZUVI::CharIterator& target);
  BLFontContext SelectedFont() const;

  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  SODetails::BasicServiceObjectPtr<BLFontHost> fontHost_;
  ZUVI::CharIterator position_;
  bool selecting_ = false;
  ZUVI::CharIterator selectionStart_;
  std::vector<ZUVI::Page> heldPages_;
  SOEvent::Subscriptions subscriptions_;
  bool fontUpdateGuard_ = false;
  std::set<FontID> knownFonts_;
  unsigned availableOperations_ = 0;
  std::shared_ptr<TextBlockTransformer> transformer_;
};

// Whether page text can hold a code point: a Unicode scalar value other than
// NUL and the values Unicode keeps for a program's own use (U+FDD0 to U+FDEF
// and the last two of every plane). The document model refuses a whole edit
// that holds any other, so typing and pasting leave them out first.
bool HoldsAsPageText(uint32_t c);

}  // namespace BL
