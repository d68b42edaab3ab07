// The link and markup handlers of the annotation service on a fixture page
// shown in a test view: what a click, the keys, entering and the focus do.
#include <cmath>

#include "ActionTestSupport.h"
#include "AnnotHandlerBase.h"
#include "bl/Cursor.h"
#include "support-proxy/atom_of.h"

namespace {

using at::ActionDoc;
using ct::Ptr;

// The result is empty when the service has no handler for the subtype; Page::HandlerOf relies on
// that to choose the fallback.
Ptr<BLPDAnnotHandler> Handler(uint32_t subtype) {
  auto service = ct::Service<BLPDAnnotService>("BLPDAnnotService");
  EXPECT_TRUE(service);
  BLPDAnnotHandler* raw = nullptr;
  if (service) service->GetPDAnnotHandler(subtype, &raw);
  return Ptr<BLPDAnnotHandler>::Attach(raw);
}

// These are key codes, not characters: as a character, 36 would be a dollar sign.
constexpr uint32_t kReturn = 36;
constexpr uint32_t kSpace = 49;
constexpr uint32_t kTab = 48;

// The page's annotations by the left edge of their rectangles: the page
// lists them in an order of the model's and leaves out the pop-ups.
enum Annot { kOther = 0, kLinkWithAction = 11, kLinkWithDest = 12, kNote = 13, kFreeText = 100 };

// The objects are numbered from 5: the links are 5 and 6, the action 7, the note and its pop-up 8
// and 9, the free text and its pop-up 10 and 11, the widget 12. An object put in between shifts
// every later reference. The annotations that tests look up need left edges of their own, since
// Annot() finds them by that.
struct Page : ActionDoc {
  Page()
      : ActionDoc({"<< /Type /Annot /Subtype /Link /Rect [11 10 50 50] /A 7 0 R /Dest [3 0 R /Fit] >>",
                   "<< /Type /Annot /Subtype /Link /Rect [12 60 50 90] /Dest [3 0 R /FitH 100] >>",
                   "<< /S /Named /N /NextPage >>",
                   "<< /Type /Annot /Subtype /Text /Rect [50 60 13 20] /Popup 9 0 R >>",
                   "<< /Type /Annot /Subtype /Popup /Rect [60 60 160 120] /Parent 8 0 R >>",
                   "<< /Type /Annot /Subtype /FreeText /Rect [100 100 150 150] /DA (/Helv 12 Tf) /Popup 11 0 R >>",
                   "<< /Type /Annot /Subtype /Popup /Rect [60 60 160 120] /Parent 10 0 R >>",
                   "<< /Type /Annot /Subtype /Widget /Rect [0 0 5 5] >>"},
                  "5 0 R 6 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R") {}
  // Runs one hook of the handler of the k-th annotation's subtype.
  bool Up(int k, const SLPointI& at = {20, 20}) {
    // Starts false, so a true answer was written by the handler.
    bool handled = false;
    EXPECT_EQ(HandlerOf(k)->MouseUp(view.get(), 0, Annot(k).get(), &at, &handled), 0);
    return handled;
  }
  bool Down(int k, const SLPointI& at = {20, 20}) {
    bool handled = false;
    EXPECT_EQ(HandlerOf(k)->MouseDown(view.get(), 0, Annot(k).get(), &at, &handled), 0);
    return handled;
  }
  bool Key(int k, uint32_t key, bool down) {
    // Starts false for a key down and true for a key up, so a taken key down and a refused key up
    // must both be written by the handler.
    bool handled = !down;
    auto h = HandlerOf(k);
    EXPECT_EQ(down ? h->KeyDown(view.get(), 0, Annot(k).get(), key, &handled)
                   : h->KeyUp(view.get(), 0, Annot(k).get(), key, &handled),
              0);
    return handled;
  }
  // The annotation whose rectangle's left edge is at k.
  at::AnnotW Annot(int k) const {
    int32_t count = 0;
    at::Fn<PDPageGetNumAnnots_Proc>(PDPageGetNumAnnots_Slot)(page.get(), &count);
    for (int i = 0; i < count; ++i) {
      // The qualified name reaches the base's lookup by index. Unqualified, the call would come
      // back to this method and take i for a left edge.
      auto annot = ActionDoc::Annot(i);
      SLRectF r{};
      at::Fn<PDAnnotGetRect_Proc>(PDAnnotGetRect_Slot)(annot.get(), &r);
      // /Rect may name its corners in any order, so the left edge is the smaller x: [50 60 13 20]
      // is found at 13.
      if (int(std::fmin(r.x1, r.x2)) == k) return annot;
    }
    // The failure does not stop the test; the caller goes on with an empty annotation.
    ADD_FAILURE() << "no annotation at " << k;
    return {};
  }
  // The service's handler of the annotation's subtype.
  Ptr<BLPDAnnotHandler> HandlerOf(int k) { return HandlerOf(Annot(k)); }
  // Takes the annotation itself, so it also serves one that has no entry in the enum, such as a
  // square added by a test.
  static Ptr<BLPDAnnotHandler> HandlerOf(const at::AnnotW& annot) {
    // If the subtype cannot be read, this value stays and selects the fallback handler.
    uint32_t subtype = 0xFFFFFFFFu;
    at::Fn<PDAnnotGetSubtype_Proc>(PDAnnotGetSubtype_Slot)(annot.get(), &subtype);
    auto handler = Handler(subtype);
    return handler ? handler : Handler(0xFFFFFFFFu);
  }
};

TEST(ControllerLinkHandler, AClickRunsTheActionOrElseGoesToTheDestination) {
  Page p;
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p.Down(kLinkWithAction));
  EXPECT_EQ(p.view->nextPages, 0);
  // The release lies far outside /Rect [11 10 50 50] and still runs the link: the handler does not
  // test the position itself.
  EXPECT_TRUE(p.Up(kLinkWithAction, {500, 500}));
  EXPECT_EQ(p.view->nextPages, 1);
  // This link has a /Dest beside its /A, so an empty list shows that the action replaces the
  // destination and does not run along with it.
  EXPECT_TRUE(p.view->pages.empty());
  EXPECT_TRUE(p.Up(kLinkWithDest));
  // Object 3 is the document's only page, hence index 0.
  EXPECT_EQ(p.view->pages, (std::vector<int32_t>{0}));
  EXPECT_EQ(p.view->nextPages, 1);
}

