// The copied-text selection and the text-copy tool, both over one shared
// caret; the root tool; the text selection service; the pop-up note
// context and its change command.
#pragma once

#include <memory>

#include "Common.h"
#include "SelectCaret.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"

namespace controller_logic {

// The atom of "TextCopy", the copied-text selection's and tool's name.
uint32_t TextCopyAtom();

class TextCopySelection : public SOImpl::CppBLSelectionBase<TextCopySelection> {
 public:
  ~TextCopySelection();
  int32_t GetType(unsigned* out);
  // 3 for a missing argument; code 2 "Not initialized" for an empty caret.
  int32_t Init(BLDocument* document, void* data);
  int32_t GetSelectionData(void** out);
  int32_t Draw(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t GetDestination(unsigned*, SLRectF*) { return SOResult::kNotPresent; }

  const std::shared_ptr<SelectCaret>& Caret() const { return caret_; }

 private:
  void RetakePages();

  Ptr<BLDocument> document_;
  std::shared_ptr<SelectCaret> caret_;
  std::vector<ZUVI::Page> pages_;
  boost::signals2::scoped_connection changed_, moved_, operations_;
};

Ptr<BLSelection> CreateTextCopySelection();

// The text-copy tool keeps the view and the caret; its text handling comes
// with the text selection.
// The view is not held: the view owns its tools, and a counted reference
// back would keep both alive.
class TextCopyInputHandler : public SOImpl::CppBLInputHandlerBase<TextCopyInputHandler> {
 public:
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool* out);
  int32_t FocusAnnot(unsigned page, _PDAnnotRec* annot, bool* handled);
  int32_t RestoreSelection();

 private:
  BLDocumentView* view_ = nullptr;
  std::shared_ptr<SelectCaret> caret_;
};

// The tool beneath all others; it takes no event yet.
class RootInputHandler : public SOImpl::CppBLInputHandlerBase<RootInputHandler> {
 public:
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool* out);
  int32_t FocusAnnot(unsigned page, _PDAnnotRec* annot, bool* handled);
  int32_t RestoreSelection();

 private:
  BLDocumentView* view_ = nullptr;
};

// The copied-text selection between two positions of a document: 3 for a
// missing argument, 2 when no selection can be made.
int32_t CreateTextRangeSelection(BLDocument* document, _PDECharIteratorRec* first, _PDECharIteratorRec* second,
                                 BLSelection** out);

class DocumentAllTextCopySelectionFactory
    : public SOImpl::CppBLDocumentTextSelectionFactoryBase<DocumentAllTextCopySelectionFactory> {
 public:
  int32_t CreateAndSetDocumentTextSelection(BLDocumentView* view);
};

Ptr<BLDocumentTextSelectionFactory> CreateDocumentAllTextCopySelectionFactory();

class BLTextSelectionServiceImpl : public SOImpl::CppBLTextSelectionServiceBase<BLTextSelectionServiceImpl> {
 public:
  BLTextSelectionServiceImpl();
  int32_t CreateTextSelection(BLDocument* document, _PDECharIteratorRec* first, _PDECharIteratorRec* second,
                              BLSelection** out);
  // The factories kept by name atom ("DocumentAllTextCopySelection").
  Ptr<BLDocumentTextSelectionFactory> Factory(uint32_t atom) const;

 private:
  uint32_t allTextAtom_;
  Ptr<BLDocumentTextSelectionFactory> allText_;
};

}  // namespace controller_logic
