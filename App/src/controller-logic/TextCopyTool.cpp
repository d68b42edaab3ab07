// The text-copy tool: presses, drags, double clicks and keys move the shared
// caret; the "Copy" command puts the selected text on the clipboard.
#include <cmath>
#include <limits>

#include "TextCopy.h"
#include "bl/BLService.h"
#include "bl/CaretHitTest.h"
#include "bl/Cursor.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/Clipboard.h"

namespace controller_logic {

namespace {

constexpr unsigned kNoPage = 0xFFFFFFFFu;

// Virtual key codes of the keys the tool moves the caret with.
constexpr uint32_t kKeyA = 0;
constexpr uint32_t kKeyHome = 115;
constexpr uint32_t kKeyPageUp = 116;
constexpr uint32_t kKeyEnd = 119;
constexpr uint32_t kKeyPageDown = 121;
constexpr uint32_t kKeyLeft = 123;
constexpr uint32_t kKeyRight = 124;
constexpr uint32_t kKeyDown = 125;
constexpr uint32_t kKeyUp = 126;

// The document's permission to copy its content.
constexpr BLPermReqObj kPermissionContent = 3;
constexpr BLPermReqOp kPermissionCopy = 6;

// A search rectangle without width or height still meets the characters on
// its line: it is widened by this much to each side.
constexpr float kSearchSlack = 0.005f;

// The data must be the address of a live shared pointer; the returned copy adds an owner, so the
// caret outlives the caller's pointer.
std::shared_ptr<SelectCaret> CaretAt(void* data) { return *static_cast<std::shared_ptr<SelectCaret>*>(data); }

// The atom is looked up on the first call and kept in the static, as in the two functions below.
uint32_t TextSelectAtom() {
  static const uint32_t atom = AtomOf("TextSelect");
  return atom;
}
uint32_t CopyAtom() {
  static const uint32_t atom = AtomOf("Copy");
  return atom;
}
uint32_t TextMenuAtom() {
  static const uint32_t atom = AtomOf("Text");
  return atom;
}

// The outcome of the read is not passed on; the quad starts as all zeros.
SL::Quad QuadOf(const ZUVI::CharIterator& it) {
  SLQuad quad{};
  ZUVI_TRY_READ(PDECharIteratorGetQuad, it.getHandle(), &quad);
  return SL::Quad(quad);
}

SL::RectF Bounds(const SL::Quad& q) {
  const SLPointF corners[] = {q.p1, q.p2, q.p3, q.p4};
  return SL::RectF(corners, 4);
}

// Attach takes over the reference that GetDocument hands out. The result can be empty, and
// NearestToAnchor tests for that.
Ptr<BLDocument> DocumentOf(BLDocumentView* view) {
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

ZUVI::Page PageOf(BLDocument* document, unsigned index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

// From a point to the nearest edge of a character's outline.
float Distance(const SL::PointF& p, const SL::Quad& q) {
  // The outline is walked p1, p2, p4, p3, because p1 to p4 and p2 to p3 are the diagonals. A point
  // inside the character gets its distance to the closest edge, not zero.
  return std::min({p.DistanceToEdge(q.p1, q.p2), p.DistanceToEdge(q.p2, q.p4), p.DistanceToEdge(q.p4, q.p3),
                   p.DistanceToEdge(q.p3, q.p1)});
}

}  // namespace

// The end position is left out: a range from position 3 to position 6 gives the characters at 3, 4
// and 5. An empty range gives an empty string.
std::wstring SelectedText(SelectCaret& caret) {
  const ZUVI::CharRange ordered(caret.Range());
  std::wstring text;
  if (ordered.empty()) return text;
  for (ZUVI::CharIterator it(ordered.Begin()); it != ordered.End(); ++it) {
    const uint32_t code = *it;
    // A zero code would otherwise put a terminator in the middle of the text.
    text.push_back(code ? wchar_t(code) : L' ');
  }
  return text;
}

// The view is kept as a plain pointer, so Terminate must run before the view goes away. Clearing
// finished_ lets the same tool object be started again.
int32_t TextCopyInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view) return SOResult::kInvalidArgument;
  view_ = view;
  if (!data) return SOResult::kInvalidArgument;
  auto caret = CaretAt(data);
  if (!caret) ThrowNotInitialized("Initialize");
  caret_ = std::move(caret);
  finished_ = false;
  return SOResult::kOk;
}

int32_t TextCopyInputHandler::Terminate() {
  caret_.reset();
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t TextCopyInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = TextSelectAtom();
  return SOResult::kOk;
}

int32_t TextCopyInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

// The event's button field has three meanings: the atom of a command, the mouse button, or the key
// code. Events the tool has no use for come back as kOk with handled false, so the result code
// alone does not tell whether the tool acted.
int32_t TextCopyInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  *handled = false;
  // A terminated tool has neither view nor caret.
  if (!view_ || !caret_) return SOResult::kOk;
  const SLPointI point{event->x, event->y};
  switch (event->type) {
    case kBLInputCommand:
      *handled = OnCommand(event->button);
      break;
    case kBLInputButtonDown:
      if (event->button == kBLInputLeftButton) *handled = OnButtonPress(point, event->flags);
      else if (event->button == kBLInputRightButton) *handled = OnRightPress(point);
      break;
    case kBLInputButtonUp:
      if (event->button == kBLInputLeftButton) *handled = OnButtonRelease();
      else if (event->button == kBLInputRightButton) *handled = OnRightRelease(point);
      break;
    case kBLInputPointerMove:
      *handled = OnDrag(point);
      break;
    case kBLInputDoubleClick:
      if (event->button == kBLInputLeftButton) *handled = OnDoubleClick(point);
      break;
    case kBLInputKeyDown:
      // A key carries its flags in the word of the point's x.
      *handled = OnKey(event->button, static_cast<uint32_t>(event->x));
      break;
    default:
      break;
  }
  return SOResult::kOk;
}