TEST(ControllerLinkHandler, ReturnAndSpaceRunALinkOnKeyUpOnly) {
  Page p;
  ASSERT_TRUE(p.ok());
  // The key downs are taken, yet run nothing, as the two checks after the loop show.
  for (uint32_t key : {kReturn, kSpace}) {
    EXPECT_TRUE(p.Key(kLinkWithAction, key, true));
    EXPECT_TRUE(p.Key(kLinkWithDest, key, true));
  }
  EXPECT_EQ(p.view->nextPages, 0);
  EXPECT_TRUE(p.view->pages.empty());
  EXPECT_FALSE(p.Key(kLinkWithAction, kTab, true));
  EXPECT_FALSE(p.Key(kLinkWithAction, kTab, false));
  EXPECT_EQ(p.view->nextPages, 0);
  EXPECT_TRUE(p.Key(kLinkWithAction, kReturn, false));
  EXPECT_TRUE(p.Key(kLinkWithAction, kSpace, false));
  EXPECT_TRUE(p.Key(kLinkWithDest, kSpace, false));
  // Return and Space on the first link make two; the one page change comes from Space on the
  // second.
  EXPECT_EQ(p.view->nextPages, 2);
  EXPECT_EQ(p.view->pages.size(), 1u);
}

TEST(ControllerAnnotPolicies, EnteringALinkOrANoteShowsThePointingHand) {
  Page p;
  ASSERT_TRUE(p.ok());
  auto cursor = ct::Service<BLCursor>("BLCursor");
  ASSERT_TRUE(cursor);
  // The widget comes last, after three annotations that left the pointing hand behind.
  for (int k : {kLinkWithAction, kNote, kFreeText, kOther}) {
    SCOPED_TRACE(k);
    // The cursor is shared and stays as it was last set, so each round starts from a shape that
    // entering has to change.
    ASSERT_EQ(cursor->SetCursor(kBLCursorIBeam), 0);
    ASSERT_EQ(p.HandlerOf(k)->MouseEnter(p.view.get(), 0, p.Annot(k).get()), 0);
    // The arrow is neither of the expected shapes, so a GetCursor that wrote nothing would fail
    // the check.
    BLCursorType now = kBLCursorArrow;
    ASSERT_EQ(cursor->GetCursor(&now), 0);
    EXPECT_EQ(now, k == kOther ? kBLCursorIBeam : kBLCursorPointingHand);
    // Leaving does not set it back.
    ASSERT_EQ(p.HandlerOf(k)->MouseExit(p.view.get(), 0, p.Annot(k).get()), 0);
    ASSERT_EQ(cursor->GetCursor(&now), 0);
    EXPECT_EQ(now, k == kOther ? kBLCursorIBeam : kBLCursorPointingHand);
  }
}

TEST(ControllerMarkupHandler, ANoteOpensItsPopupAtTheClickOrAtItsMappedCorner) {
  Page p;
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p.Down(kNote, {30, 40}));
  EXPECT_TRUE(p.view->popups.empty());
  EXPECT_TRUE(p.Up(kNote, {30, 40}));
  EXPECT_TRUE(p.Key(kNote, kReturn, true));
  // Still the one pop-up of the click: the key down was taken but opened nothing.
  EXPECT_EQ(p.view->popups.size(), 1u);
  EXPECT_TRUE(p.Key(kNote, kReturn, false));
  EXPECT_TRUE(p.Key(kNote, kSpace, false));
  EXPECT_FALSE(p.Key(kNote, kTab, false));
  // One from the click, one from Return and one from Space; Tab adds none.
  ASSERT_EQ(p.view->popups.size(), 3u);
  EXPECT_EQ(p.view->popups[0].x, 30);
  EXPECT_EQ(p.view->popups[0].y, 40);
  // The corners of /Rect [50 60 13 20] in any order: the lower left is (13, 20).
  EXPECT_EQ(p.view->popups[1].x, 13 + at::ActionView::kShiftX);
  EXPECT_EQ(p.view->popups[1].y, 20 + at::ActionView::kShiftY);

  EXPECT_EQ(p.view->popups.size(), 3u);
}

