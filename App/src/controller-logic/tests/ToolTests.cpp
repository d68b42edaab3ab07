// The text-copy tool on a real document view: presses, drags, double
// clicks, keys, the context menu and copying, as BLInputEvents in view
// pixels at characters' quadrilaterals mapped to the view.
#include <cstdio>

#include "TextCopy.h"
#include "ViewSupport.h"
#include "bl/Cursor.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/atom_of.h"

namespace {

using tst::At;
using tst::Ptr;
using tst::IndexOf;
using tst::Viewed;

constexpr uint32_t kShift = kBLInputFlagShift;
constexpr uint32_t kCmd = kBLInputFlagCommand;
constexpr uint32_t kLeft = kBLInputLeftButton;

int Index(Viewed& v, const ZUVI::CharIterator& it) { return IndexOf(v.doc, it); }

TEST(ControllerTextTool, PressesSnapToTheNearerSideOfACharacter) {
  tst::Reported([&] {
  Viewed v("courier.pdf");
  ASSERT_TRUE(v.ok());
  // Courier's "b" spans 26 to 32 at 10 points: at zoom 0.75 a view pixel is
  // a point, so some pixel column maps onto its middle exactly.
  ASSERT_EQ(v.view->ZoomTo(kBLZoomCustom, 0.75f, nullptr), 0);
  tst::Pump();
  const SLQuad b = v.Quad(1);
  const float middle = (b.p3.x + b.p4.x) / 2;
  const SLPointI base = v.InChar(1, 0.5f, 0.3f);
  SLPointI tie{0, 0};
  bool found = false;
  for (int dx = -3; dx <= 3 && !found; ++dx) {
    SLPointF p{0, 0};
    const SLPointI at{base.x + dx, base.y};
    v.view->MapPointToPage(0, &at, &p);
    if (p.x == middle) {
      tie = at;
      found = true;
    }
  }
  ASSERT_TRUE(found);
  struct Row {
    const char* what;
    SLPointI point;
    uint32_t flags;
    int anchor, caret;
  } rows[] = {
      {"left half", v.InChar(1, 0.25f, 0.3f), 0, 1, 1},
      {"right half", v.InChar(1, 0.75f, 0.3f), 0, 2, 2},
      {"equal distance keeps the character", tie, 0, 1, 1},
      {"shift extends from the anchor", v.InChar(5, 0.75f, 0.3f), kShift, 0, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto caret = v.Select(0, 0);
    EXPECT_EQ(v.Dispatch(kBLInputButtonDown, kLeft, row.point.x, row.point.y, row.flags), 0);
    EXPECT_EQ(Index(v, caret->Anchor()), row.anchor);
    EXPECT_EQ(Index(v, caret->Caret()), row.caret);
    // The press starts a drag.
    EXPECT_TRUE(caret->IsAutoSelect());
    EXPECT_EQ(v.ToolName(), SL::AtomOf("TextSelect"));
    v.view->ResetSelection();
  }
  // A press on empty page space finishes the tool.
  auto caret = v.Select(0, 3);
  const SLPointI empty = v.ToView(0, SLPointF{150, 30});
  EXPECT_EQ(v.Dispatch(kBLInputButtonDown, kLeft, empty.x, empty.y, 0), 0);
  EXPECT_NE(v.ToolName(), SL::AtomOf("TextSelect"));
  // Press and release on one character: empty, finished.
  caret = v.Select(0, 0);
  const SLPointI a = v.InChar(2, 0.2f, 0.5f);
  v.Dispatch(kBLInputButtonDown, kLeft, a.x, a.y, 0);
  v.Dispatch(kBLInputButtonUp, kLeft, a.x, a.y, 0);
  EXPECT_FALSE(caret->IsAutoSelect());
  EXPECT_NE(v.ToolName(), SL::AtomOf("TextSelect"));
  });
}

TEST(ControllerTextTool, DragsFollowThePointerOnAndOffText) {
  tst::Reported([&] {
  Viewed v("lines.pdf");
  ASSERT_TRUE(v.ok());
  auto caret = v.Select(0, 0);
  auto cursor = SP::GetServiceAs<BLCursor>("BLCursor");
  ASSERT_TRUE(cursor);
  BLCursorType kind = kBLCursorHidden;
  const SLPointI w = v.InChar(6, 0.2f, 0.5f);
  EXPECT_EQ(v.Dispatch(kBLInputButtonDown, kLeft, w.x, w.y, 0), 0);
  const SLPointI again = v.InChar(14, 0.8f, 0.5f);
  v.Dispatch(kBLInputPointerMove, 0, again.x, again.y, kBLInputFlagLeftButton);
  EXPECT_EQ(Index(v, caret->Anchor()), 6);
  EXPECT_EQ(Index(v, caret->Caret()), 15);
  cursor->GetCursor(&kind);
  EXPECT_EQ(kind, kBLCursorIBeam);
  // Left of the line's start, off text: the nearest character within the box
  // from the pointer to the anchor's centre is the line's first.
  const SLQuad h = v.Quad(0);
  const SLPointI left = v.ToView(0, SLPointF{h.p3.x - 10, (h.p1.y + h.p3.y) / 2});
  v.Dispatch(kBLInputPointerMove, 0, left.x, left.y, kBLInputFlagLeftButton);
  EXPECT_EQ(Index(v, caret->Caret()), 0);
  cursor->GetCursor(&kind);
  EXPECT_EQ(kind, kBLCursorArrow);
  // Below the third line, toward "ends": the box from the pointer up to the
  // anchor takes in the lines between; the nearest is the third line's,
  // after the anchor, so the caret goes past it.
  const SLQuad e = v.Quad(45);
  const SLPointI below = v.ToView(0, SLPointF{(e.p3.x + e.p4.x) / 2, e.p3.y - 8});
  v.Dispatch(kBLInputPointerMove, 0, below.x, below.y, kBLInputFlagLeftButton);
  EXPECT_EQ(Index(v, caret->Caret()), 46);
  // The release keeps the tool over a non-empty selection; moves without a
  // drag are left alone.
  EXPECT_EQ(v.Dispatch(kBLInputButtonUp, kLeft, below.x, below.y, 0), 0);
  EXPECT_EQ(v.ToolName(), SL::AtomOf("TextSelect"));
  v.Dispatch(kBLInputPointerMove, 0, w.x, w.y, 0);
  EXPECT_EQ(Index(v, caret->Caret()), 46);
  // A double click selects the word under the point.
  const SLPointI second = v.InChar(20, 0.5f, 0.5f);
  v.Dispatch(kBLInputDoubleClick, kLeft, second.x, second.y, 0);
  EXPECT_EQ(Index(v, caret->Anchor()), 18);
  EXPECT_EQ(Index(v, caret->Caret()), 24);
  v.Dispatch(kBLInputButtonUp, kLeft, second.x, second.y, 0);
  EXPECT_EQ(v.ToolName(), SL::AtomOf("TextSelect"));

  // Right click: the "Text" menu, telling whether the point is on the
  // selection.
  std::vector<std::pair<unsigned, unsigned>> menus;
  auto subs = v.view->SubscribeEvent_OnShowContextMenu(
      [&](unsigned menu, const SLPointI*, unsigned on) { menus.emplace_back(menu, on); });
  v.Dispatch(kBLInputButtonDown, kBLInputRightButton, second.x, second.y, 0);
  v.Dispatch(kBLInputButtonUp, kBLInputRightButton, second.x, second.y, 0);
  const SLPointI nowhere = v.ToView(0, SLPointF{250, 20});
  v.Dispatch(kBLInputButtonUp, kBLInputRightButton, nowhere.x, nowhere.y, 0);
  EXPECT_EQ(menus, (std::vector<std::pair<unsigned, unsigned>>{{SL::AtomOf("Text"), 1}, {SL::AtomOf("Text"), 0}}));
  });
}

TEST(ControllerTextTool, DragsReachAcrossPages) {
  tst::Reported([&] {
  Viewed v("ten.pdf", SLSizeI{600, 2000});
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(v.view->SetLayout(SL::AtomOf("Continuous")), 0);
  tst::Pump();
  constexpr int kPerPage = 12;
  auto caret = v.Select(3, 3);
  const SLPointI start = v.InChar(3, 0.2f, 0.5f);
  v.Dispatch(kBLInputButtonDown, kLeft, start.x, start.y, 0);
  // Below the text of page 3, under its "x": the region from the pointer up
  // to the page's top edge holds the line; its nearest character is taken
  // into the selection.
  const int x = 2 * kPerPage + 9;
  const SLQuad q = v.Quad(x);
  const SLPointI below = v.ToView(2, SLPointF{(q.p3.x + q.p4.x) / 2, q.p3.y - 30});
  unsigned page = 0;
  v.view->GetPageAtPoint(&below, &page);
  ASSERT_EQ(page, 2u);
  v.Dispatch(kBLInputPointerMove, 0, below.x, below.y, kBLInputFlagLeftButton);
  EXPECT_EQ(Index(v, caret->Anchor()), 3);
  EXPECT_EQ(Index(v, caret->Caret()), x + 1);
  // Back above the anchor on page 1: the region reaches down to the page's
  // lower edge; the pointer is nearest the anchor's line.
  const SLQuad first = v.Quad(1);
  const SLPointI above = v.ToView(0, SLPointF{(first.p3.x + first.p4.x) / 2, first.p1.y + 20});
  v.Dispatch(kBLInputPointerMove, 0, above.x, above.y, kBLInputFlagLeftButton);
  EXPECT_EQ(Index(v, caret->Caret()), 1);
  // Outside every page: nothing moves.
  v.Dispatch(kBLInputPointerMove, 0, -50, -50, kBLInputFlagLeftButton);
  EXPECT_EQ(Index(v, caret->Caret()), 1);
  });
}

TEST(ControllerTextTool, KeysMoveOrDropTheSelection) {
  tst::Reported([&] {
  Viewed v("lines.pdf");
  ASSERT_TRUE(v.ok());
  struct Row {
    uint32_t key, flags;
    bool kept;  // the tool and selection stay
    int anchor, caret;
  } rows[] = {
      {124, kShift, true, 6, 9},           // Right
      {123, kShift, true, 6, 7},           // Left
      {124, kShift | kCmd, true, 6, 12},   // next word
      {123, kShift | kCmd, true, 6, 0},    // previous word
      {115, kShift, true, 6, 0},           // Home: line begin
      {119, kShift, true, 6, 17},          // End: line end
      {119, kShift | kCmd, true, 6, 59},   // document end
      {115, kShift | kCmd, true, 6, 0},    // document begin
      {116, kShift, true, 6, 0},           // Page Up
      {125, kShift, true, 6, 26},          // Down
      {126, kShift, true, 6, 8},           // Up on the first line stays
      {0, kCmd, true, 0, 17},              // Command-A: the block
      {0, kCmd | kShift, true, 0, 59},     // Command-Shift-A: the document
      {124, 0, false, 6, 8},               // Right without Shift drops the selection
      {115, kCmd, false, 6, 8},            // so does Command without Shift
      {0, 0, true, 6, 8},                  // A alone: not the tool's
      {5, kShift, true, 6, 8},             // another key: not the tool's
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.key) + " flags " + std::to_string(row.flags));
    auto caret = v.Select(6, 8);
    EXPECT_EQ(v.Dispatch(kBLInputKeyDown, row.key, int32_t(row.flags), 0, 0), 0);
    EXPECT_EQ(Index(v, caret->Anchor()), row.anchor);
    EXPECT_EQ(Index(v, caret->Caret()), row.caret);
    EXPECT_FALSE(caret->IsAutoSelect());
    EXPECT_EQ(v.ToolName() == SL::AtomOf("TextSelect"), row.kept);
    EXPECT_EQ(bool(v.Selection()), row.kept);
    v.view->ResetSelection();
  }
  // A Shift move during a drag ends the drag.
  auto caret = v.Select(6, 6);
  const SLPointI w = v.InChar(6, 0.2f, 0.5f);
  v.Dispatch(kBLInputButtonDown, kLeft, w.x, w.y, 0);
  ASSERT_TRUE(caret->IsAutoSelect());
  v.Dispatch(kBLInputKeyDown, 124, int32_t(kShift), 0, 0);
  EXPECT_FALSE(caret->IsAutoSelect());
  const SLPointI far = v.InChar(14, 0.2f, 0.5f);
  v.Dispatch(kBLInputPointerMove, 0, far.x, far.y, kBLInputFlagLeftButton);
  EXPECT_EQ(Index(v, caret->Caret()), 7);
  });
}