ZUVI::CharIterator TextCopyInputHandler::HitTestChar(const SLPointI& point) { return bl::CaretPositionAt(*view_, point); }

void TextCopyInputHandler::Repaint() { view_->Invalidate(); }

void TextCopyInputHandler::SetCursor(int32_t kind) { bl::SetPointerShape(kind); }

// A press off text finishes the tool and is left unhandled; the caret and its range are not
// touched.
bool TextCopyInputHandler::OnButtonPress(const SLPointI& point, uint32_t flags) {
  const ZUVI::CharIterator hit = HitTestChar(point);
  if (!hit) {
    finished_ = true;
    return false;
  }
  // With auto-select on, the move carries only the caret and the anchor stays, so Shift extends
  // the selection. Without Shift the move collapses the selection at the hit position and starts a
  // new one there.
  if (flags & kBLInputFlagShift) {
    caret_->SetAutoSelect(true);
    caret_->MoveTo(hit);
    caret_->SetAutoSelect(false);
  } else {
    caret_->MoveTo(hit);
  }
  // Stays on until OnButtonRelease; OnDrag takes this flag as the sign that a drag is in progress.
  caret_->SetAutoSelect(true);
  view_->GoToSelection();
  Repaint();
  return true;
}

// A plain click leaves anchor and caret at one position, so there is nothing selected and the tool
// finishes. A drag that selected something keeps the tool running.
bool TextCopyInputHandler::OnButtonRelease() {
  if (caret_->IsAutoSelect()) caret_->SetAutoSelect(false);
  if (caret_->Anchor() && caret_->Caret() && caret_->Anchor() != caret_->Caret()) {
    // Raises the signal again for an unchanged position, so listeners such as TextCopySelection
    // hear where the caret rests once the drag is over.
    caret_->caretMoved(caret_->Caret());
    return true;
  }
  finished_ = true;
  return false;
}

bool TextCopyInputHandler::OnDrag(const SLPointI& point) {
  // Pointer moves without a preceding press on text are left to others.
  if (!caret_->IsAutoSelect()) return false;
  const ZUVI::CharIterator hit = HitTestChar(point);
  if (hit) {
    SetCursor(kBLCursorIBeam);
    caret_->MoveTo(hit);
    Repaint();
    return true;
  }
  SetCursor(kBLCursorArrow);
  const ZUVI::CharIterator nearest = NearestToAnchor(point);
  if (!nearest) {
    // Off every page, or no anchor to reach toward: nothing to do.
    unsigned page = kNoPage;
    view_->GetPageAtPoint(&point, &page);
    // On a page where no character could be reached, the drag still counts as handled and the
    // caret stays where it was.
    if (page == kNoPage || !caret_->Anchor()) return false;
    return true;
  }
  caret_->MoveTo(nearest);
  Repaint();
  return true;
}

