// The text-selection service's factories and ranges, and the links found in
// the word of page text under a point.
#include <chrono>

#include "QuickLinks.h"
#include "TextCopy.h"
#include "ViewSupport.h"
#include "support-proxy/atom_of.h"

namespace {

using ct::Code;
using tst::At;
using tst::IndexOf;
using tst::Ptr;
using tst::Viewed;

// Counts its runs; sets nothing on the view and answers `code`.
class CountingFactory : public SOImpl::CppBLDocumentTextSelectionFactoryBase<CountingFactory> {
 public:
  // The factory keeps the pointer but doesn't own the counter, so the int has to outlive every run
  // of the factory.
  CountingFactory(int* runs, int32_t code) : runs_(runs), code_(code) {}
  // The run is counted before the code is returned, so a factory that answers with a failure is
  // counted too.
  int32_t CreateAndSetDocumentTextSelection(BLDocumentView*) {
    ++*runs_;
    return code_;
  }

 private:
  int* runs_;
  int32_t code_;
};

// Detach gives up the new object's reference and Attach adopts it, so the result holds exactly
// that one reference.
Ptr<BLDocumentTextSelectionFactory> Counting(int* runs, int32_t code) {
  auto made = CountingFactory::CreateInstance(runs, code);
  return Ptr<BLDocumentTextSelectionFactory>::Attach(static_cast<BLDocumentTextSelectionFactory*>(made.Detach()));
}

Ptr<BLTextSelectionService> Service() { return ct::Service<BLTextSelectionService>("BLTextSelectionService"); }

TEST(ControllerTextSelectionService, KindsRegisterOnceAndRunOnAView) {
  tst::Reported([&] {
    Viewed v("lines.pdf");
    ASSERT_TRUE(v.ok());
    auto service = Service();
    ASSERT_TRUE(service);
    // This kind already has a factory, which is why registering another under it is expected to
    // give 3.
    const uint32_t builtIn = SL::AtomOf("DocumentAllTextCopySelection");
    int runs = 0, later = 0;
    auto first = Counting(&runs, 0), second = Counting(&later, 0);
    // Three refusals, each with code 3: a kind that is taken, the atom 0xFFFFFFFF, and a null
    // factory.
    EXPECT_EQ(Code([&] { return service->RegisterDocumentTextSelectionFactory(builtIn, first.get()); }), 3);
    EXPECT_EQ(Code([&] { return service->RegisterDocumentTextSelectionFactory(0xFFFFFFFFu, first.get()); }), 3);
    EXPECT_EQ(Code([&] { return service->RegisterDocumentTextSelectionFactory(SL::AtomOf("TestKind"), nullptr); }), 3);
    // Withdrawing a kind that was never registered is no error and answers 0; only the atom
    // 0xFFFFFFFF is refused.
    EXPECT_EQ(service->UnregisterDocumentTextSelectionFactory(SL::AtomOf("TestNeverRegistered")), 0);
    EXPECT_EQ(Code([&] { return service->UnregisterDocumentTextSelectionFactory(0xFFFFFFFFu); }), 3);

    // Unknown kind: 3, and the view's selection stays.
    v.Select(0, 5);
    EXPECT_EQ(Code([&] { return service->CreateAndSetDocumentTextSelection(SL::AtomOf("TestKind"), v.view.get()); }), 3);
    EXPECT_TRUE(v.Selection());
    EXPECT_EQ(Code([&] { return service->CreateAndSetDocumentTextSelection(SL::AtomOf("TestKind"), nullptr); }), 3);

    // The first registration wins; running it drops the selection first.
    EXPECT_EQ(service->RegisterDocumentTextSelectionFactory(SL::AtomOf("TestKind"), first.get()), 0);
    EXPECT_EQ(Code([&] { return service->RegisterDocumentTextSelectionFactory(SL::AtomOf("TestKind"), second.get()); }), 3);
    EXPECT_EQ(service->CreateAndSetDocumentTextSelection(SL::AtomOf("TestKind"), v.view.get()), 0);
    // One run for `first` and none for `second` shows that the refused registration did not
    // replace the earlier one.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(later, 0);
    // The counting factory never touches the view, so the selection made by Select(0, 5) can only
    // have been dropped by the service.
    EXPECT_FALSE(v.Selection());
    EXPECT_EQ(service->UnregisterDocumentTextSelectionFactory(SL::AtomOf("TestKind")), 0);
    // Once withdrawn, the kind is unknown again and gives 3 as it did before registration.
    EXPECT_EQ(Code([&] { return service->CreateAndSetDocumentTextSelection(SL::AtomOf("TestKind"), v.view.get()); }), 3);
    // A factory's "no such slot" still counts as done; a failure leaves the
    // call as the factory's exception.
    auto absent = Counting(&runs, 1), failing = Counting(&runs, 5);
    ASSERT_EQ(service->RegisterDocumentTextSelectionFactory(SL::AtomOf("TestAbsent"), absent.get()), 0);
    ASSERT_EQ(service->RegisterDocumentTextSelectionFactory(SL::AtomOf("TestFailing"), failing.get()), 0);
    // The factory's 1 comes back from the service as 0, while the 5 below reaches the caller
    // unchanged.
    EXPECT_EQ(service->CreateAndSetDocumentTextSelection(SL::AtomOf("TestAbsent"), v.view.get()), 0);
    EXPECT_EQ(Code([&] { return service->CreateAndSetDocumentTextSelection(SL::AtomOf("TestFailing"), v.view.get()); }), 5);
    service->UnregisterDocumentTextSelectionFactory(SL::AtomOf("TestAbsent"));
    service->UnregisterDocumentTextSelectionFactory(SL::AtomOf("TestFailing"));

    // The built-in kind selects the whole text with the text-copy tool.
    EXPECT_EQ(service->CreateAndSetDocumentTextSelection(builtIn, v.view.get()), 0);
    auto selection = v.Selection();
    ASSERT_TRUE(selection);
    EXPECT_EQ(v.ToolName(), SL::AtomOf("TextSelect"));
    // The cast is unchecked; it relies on the built-in kind having set a TextCopySelection.
    auto caret = static_cast<controller_logic::TextCopySelection*>(selection.get())->Caret();
    EXPECT_EQ(IndexOf(v.doc, caret->Anchor()), 0);
    EXPECT_TRUE(caret->Caret() == tst::DocEnd(v.doc));
  });
}

TEST(ControllerTextSelectionService, TheBuiltInKindLeavesATextlessDocumentAlone) {
  tst::Reported([&] {
    const auto path = dt::Library::The().work / "textless.pdf";
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before it is opened below.
    std::ofstream(path, std::ios::binary) << ct::TextPdf({"", ""});
    auto views = SP::GetServiceAs<BLViewService>("BLViewService");
    Viewed v("lines.pdf");  // starts the library and registers the stand-in tool
    ASSERT_TRUE(v.ok());
    auto doc = ct::TestDocument::Open(path);
    ASSERT_TRUE(doc && doc->ok());
    BLDocumentView* raw = nullptr;
    views->CreateDocumentView(nullptr, doc.get(), &raw);
    auto view = Ptr<BLDocumentView>::Attach(raw);
    ASSERT_TRUE(view);
    const SLSizeI size{400, 400};
    view->InitialUpdate(&size);
    tst::Pump();
    // The answer is 0 although nothing gets selected, so a caller can't take 0 as proof of a
    // selection.
    EXPECT_EQ(Service()->CreateAndSetDocumentTextSelection(SL::AtomOf("DocumentAllTextCopySelection"), view.get()), 0);
    BLSelection* none = nullptr;
    view->GetSelection(&none);
    EXPECT_EQ(none, nullptr);
    // The view goes before the pump, so anything its release queues runs while the document and
    // `v` are still alive.
    view.reset();
    tst::Pump();
  });
}

TEST(ControllerTextSelectionService, RangesInEitherOrder) {
  tst::Reported([&] {
    auto doc = tst::OpenFixture("lines.pdf");
    ASSERT_TRUE(doc && doc->ok());
    auto service = Service();
    // The text begins "Hello world again", so 6 is the "w" and 11 the space after "d". The pairs
    // are forward, backward and empty.
    for (auto [first, last] : {std::pair{6, 11}, std::pair{11, 6}, std::pair{4, 4}}) {
      SCOPED_TRACE(std::to_string(first) + "-" + std::to_string(last));
      BLSelection* raw = nullptr;
      // The iterators from At are temporaries that live until the end of the full expression, so
      // their handles stay valid during the call.
      ASSERT_EQ(service->CreateTextSelection(doc.get(), At(doc, first).getHandle(), At(doc, last).getHandle(), &raw),
                0);
      auto selection = Ptr<BLSelection>::Attach(raw);
      auto caret = static_cast<controller_logic::TextCopySelection*>(selection.get())->Caret();
      // Both 6-11 and 11-6 give "world": the text follows document order, whichever end holds the
      // caret.
      EXPECT_EQ(controller_logic::SelectedText(*caret), first == last ? L"" : L"world");
      // The destination names the last position given: the caret.
      unsigned page = 9;
      SLRectF rect{};
      EXPECT_EQ(selection->GetDestination(&page, &rect), 0);
      SLQuad quad{};
      ZUVI_TRY_READ(PDECharIteratorGetQuad, At(doc, last).getHandle(), &quad);
      EXPECT_EQ(page, 0u);
      EXPECT_EQ(rect.x1, quad.p1.x);
    }
  });
}

// A view of stacked pages 1000 pixels apart, page space unscaled and
// unflipped, whose page content loads only when the test says so.
class LinkView : public pdview::DocumentViewStub<LinkView> {
 public:
  explicit LinkView(Ptr<BLDocument> document) : document_(std::move(document)) {}
  // Copying the pointer takes a new reference and Detach leaves it with the caller, who must
  // release it.
  int32_t GetDocument(BLDocument** out) {
    *out = Ptr<BLDocument>(document_).Detach();
    return 0;
  }
  // A miss still answers 0 and leaves `*out` untouched, so callers must preset it. For example y =
  // 1250 gives page 1 (1250 % 1000 = 250, below 300), while y = 500 falls in the gap. Negative y
  // is ruled out first because its remainder would also be below 300.
  int32_t GetPageAtPoint(const SLPointI* p, unsigned* out) {
    unsigned count = 0;
    document_->GetNumPages(&count);
    if (p->x >= 0 && p->y >= 0 && p->y % kPitch < kPageHeight && unsigned(p->y / kPitch) < count)
      *out = unsigned(p->y / kPitch);
    return 0;
  }
  // The page number isn't needed: the remainder alone gives the height on the page, so y = 1250
  // becomes 250 on page 1.
  int32_t MapPointToPage(unsigned, const SLPointI* p, SLPointF* out) {
    *out = SLPointF{float(p->x), float(p->y % kPitch)};
    return 0;
  }
  static constexpr int kPitch = 1000;
  static constexpr int kPageHeight = 300;