// pdftotext's text of a page, without whitespace.
std::wstring Oracle(const std::string& file, int page) {
  const std::string command =
      "pdftotext -raw -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + file + "' - 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::wstring out;
  if (!pipe) return out;
  for (int c = fgetc(pipe); c != EOF; c = fgetc(pipe))
    if (!std::isspace(c)) out.push_back(wchar_t(c));
  pclose(pipe);
  return out;
}

std::wstring Squeezed(const std::wstring& s) {
  std::wstring out;
  for (wchar_t c : s)
    if (!std::iswspace(c)) out.push_back(c);
  return out;
}

TEST(ControllerTextTool, CopyPutsTheSelectedTextOnTheClipboardWhenPermitted) {
  tst::Reported([&] {
  {
    Viewed v("lines.pdf");
    ASSERT_TRUE(v.ok());
    Clipboard clipboard;
    // Page 1 whole, as pdftotext reads it.
    v.Select(0, 49);
    EXPECT_EQ(v.Dispatch(kBLInputCommand, SL::AtomOf("Copy"), 0, 0, 0), 0);
    EXPECT_EQ(v.ToolName(), SL::AtomOf("TextSelect"));
    const std::wstring copied = clipboard.GetUnicodeText();
    EXPECT_EQ(copied, L"Hello world again second line here third one ends");
    EXPECT_EQ(Squeezed(copied), Oracle(tst::Fixture("lines.pdf"), 1));
    // Exactly the characters between the positions.
    v.Select(8, 3);
    v.Dispatch(kBLInputCommand, SL::AtomOf("Copy"), 0, 0, 0);
    EXPECT_EQ(clipboard.GetUnicodeText(), L"lo wo");
    // An empty selection clears the clipboard.
    v.Select(8, 8);
    v.Dispatch(kBLInputCommand, SL::AtomOf("Copy"), 0, 0, 0);
    EXPECT_EQ(ct::Code([&] { return int(clipboard.GetUnicodeText().size()); }), 8);
  }
  {
    // A character the file maps to Unicode 0 is copied as a space, as
    // pdftotext reads it.
    Viewed v("zero.pdf");
    ASSERT_TRUE(v.ok());
    Clipboard clipboard;
    v.Select(0, 5);
    v.Dispatch(kBLInputCommand, SL::AtomOf("Copy"), 0, 0, 0);
    EXPECT_EQ(clipboard.GetUnicodeText(), L"AB CD");
  }
  {
    // Copying refused by the file: nothing changes, the command is still
    // the tool's.
    Viewed v("lines-no-copy.pdf");
    ASSERT_TRUE(v.ok());
    Clipboard clipboard;
    clipboard.PutUnicodeText(L"kept");
    int dialogs = 0;
    auto subs = v.view->SubscribeEvent_OnShowPermissionsDialog([&](BLPermReqObj o, BLPermReqOp op) {
      ++dialogs;
      EXPECT_EQ(o, 3);
      EXPECT_EQ(op, 6);
    });
    v.Select(0, 10);
    EXPECT_EQ(v.Dispatch(kBLInputCommand, SL::AtomOf("Copy"), 0, 0, 0), 0);
    EXPECT_EQ(clipboard.GetUnicodeText(), L"kept");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(v.ToolName(), SL::AtomOf("TextSelect"));
  }
  });
}