// Spans a search rectangle from the pointer toward the anchor and takes the character nearest the
// pointer among those that meet it. If the pointer's page has none, the pages between it and the
// anchor's page are tried. An empty result means off every page, no anchor, an unreadable page, or
// no text found.
ZUVI::CharIterator TextCopyInputHandler::NearestToAnchor(const SLPointI& point) {
  unsigned page = kNoPage;
  view_->GetPageAtPoint(&point, &page);
  if (page == kNoPage) return {};
  SLPointF inPage{0, 0};
  view_->MapPointToPage(page, &point, &inPage);
  const ZUVI::CharIterator& anchor = caret_->Anchor();
  if (!anchor) return {};
  int32_t anchorIndex = int32_t(kNoPage);
  ZUVI_TRY_READ(PDECharIteratorGetPageIndex, anchor.getHandle(), &anchorIndex);
  if (uint32_t(anchorIndex) == kNoPage) return {};
  const unsigned anchorPage = uint32_t(anchorIndex);
  const SL::Quad anchorQuad = QuadOf(anchor);
  // The centre: the midpoint between the midpoints of the two diagonals.
  const auto mid = [](float a, float b) { return (a + b) / 2; };
  // For corners p1 (0,10), p2 (4,10), p3 (0,0) and p4 (4,0), both diagonals have their midpoint at
  // (2,5), and so does the result.
  const SL::PointF centre(mid(mid(anchorQuad.p1.x, anchorQuad.p4.x), mid(anchorQuad.p2.x, anchorQuad.p3.x)),
                          mid(mid(anchorQuad.p1.y, anchorQuad.p4.y), mid(anchorQuad.p2.y, anchorQuad.p3.y)));
  const auto document = DocumentOf(view_);
  if (!document) return {};
  const ZUVI::Page handle = PageOf(document.get(), page);
  if (!handle) return {};

  SL::RectF search;
  if (page == anchorPage) {
    // On the anchor's own page the rectangle runs from the pointer to the anchor's centre, so only
    // characters between the two can be chosen.
    search = SL::RectF(inPage.x, inPage.y, centre.x, centre.y);
  } else {
    SLPointI device{0, 0};
    view_->MapPointToDevice(page, &inPage, &device);
    const SLRectF crop = handle.GetCropBox();
    SLRectI box{0, 0, 0, 0};
    view_->MapRectToDevice(page, &crop, &box);
    // The region starts as the pointer's single point and grows to the full page width at the
    // chosen row. With a box from 100 to 900 and the pointer at 400, a later anchor page gives
    // rows 400 to 900, an earlier one rows 100 to 400.
    SL::RectI region(device.x, device.y, device.x, device.y);
    // Toward the anchor's page: its lower edge when the anchor comes later.
    const int32_t row = page < anchorPage ? std::max(box.top, box.bottom) : std::min(box.top, box.bottom);
    region.Extend(SLPointI{box.left, row});
    region.Extend(SLPointI{box.right, row});
    SLRectF mapped{0, 0, 0, 0};
    view_->MapRectToPage(page, &region, &mapped);
    search = mapped;
  }
  // This happens when the pointer is exactly level with the anchor's centre in one direction: an x
  // of 100 at both ends becomes about 99.995 to 100.005.
  if (search.x1 == search.x2) {
    search.x1 -= kSearchSlack;
    search.x2 += kSearchSlack;
  }
  if (search.y1 == search.y2) {
    search.y1 -= kSearchSlack;
    search.y2 += kSearchSlack;
  }

  const SL::PointF p(inPage);
  ZUVI::CharIterator best;
  float bestDistance = std::numeric_limits<float>::max();
  const ZUVI::CharIterator end = ZUVI::CharIteratorFactory::CreateEndPage(handle.get());
  for (ZUVI::CharIterator it = ZUVI::CharIteratorFactory::CreateBeginPage(handle.get()); it != end; ++it) {
    const SL::Quad quad = QuadOf(it);
    if (!Bounds(quad).HasIntersection(search)) continue;
    const float d = Distance(p, quad);
    // The strict comparison keeps the earlier of two equally near characters.
    if (d < bestDistance) {
      bestDistance = d;
      best = it;
    }
  }
  if (!best && page != anchorPage) {
    const bool anchorFirst = anchorPage < page;
    // Walks from the pointer's page toward the anchor's without reaching it, skipping pages that
    // are missing or have no text. With the anchor on page 2 and the pointer on page 5, it tries
    // 4, then 3. For neighbouring pages the loop does not run at all.
    for (unsigned k = anchorFirst ? page - 1 : page + 1; k != anchorPage; anchorFirst ? --k : ++k) {
      const ZUVI::Page between = PageOf(document.get(), k);
      if (!between) continue;
      const ZUVI::CharIterator first = ZUVI::CharIteratorFactory::CreateBeginPage(between.get());
      const ZUVI::CharIterator last = ZUVI::CharIteratorFactory::CreateEndPage(between.get());
      if (first == last) continue;
      // Takes the page's far end as seen from the anchor, so the text of that page falls inside
      // the selection.
      best = anchorFirst ? last : first;
      break;
    }
  }
  if (!best) return {};
  // A range leaves out its end, so a character after the anchor is selected only when the caret
  // stands behind it: anchor 3 and nearest character 7 need the caret at 8. With the anchor at 9,
  // a caret at 7 already covers 7 and 8. The end of the document has no position after it.
  if (anchor < best && best != ZUVI::CharIteratorFactory::CreateEndDocument(caret_->_GetPDDoc())) ++best;
  return best;
}