TEST(ControllerAnnotPolicies, OnlyAMarkupAnnotationReportsItsFocus) {
  Page p;
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(p.HandlerOf(kLinkWithAction)->Focus(p.view.get(), 0, p.Annot(kLinkWithAction).get()), 0);
  EXPECT_TRUE(p.view->focused.empty());
  // Kept in a variable so that the record is held until its pointer is compared below.
  const auto note = p.Annot(kNote);
  ASSERT_EQ(p.HandlerOf(kNote)->Focus(p.view.get(), 0, note.get()), 0);
  ASSERT_EQ(p.view->focused.size(), 1u);
  EXPECT_EQ(p.view->focused[0].first, 0u);
  EXPECT_EQ(p.view->focused[0].second, note.get());
  EXPECT_EQ(p.view->nextPages, 0);
}

TEST(ControllerMarkupHandler, SwitchingThePopupChecksItsArguments) {
  Page p;
  ASSERT_TRUE(p.ok());
  using controller_logic::SwitchPopupAnnotationVisibility;
  const SLPointI at{1, 2};
  EXPECT_EQ(SwitchPopupAnnotationVisibility::Call(nullptr, 0, p.Annot(kNote).get(), at), 3);
  EXPECT_EQ(SwitchPopupAnnotationVisibility::Call(p.view.get(), 0, nullptr, at), 3);
  // A link has no pop-up to switch: that counts as success with nothing opened, unlike a missing
  // argument.
  EXPECT_EQ(SwitchPopupAnnotationVisibility::Call(p.view.get(), 0, p.Annot(kLinkWithDest).get(), at), 0);
  EXPECT_TRUE(p.view->popups.empty());
  EXPECT_EQ(SwitchPopupAnnotationVisibility::Call(p.view.get(), 0, p.Annot(kNote).get(), at), 0);
  EXPECT_EQ(p.view->popups.size(), 1u);
}

TEST(ControllerMarkupHandler, AFreeTextOrAMarkupWithoutAPopupOpensNothingYetIsHandled) {
  Page p;
  ASSERT_TRUE(p.ok());
  // Every markup read from a file is given a pop-up; a square made through
  // the interface without a record has none, also once on the page.
  _PDAnnotRec* rawSquare = nullptr;
  ASSERT_EQ(at::Fn<PDAnnotCreate_Proc>(PDAnnotCreate_Slot)(p.doc->doc(), SL::AtomOf("Square"), nullptr, &rawSquare), 0);
  const at::AnnotW square(rawSquare, true);
  ASSERT_EQ(at::Fn<PDPageAddAnnot_Proc>(PDPageAddAnnot_Slot)(p.page.get(), -1, square.get()), 0);
  const auto popupOf = [](const at::AnnotW& annot) {
    _PDAnnotRec* raw = nullptr;
    EXPECT_EQ(at::Fn<PDMarkupAnnotGetPopup_Proc>(PDMarkupAnnotGetPopup_Slot)(annot.get(), &raw), 0);
    return at::AnnotW(raw, true);
  };
  // The two cases differ: the square has no pop-up at all, while the free text has one that must
  // stay closed.
  EXPECT_FALSE(popupOf(square));
  const auto freeText = p.Annot(kFreeText);
  uint32_t subtype = 0;
  ASSERT_EQ(at::Fn<PDAnnotGetSubtype_Proc>(PDAnnotGetSubtype_Slot)(freeText.get(), &subtype), 0);
  EXPECT_EQ(subtype, SL::AtomOf("FreeText"));
  EXPECT_TRUE(popupOf(freeText));

  for (const at::AnnotW* annot : {&freeText, &square}) {
    auto handler = Page::HandlerOf(*annot);
    ASSERT_TRUE(handler);
    const SLPointI at{120, 120};
    bool handled = false;
    EXPECT_EQ(handler->MouseUp(p.view.get(), 0, annot->get(), &at, &handled), 0);
    EXPECT_TRUE(handled);
    for (uint32_t key : {kReturn, kSpace}) {
      // Reset for each key, so the answer to the one before cannot pass for this one.
      handled = false;
      EXPECT_EQ(handler->KeyUp(p.view.get(), 0, annot->get(), key, &handled), 0);
      EXPECT_TRUE(handled);
    }
  }
  EXPECT_TRUE(p.view->popups.empty());
  // The note beside them still opens.
  EXPECT_TRUE(p.Up(kNote));
  EXPECT_EQ(p.view->popups.size(), 1u);
}

}  // namespace