TEST(ControllerTextTool, TheToolsOwnCallsAndTheirArguments) {
  tst::Reported([&] {
  Viewed v("lines.pdf");
  ASSERT_TRUE(v.ok());
  BLInputHandler* raw = nullptr;
  auto inputs = ct::Service<BLInputService>("BLInputService");
  ASSERT_EQ(inputs->CreateInputHandler(SL::AtomOf("TextCopy"), &raw), 0);
  auto tool = Ptr<BLInputHandler>::Attach(raw);
  ASSERT_TRUE(tool);
  EXPECT_EQ(ct::Code([&] { return tool->Initialize(nullptr, nullptr); }), 3);
  EXPECT_EQ(ct::Code([&] { return tool->Initialize(v.view.get(), nullptr); }), 3);
  std::shared_ptr<tst::SelectCaret> empty;
  EXPECT_EQ(ct::Code([&] { return tool->Initialize(v.view.get(), &empty); }), 2);
  bool out = true;
  EXPECT_EQ(tool->Removed(&out), 1);
  EXPECT_EQ(tool->RestoreSelection(), 1);
  EXPECT_EQ(tool->FocusAnnot(0, nullptr, &out), 1);
  EXPECT_EQ(ct::Code([&] { return tool->HandleEvent(nullptr, &out); }), 3);
  // Unknown commands and events are not the tool's.
  auto caret = tst::NewCaret(v.doc);
  ASSERT_EQ(tool->Initialize(v.view.get(), &caret), 0);
  const BLInputEvent other{kBLInputCommand, SL::AtomOf("Paste"), 0, 0, 0};
  bool handled = true;
  EXPECT_EQ(tool->HandleEvent(&other, &handled), 0);
  EXPECT_FALSE(handled);
  const BLInputEvent wheel{kBLInputWheel, 0, 0, 0, 0};
  EXPECT_EQ(tool->HandleEvent(&wheel, &handled), 0);
  EXPECT_FALSE(handled);
  // A caret never placed is an empty selection: a release finishes.
  const BLInputEvent release{kBLInputButtonUp, kLeft, 0, 0, 0};
  EXPECT_EQ(tool->HandleEvent(&release, &handled), 0);
  EXPECT_FALSE(handled);
  EXPECT_EQ(tool->IsFinished(&out), 0);
  EXPECT_TRUE(out);
  EXPECT_EQ(tool->Terminate(), 0);
  EXPECT_EQ(tool->HandleEvent(&release, &handled), 0);
  });
}

}  // namespace