// A double click off text is left unhandled and, unlike a press there, does not finish the tool.
bool TextCopyInputHandler::OnDoubleClick(const SLPointI& point) {
  const ZUVI::CharIterator hit = HitTestChar(point);
  if (!hit) return false;
  caret_->SelectWholeWordAt(hit);
  Repaint();
  return true;
}

// Only tells whether the point is on text; the menu opens on release.
bool TextCopyInputHandler::OnRightPress(const SLPointI& point) { return bool(HitTestChar(point)); }

// Asks the view's current selection, of whatever kind, rather than the caret. The point is mapped
// first because HitTest expects page coordinates.
bool TextCopyInputHandler::OnSelection(const SLPointI& point) {
  unsigned page = kNoPage;
  view_->GetPageAtPoint(&point, &page);
  if (page == kNoPage) return false;
  BLSelection* raw = nullptr;
  view_->GetSelection(&raw);
  const auto selection = Ptr<BLSelection>::Attach(raw);
  if (!selection) return false;
  SLPointF inPage{0, 0};
  view_->MapPointToPage(page, &point, &inPage);
  bool hit = false;
  selection->HitTest(page, &inPage, &hit);
  return hit;
}

bool TextCopyInputHandler::OnRightRelease(const SLPointI& point) {
  const bool onSelection = OnSelection(point);
  // The menu opens off the selection too; the last argument tells it whether the point was on the
  // selection.
  view_->ShowContextMenu(TextMenuAtom(), &point, onSelection ? 1u : 0u);
  return true;
}

bool TextCopyInputHandler::OnKey(uint32_t key, uint32_t flags) {
  const bool shift = (flags & kBLInputFlagShift) != 0;
  const bool command = (flags & kBLInputFlagCommand) != 0;
  // The switch only picks the caret move. A null pointer after it means the A key, the one case
  // that needs two moves.
  void (SelectCaret::*move)() = nullptr;
  switch (key) {
    case kKeyHome:
      move = command ? &SelectCaret::MoveToDocBegin : &SelectCaret::MoveToLineBegin;
      break;
    case kKeyEnd:
      move = command ? &SelectCaret::MoveToDocEnd : &SelectCaret::MoveToLineEnd;
      break;
    case kKeyPageUp:
      move = &SelectCaret::MoveToPageBegin;
      break;
    case kKeyPageDown:
      move = &SelectCaret::MoveToPageEnd;
      break;
    case kKeyLeft:
      move = command ? &SelectCaret::MoveToPrevWord : &SelectCaret::MoveLeft;
      break;
    case kKeyRight:
      move = command ? &SelectCaret::MoveToNextWord : &SelectCaret::MoveRight;
      break;
    case kKeyDown:
      move = &SelectCaret::MoveDown;
      break;
    case kKeyUp:
      move = &SelectCaret::MoveUp;
      break;
    case kKeyA:
      // With Command, A selects from block begin to block end, or the whole document when Shift is
      // held as well.
      if (!command) return false;
      break;
    default:
      return false;
  }
  if (move) {
    if (!shift) {
      // The key belongs to the view again: the selection goes.
      view_->SetSelection(nullptr);
      // Returning false reports the key as unhandled, so a movement key acts on the caret only
      // together with Shift.
      finished_ = true;
      return false;
    }
    // Auto-select is on for just this move, so the anchor stays and the selection grows or shrinks
    // at the caret's end.
    SelectCaret::AutoSelect guard(caret_, 1);
    (caret_.get()->*move)();
  } else {
    // An ordinary move first, which collapses the selection there unless a
    // drag is in progress; the end of the scope clears the flag again.
    if (shift) caret_->MoveToDocBegin();
    else caret_->MoveToBlockBegin();
    // Must come after the first move: that one sets the anchor at the start, and the second
    // carries only the caret to the end. Switched on earlier, the first move would extend the old
    // selection instead.
    SelectCaret::AutoSelect guard(caret_, 1);
    if (shift) caret_->MoveToDocEnd();
    else caret_->MoveToBlockEnd();
  }
  view_->GoToSelection();
  Repaint();
  return true;
}

// The command counts as handled even when the permission is refused, since Copy reports no
// outcome.
bool TextCopyInputHandler::OnCommand(uint32_t command) {
  if (command != CopyAtom()) return false;
  Copy();
  return true;
}

void TextCopyInputHandler::Copy() {
  bool granted = false;
  view_->RequestPermissions(kPermissionContent, kPermissionCopy, true, &granted);
  // A refusal returns before the clipboard is cleared, so its former content survives.
  if (!granted) return;
  const std::wstring text = SelectedText(*caret_);
  Clipboard clipboard;
  clipboard.Clear();
  clipboard.PutUnicodeText(text);
}

}  // namespace controller_logic