 private:
  Ptr<BLDocument> document_;
};

TEST(ControllerQuickLinks, AddressesInTheWordUnderThePoint) {
  tst::Reported([&] {
    // A page whose content was never read: nothing, even over text (the
    // first line's "m" at 20, 270).
    {
      // This is a separate document because the walk over `doc` further down reads its content,
      // which would spoil the unread case.
      auto fresh = tst::OpenFixture("links.pdf");
      ASSERT_TRUE(fresh && fresh->ok());
      auto made = LinkView::CreateInstance(Ptr<BLDocument>(fresh.get()));
      EXPECT_FALSE(controller_logic::_Detail::QuickLinks::GetLink(static_cast<BLDocumentView*>(made.get()),
                                                                  SL::PointI(24, 273)));
    }
    auto doc = tst::OpenFixture("links.pdf");
    ASSERT_TRUE(doc && doc->ok());
    auto made = LinkView::CreateInstance(Ptr<BLDocument>(doc.get()));
    auto* view = static_cast<BLDocumentView*>(made.get());
    // The document's text, to find each word's place.
    std::wstring text;
    // One element is pushed per step of the walk, so an index into `text` is also a character
    // index that At accepts.
    for (auto it = tst::DocBegin(doc); it != tst::DocEnd(doc); ++it) text.push_back(wchar_t(*it));
    // Averages two opposite corners and cuts to whole pixels. Corners (20, 280) and (28, 270) give
    // (24, 275), usable as a view point because LinkView leaves page 0 coordinates unchanged.
    auto centre = [&](int index) {
      SLQuad q{};
      ZUVI_TRY_READ(PDECharIteratorGetQuad, At(doc, index).getHandle(), &q);
      return SL::PointI(int((q.p1.x + q.p4.x) / 2), int((q.p1.y + q.p4.y) / 2));
    };
    // Walking the text above has read the page's content.
    ASSERT_TRUE(controller_logic::_Detail::QuickLinks::GetLink(view, SL::PointI(24, 273)));
    struct Row {
      const wchar_t* word;
      const wchar_t* link;  // null: none
    } rows[] = {
        {L"mailto:a@b.org", L"mailto:a@b.org"},
        {L"a@b.org", L"mailto:a@b.org"},
        {L"www.example.org.", L"www.example.org"},
        {L"(https://x.org/a?b=1)", L"https://x.org/a?b=1"},
        {L"HTTP://X.ORG", nullptr},
        {L"a@b.museum", L"mailto:a@b.muse"},
        {L"example.org", nullptr},
    };
    std::size_t from = 0;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.word, row.word + wcslen(row.word)));
      const std::size_t at = text.find(row.word, from);
      ASSERT_NE(at, std::wstring::npos);
      from = at + wcslen(row.word);
      // Any character of the word: its first, one inside, its last.
      for (std::size_t k : {std::size_t(0), std::size_t(2), wcslen(row.word) - 1}) {
        // In the bracketed row the first and last characters are the brackets themselves, and they
        // still lead to the link.
        auto link = controller_logic::_Detail::QuickLinks::GetLink(view, centre(int(at + k)));
        if (!row.link) {
          EXPECT_FALSE(link);
          continue;
        }
        ASSERT_TRUE(link);
        EXPECT_EQ(link->text, row.link);
        // The quads cover the whole word, not the link text: the bracketed row has 21 quads for a
        // 19-character link. The check must be fatal because front() on an empty vector is
        // undefined.
        ASSERT_EQ(link->quads.size(), wcslen(row.word));
        SLQuad q{};
        ZUVI_TRY_READ(PDECharIteratorGetQuad, At(doc, int(at)).getHandle(), &q);
        EXPECT_EQ(link->quads.front().p1.x, q.p1.x);
      }
    }
    // Between pages, beside the text, and without a view: nothing.
    EXPECT_FALSE(controller_logic::_Detail::QuickLinks::GetLink(view, SL::PointI(20, 500)));
    EXPECT_FALSE(controller_logic::_Detail::QuickLinks::GetLink(view, SL::PointI(390, 20)));
    EXPECT_FALSE(controller_logic::_Detail::QuickLinks::GetLink(nullptr, SL::PointI(20, 20)));
  });
}

}  // namespace

namespace {

TEST(ControllerQuickLinks, APageLongWordEndsWithoutALink) {
  tst::Reported([&] {
    // One word of 1,000,000 letters: the pattern gives up within its
    // complexity bound instead of running for ever or overflowing the stack.
    const auto path = dt::Library::The().work / "long-word.pdf";
    std::ofstream(path, std::ios::binary) << ct::TextPdf({std::string(1000000, 'a')});
    auto doc = ct::TestDocument::Open(path);
    ASSERT_TRUE(doc && doc->ok());
    auto made = LinkView::CreateInstance(Ptr<BLDocument>(doc.get()));
    auto* view = static_cast<BLDocumentView*>(made.get());
    // The content is read beforehand because GetLink finds nothing on an unread page, and the test
    // would then pass without matching anything.
    const auto page = tst::PageAt(doc, 0);
    { const ZUVI::ContentWrapper content = page.GetReadContent(); }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(controller_logic::_Detail::QuickLinks::GetLink(view, SL::PointI(22, 153)));
    // The time is compared only after GetLink has returned; the limit doesn't interrupt a long
    // run.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  });
}

}  // namespace
