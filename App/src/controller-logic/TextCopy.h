// The copied-text selection and the text-copy tool, both over one shared
// caret; the text selection service.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common.h"
#include "SelectCaret.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderService.h"
#include "support-proxy/SL/Geometry.h"

namespace controller_logic {

// The atom of "TextCopy", the copied-text selection's and tool's name.
uint32_t TextCopyAtom();

class TextCopySelection : public SOImpl::CppBLSelectionBase<TextCopySelection> {
 public:
  ~TextCopySelection();
  int32_t GetType(unsigned* out);
  // 3 for a missing argument; code 2 "Not initialized" for an empty caret.
  int32_t Init(BLDocument* document, void* data);
  int32_t Done() { return SOResult::kNotPresent; }
  int32_t GetSelectionData(void** out);
  int32_t HitTest(unsigned page, const SLPointF* point, bool* hit);
  int32_t Draw(GRenderTarget* target, unsigned page);
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t GetDestination(unsigned* page, SLRectF* rect);
  int32_t GetProperties(BLPropertiesContext**) { return SOResult::kNotPresent; }
  int32_t GetNumQuads(unsigned long* count);
  int32_t GetQuadPoints(SLQuad* quads);

  // The selected characters of one page, earlier position first; empty
  // when the page has none of them.
  ZUVI::CharRange GetSelectionRangeOnPage(unsigned page) const;
  // One rectangle per left-to-right run of a line and one figure per
  // rotated or skewed character; none for a page without selected text.
  Ptr<GGeometry> CreateSelectionGeometryForPage(unsigned page);

  const std::shared_ptr<SelectCaret>& Caret() const { return caret_; }

 private:
  void _OnCaretPositionChanged(const ZUVI::CharIterator& position);
  // The page range of the selection, lower index first; false when empty.
  bool SelectedPages(uint32_t* first, uint32_t* last) const;

  Ptr<BLDocument> document_;
  std::shared_ptr<SelectCaret> caret_;
  Ptr<RenderService> render_;
  Ptr<GBrush> brush_;
  std::vector<SL::Quad> quads_;
  boost::signals2::scoped_connection moved_, operations_;
};

Ptr<BLSelection> CreateTextCopySelection();

// The text-copy tool: extends, moves and copies the text selection it shares
// with the copied-text selection. The view is not held: the view owns its
// tools, and a counted reference back would keep both alive.
class TextCopyInputHandler : public SOImpl::CppBLInputHandlerBase<TextCopyInputHandler> {
 public:
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

 private:
  bool OnCommand(uint32_t command);
  bool OnButtonPress(const SLPointI& point, uint32_t flags);
  bool OnButtonRelease();
  bool OnDrag(const SLPointI& point);
  bool OnDoubleClick(const SLPointI& point);
  bool OnRightPress(const SLPointI& point);
  bool OnRightRelease(const SLPointI& point);
  bool OnKey(uint32_t key, uint32_t flags);
  // The position at a view point, after the character when the point lies
  // nearer its right side; empty off text.
  ZUVI::CharIterator HitTestChar(const SLPointI& point);
  // The character of a page nearest a view point off text, toward the anchor.
  ZUVI::CharIterator NearestToAnchor(const SLPointI& point);
  bool OnSelection(const SLPointI& point);
  void SetCursor(int32_t kind);
  void Copy();
  void Repaint();

  BLDocumentView* view_ = nullptr;
  bool finished_ = false;
  std::shared_ptr<SelectCaret> caret_;
};

// The text between the ordered ends of a caret's range, a space for each
// character of code 0.
std::wstring SelectedText(SelectCaret& caret);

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
  int32_t CreateAndSetDocumentTextSelection(uint32_t kind, BLDocumentView* view);
  // The first registration of a kind stays.
  int32_t RegisterDocumentTextSelectionFactory(uint32_t kind, BLDocumentTextSelectionFactory* factory);
  int32_t UnregisterDocumentTextSelectionFactory(uint32_t kind);

 private:
  std::map<uint32_t, Ptr<BLDocumentTextSelectionFactory>> factories_;
};

}  // namespace controller_logic
