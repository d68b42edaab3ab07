// Glyph outlines kept from one drawing call to the next: by the render
// context across pages, and by the memo itself within its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "GlyphOutlines.h"
#include "RenderTestSupport.h"

using prt::Canvas;
using prt::TestDoc;

namespace {

using Pixels = std::vector<uint32_t>;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

Pixels Draw(const TestDoc& doc, PageRenderContext* context) {
  Canvas canvas(200, 200);
  canvas.target->SetCTM(&prt::kFlip);
  EXPECT_EQ(prt::DrawPage(doc, canvas.target.get(), prt::kAll, {nullptr, nullptr, nullptr}, context), 0);
  Pixels pixels;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) pixels.push_back(canvas.Pixel(x, y));
  return pixels;
}

pdview::Ptr<PageRenderContext> NewContext() {
  PageRenderContext* raw = nullptr;
  EXPECT_EQ(prt::PageService()->CreateRenderContext(&raw), 0);
  return pdview::Ptr<PageRenderContext>::Attach(raw);
}

void PurgeGlyphMasks() {
  const pdview::Ptr<RenderService> service = prt::Service();
  service->so_Invoke(service.get(), kGPurgeGlyphCache);
}

// Pages of the same codes in two faces, drawn one after another with one
// render context (and so with the outlines earlier pages kept), with the
// context's caches and the glyph masks purged between some of them: each
// page draws what it draws with a context of its own.
TEST(GlyphOutlinesAcrossPages, SameCodesInAnotherFaceOrAfterAPurgeDrawTheirOwnGlyphs) {
  const std::string resources = "<< /Font << /F1 5 0 R /F2 6 0 R >> >>";
  const std::vector<std::string> fonts{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                       "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"};
  auto page = [&](const std::string& text) { return prt::OnePagePdf("0 g BT " + text + " ET", resources, fonts); };
  TestDoc sans(page("/F1 30 Tf 10 120 Td (Rag egg) Tj 0 -50 Td (gaR) Tj"));
  TestDoc serif(page("/F2 30 Tf 10 120 Td (Rag egg) Tj 0 -50 Td (gaR) Tj"));
  // Both faces on one page, at the places the pages above put them.
  TestDoc both(page("/F2 30 Tf 10 120 Td (Rag egg) Tj /F1 30 Tf 0 -50 Td (gaR) Tj"));
  ASSERT_TRUE(sans.ok() && serif.ok() && both.ok());
  const Pixels sansAlone = Draw(sans, NewContext().get());
  const Pixels serifAlone = Draw(serif, NewContext().get());
  const Pixels bothAlone = Draw(both, NewContext().get());
  ASSERT_GT(std::count_if(sansAlone.begin(), sansAlone.end(), [](uint32_t p) { return p != kWhite; }), 200);
  // The faces differ where they share codes, so a glyph of the wrong face shows.
  ASSERT_NE(sansAlone, serifAlone);
  ASSERT_NE(bothAlone, sansAlone);
  ASSERT_NE(bothAlone, serifAlone);

  enum Purge { kNone, kContext, kMasks, kBoth };
  struct Step {
    const char* what;
    const TestDoc& doc;
    Purge before;
    const Pixels& want;
  } steps[] = {
      {"sans first", sans, kNone, sansAlone},
      {"serif after sans", serif, kNone, serifAlone},
      {"both faces after both pages", both, kNone, bothAlone},
      {"sans again", sans, kNone, sansAlone},
      {"serif after the context's caches went", serif, kContext, serifAlone},
      {"sans after the glyph masks went", sans, kMasks, sansAlone},
      {"both after everything went", both, kBoth, bothAlone},
      {"serif last", serif, kNone, serifAlone},
  };
  const pdview::Ptr<PageRenderContext> context = NewContext();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.before == kContext || s.before == kBoth) {
      ASSERT_EQ(context->PurgeCaches(), 0);
    }
    if (s.before == kMasks || s.before == kBoth) PurgeGlyphMasks();
    EXPECT_TRUE(Draw(s.doc, context.get()) == s.want);
  }
}

// What the context's memo counts, read between drawings.
size_t CountInMemo(PageRenderContext* context, size_t (pdview::GlyphOutlines::*count)() const) {
  GlyphOutlinesLoan loan = PageRenderContext_LendGlyphOutlines(context);
  const size_t n = (*loan.glyphs.*count)();
  PageRenderContext_GiveBackGlyphOutlines(context, std::move(loan));
  return n;
}

// Fonts the memo holds follow the pages begun too: the two
// fonts of an early page (a document of its own, so its fonts are not the
// later pages') are let go once that page is long gone, the font every
// later page draws stays held, and every page still draws as it does alone.
TEST(GlyphOutlinesAcrossPages, FontsOfPagesLongGoneAreLetGo) {
  const std::string resources = "<< /Font << /F1 5 0 R /F2 6 0 R >> >>";
  const std::vector<std::string> fonts{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                       "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"};
  auto page = [&](const std::string& text) { return prt::OnePagePdf("0 g BT " + text + " ET", resources, fonts); };
  TestDoc early(page("/F1 30 Tf 10 120 Td (Rag) Tj /F2 30 Tf 0 -50 Td (egg) Tj"));
  TestDoc late(page("/F2 30 Tf 10 120 Td (egg) Tj"));
  ASSERT_TRUE(early.ok() && late.ok());
  const Pixels earlyAlone = Draw(early, NewContext().get());
  const Pixels lateAlone = Draw(late, NewContext().get());
  const pdview::Ptr<PageRenderContext> context = NewContext();
  auto heldFonts = [&] { return CountInMemo(context.get(), &pdview::GlyphOutlines::HeldFonts); };
  auto begin = [&] { ASSERT_EQ(context->so_Invoke(context.get(), kPageRenderContextPageBegun), SOResult::kOk); };
  begin();
  EXPECT_TRUE(Draw(early, context.get()) == earlyAlone);
  ASSERT_EQ(heldFonts(), 2u);
  // Within the pages kept, the early page's fonts stay held beside the late one's.
  for (uint64_t k = 0; k < pdview::GlyphOutlines::kKeptPages; ++k) {
    begin();
    EXPECT_TRUE(Draw(late, context.get()) == lateAlone);
  }
  EXPECT_EQ(heldFonts(), 3u);
  for (uint64_t k = 0; k < 2; ++k) {
    begin();
    EXPECT_TRUE(Draw(late, context.get()) == lateAlone);
  }
  EXPECT_EQ(heldFonts(), 1u);
  begin();
  EXPECT_TRUE(Draw(early, context.get()) == earlyAlone);
  EXPECT_EQ(heldFonts(), 3u);
}

// A glyph is known by its face and number, not by the size it is set at:
// two letters at three sizes are keyed once each, and the page draws as it
// does in a context of its own, again from the keys alone.
TEST(GlyphOutlinesAcrossPages, AGlyphAtEverySizeIsOneKey) {
  const std::string resources = "<< /Font << /F1 5 0 R >> >>";
  const std::vector<std::string> fonts{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  TestDoc sizes(prt::OnePagePdf(
      "0 g BT /F1 10 Tf 10 120 Td (egg) Tj /F1 20 Tf 0 -30 Td (egg) Tj /F1 33 Tf 0 -50 Td (ge) Tj ET", resources,
      fonts));
  ASSERT_TRUE(sizes.ok());
  const Pixels alone = Draw(sizes, NewContext().get());
  const pdview::Ptr<PageRenderContext> context = NewContext();
  auto keys = [&] { return CountInMemo(context.get(), &pdview::GlyphOutlines::KeyCount); };
  for (int again = 0; again < 2; ++again) {
    EXPECT_TRUE(Draw(sizes, context.get()) == alone) << again;
    EXPECT_EQ(keys(), 2u) << "e and g, whatever their size";
  }
}

// Outlines given back idle go to the thread that gave them back when it
// draws again, whoever gave back others since; a thread with none of its own
// takes the ones idle longest.
TEST(GlyphOutlinesAcrossPages, AThreadGetsBackTheOutlinesItGaveBack) {
  const pdview::Ptr<PageRenderContext> context = NewContext();
  auto lend = [&] { return PageRenderContext_LendGlyphOutlines(context.get()); };
  auto giveBack = [&](GlyphOutlinesLoan loan) { PageRenderContext_GiveBackGlyphOutlines(context.get(), std::move(loan)); };
  GlyphOutlinesLoan a = lend();
  const pdview::GlyphOutlines* const mine = a.glyphs.get();
  const pdview::GlyphOutlines* other = nullptr;
  // Another thread borrows while this one holds its outlines, and gives its
  // own back after this one has.
  std::promise<void> lent, givenBack;
  std::thread drawer([&] {
    GlyphOutlinesLoan b = lend();
    other = b.glyphs.get();
    lent.set_value();
    givenBack.get_future().wait();
    giveBack(std::move(b));
  });
  lent.get_future().wait();
  giveBack(std::move(a));
  givenBack.set_value();
  drawer.join();
  ASSERT_NE(mine, other);

  GlyphOutlinesLoan again = lend();
  EXPECT_EQ(again.glyphs.get(), mine);
  giveBack(std::move(again));
  // Idle now: the other thread's, then this one's.
  std::thread([&] {
    GlyphOutlinesLoan fresh = lend();
    EXPECT_EQ(fresh.glyphs.get(), other);
    giveBack(std::move(fresh));
  }).join();
  EXPECT_EQ(lend().glyphs.get(), mine);
}

// A memo of many outlines: the ones drawn lately stay when it outgrows its
// bound, those not drawn for longest go, and an outline is never answered
// with another's geometry, even one of the same hash.
class GlyphOutlinesMemo : public testing::Test {
 protected:
  using Recorded = pdview::GlyphOutlines::Recorded;

  // An outline of `words` words (a move, then lines) told apart by `seed`.
  static Recorded Outline(int seed, size_t words) {
    Recorded r;
    r.Clear();
    r.Add(Recorded::kMove, SLPointF{static_cast<float>(seed), 0});
    for (size_t n = 3; n < words; n += 3) r.Add(Recorded::kLine, SLPointF{static_cast<float>(n), 1});
    return r;
  }
  pdview::Ptr<GGeometry> Geometry() {
    GGeometry* raw = nullptr;
    prt::Service()->CreateGeometry(&raw);
    return pdview::Ptr<GGeometry>::Attach(raw);
  }
  // What a trim keeps of the budget at most.
  size_t Trimmed() const {
    constexpr size_t kQuarters = 4;
    return memo.Budget() / kQuarters * pdview::GlyphOutlines::kTrimmedQuarters;
  }
  pdview::GlyphOutlines memo;
};

TEST_F(GlyphOutlinesMemo, LatelyDrawnOutlinesOutliveOldOnesAndHashesNeverStandInForOutlines) {
  constexpr size_t kWords = 3000;  // an outline's words: some 175 fill the memo
  const int filling = static_cast<int>(pdview::GlyphOutlines::kFirstBudget / kWords) + 1;
  std::vector<Recorded> outlines;
  std::vector<GGeometry*> made;
  for (int k = 0; k < filling; ++k) outlines.push_back(Outline(k, kWords));
  memo.UseService(prt::Service());
  // One outline a run; outline 0 drawn again in every run.
  for (int k = 0; k < filling; ++k) {
    memo.StartRun();
    const pdview::Ptr<GGeometry> g = Geometry();
    ASSERT_TRUE(g);
    ASSERT_TRUE(memo.Keep(outlines[k], outlines[k].Hash(), g));
    made.push_back(g.get());
    if (k > 0) {
      EXPECT_EQ(memo.Find(outlines[0], outlines[0].Hash()), made[0]);
    }
  }
  ASSERT_GT(memo.Words(), memo.Budget());
  memo.StartRun();
  EXPECT_LE(memo.Words(), Trimmed());
  EXPECT_EQ(memo.Find(outlines[0], outlines[0].Hash()), made[0]);
  EXPECT_EQ(memo.Find(outlines[filling - 1], outlines[filling - 1].Hash()), made[filling - 1]);
  EXPECT_EQ(memo.Find(outlines[1], outlines[1].Hash()), nullptr);
  // What stays is outline 0 and the newest ones, every one found with its
  // own geometry where the purge left it.
  const size_t newest = memo.Count() - 1;
  ASSERT_GT(newest, 1u);
  for (int k = 1; k < filling; ++k) {
    const bool stays = static_cast<size_t>(filling - k) <= newest;
    EXPECT_EQ(memo.Find(outlines[k], outlines[k].Hash()), stays ? made[k] : nullptr) << k;
  }

  // Another outline filed under a kept one's hash is neither found nor kept.
  const Recorded other = Outline(-1, kWords);
  const uint64_t taken = outlines[0].Hash();
  EXPECT_EQ(memo.Find(other, taken), nullptr);
  EXPECT_FALSE(memo.Keep(other, taken, Geometry()));
  EXPECT_EQ(memo.Find(other, taken), nullptr);
  EXPECT_EQ(memo.Find(outlines[0], taken), made[0]);
  // Nor is one as long as a kept one that differs from it in one word only:
  // a point halfway along (a word the hash does not sample), or the sign of
  // the zero it starts at.
  struct Variant {
    const char* name;
    size_t line;  // which segment moves (0: the move)
    SLPointF to;
  };
  const Variant variants[] = {
      {"a point halfway", kWords / 6, SLPointF{static_cast<float>(3 * (kWords / 6)), 2}},
      {"a negative zero", 0, SLPointF{0, -0.0f}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    Recorded near;
    near.Clear();
    near.Add(Recorded::kMove, v.line == 0 ? v.to : SLPointF{0, 0});
    for (size_t n = 3, line = 1; n < kWords; n += 3, ++line)
      near.Add(Recorded::kLine, line == v.line ? v.to : SLPointF{static_cast<float>(n), 1});
    ASSERT_EQ(near.Size(), outlines[0].Size());
    ASSERT_FALSE(near == outlines[0]);
    EXPECT_EQ(memo.Find(near, taken), nullptr);
  }

  // Outlines of another render service (here none) are not handed out.
  memo.UseService(pdview::Ptr<RenderService>());
  EXPECT_EQ(memo.Find(outlines[0], taken), nullptr);
  EXPECT_EQ(memo.Count(), 0u);
}

// Glyph keys name the outlines they were kept with: when old outlines go
// and the others move, each key that stays finds its own outline's
// geometry, the keys of outlines that went find nothing, and a glyph known
// to draw nothing stays known.
TEST_F(GlyphOutlinesMemo, KeysFollowTheirOutlinesWhenOldOnesGo) {
  constexpr size_t kWords = 3000;
  const int filling = static_cast<int>(pdview::GlyphOutlines::kFirstBudget / kWords) + 1;
  constexpr uint64_t kFace = 1;
  auto key = [](int glyph) { return pdview::GlyphOutlines::GlyphKey{kFace, static_cast<uint32_t>(glyph), 0}; };
  using Known = pdview::GlyphOutlines::Known;
  memo.UseService(prt::Service());
  std::vector<GGeometry*> made;
  memo.StartRun();
  memo.KeepGlyph(key(-1), pdview::GlyphOutlines::kNoEntry);
  for (int k = 0; k < filling; ++k) {
    memo.StartRun();
    const Recorded outline = Outline(k, kWords);
    const pdview::Ptr<GGeometry> g = Geometry();
    uint32_t entry = pdview::GlyphOutlines::kNoEntry;
    ASSERT_TRUE(memo.Keep(outline, outline.Hash(), g, &entry));
    memo.KeepGlyph(key(k), entry);
    made.push_back(g.get());
    // The first glyph is drawn again in every run, by its key alone.
    GGeometry* found = nullptr;
    ASSERT_EQ(memo.FindGlyph(key(0), &found), Known::kGeometry);
    EXPECT_EQ(found, made[0]);
  }
  memo.StartRun();
  ASSERT_LE(memo.Words(), Trimmed());
  int stayed = 0;
  for (int k = 0; k < filling; ++k) {
    const Recorded outline = Outline(k, kWords);
    GGeometry* const kept = memo.Find(outline, outline.Hash());
    GGeometry* found = nullptr;
    const Known known = memo.FindGlyph(key(k), &found);
    EXPECT_EQ(known, kept ? Known::kGeometry : Known::kNo) << k;
    if (kept && known == Known::kGeometry) {
      EXPECT_EQ(found, made[k]) << k;
      ++stayed;
    }
  }
  // Some went, and more than the first stayed, so that entries moved.
  EXPECT_GT(stayed, 2);
  EXPECT_LT(stayed, filling);
  GGeometry* none = nullptr;
  EXPECT_EQ(memo.FindGlyph(key(-1), &none), Known::kEmpty);
  memo.Clear();
  EXPECT_EQ(memo.FindGlyph(key(0), &none), Known::kNo);
  EXPECT_EQ(memo.FindGlyph(key(-1), &none), Known::kNo);
}

// Glyphs kept by their keys alone, drawn in rounds, each glyph in a run of
// its own. Glyphs drawn once leave the budget where it starts, and the words
// kept within it; glyphs that come back after the budget let them go grow
// it, until it holds them all or reaches its bound; a glyph let go and kept
// again is found with its new geometry.
TEST_F(GlyphOutlinesMemo, GlyphsThatComeBackGrowTheBudgetUpToItsBound) {
  using GO = pdview::GlyphOutlines;
  constexpr size_t kWords = 3000;
  constexpr uint64_t kFace = 1;
  auto key = [](int glyph) { return GO::GlyphKey{kFace, static_cast<uint32_t>(glyph), 0}; };
  struct Case {
    const char* name;
    size_t glyphs;
    int rounds;
    size_t budget;       // at the end; 0: more than it started at
    bool lastRoundKept;  // the last round found every glyph by its key
  } cases[] = {
      {"drawn once", 2 * GO::kFirstBudget / kWords, 1, GO::kFirstBudget, false},
      {"back every round, within the bound", GO::kFirstBudget / kWords + 8, 6, 0, true},
      {"back every round, past the bound", 2 * GO::kMaxWords / kWords, 3, GO::kMaxWords, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memo.Clear();
    memo.UseService(prt::Service());
    size_t built = 0;
    for (int round = 0; round < c.rounds; ++round) {
      built = 0;
      for (size_t k = 0; k < c.glyphs; ++k) {
        memo.StartRun();
        ASSERT_LE(memo.Words(), memo.Budget());
        GGeometry* found = nullptr;
        if (memo.FindGlyph(key(static_cast<int>(k)), &found) == GO::Known::kGeometry) continue;
        const pdview::Ptr<GGeometry> g = Geometry();
        ASSERT_TRUE(memo.KeepUnder(key(static_cast<int>(k)), kWords, g));
        ++built;
        ASSERT_EQ(memo.FindGlyph(key(static_cast<int>(k)), &found), GO::Known::kGeometry);
        EXPECT_EQ(found, g.get());
      }
    }
    if (c.budget != 0) {
      EXPECT_EQ(memo.Budget(), c.budget);
    } else {
      EXPECT_GT(memo.Budget(), GO::kFirstBudget);
    }
    EXPECT_LE(memo.Budget(), GO::kMaxWords);
    EXPECT_EQ(built == 0, c.lastRoundKept) << built;
  }
}

// Glyphs kept under their keys and drawn once each go when their trial
// ends, so that the memo holds about a trial's words of them however many
// were drawn, while glyphs found again stay. A glyph back after its trial
// ended, long ago (its entry filed away) or lately (its entry still in
// place), is not found, is kept again for good, and grows the trial rather
// than the budget.
TEST_F(GlyphOutlinesMemo, GlyphsDrawnOnceGoAfterTheirTrialAndThoseDrawnAgainStay) {
  using GO = pdview::GlyphOutlines;
  constexpr size_t kWords = 300;
  constexpr size_t kTrialGlyphs = GO::kFirstTrial / kWords + 1;  // one past a trial
  auto key = [](size_t glyph) { return GO::GlyphKey{1, static_cast<uint32_t>(glyph), 0}; };
  struct Case {
    const char* name;
    size_t kept;  // glyphs found again, first
    size_t once;  // then glyphs drawn once, the first of them drawn again last
  } cases[] = {
      {"long gone", 1, 4 * kTrialGlyphs},
      {"lately gone", 2 * kTrialGlyphs, kTrialGlyphs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memo.Clear();
    memo.UseService(prt::Service());
    size_t next = 0;
    GGeometry* found = nullptr;
    auto drawOnce = [&](size_t count) {
      for (const size_t end = next + count; next < end; ++next) {
        memo.StartRun();
        ASSERT_TRUE(memo.KeepUnder(key(next), kWords, Geometry())) << next;
        EXPECT_LE(memo.TrialWords(), memo.Trial() + kWords);
      }
    };
    std::vector<pdview::Ptr<GGeometry>> kept;
    for (; next < c.kept; ++next) {
      memo.StartRun();
      kept.push_back(Geometry());
      ASSERT_TRUE(memo.KeepUnder(key(next), kWords, kept.back()));
      memo.StartRun();
      ASSERT_EQ(memo.FindGlyph(key(next), &found), GO::Known::kGeometry);
    }
    const size_t back = next;
    drawOnce(c.once);
    memo.StartRun();
    EXPECT_LE(memo.Words(), (c.kept + 1) * kWords + GO::kFirstTrial);
    EXPECT_EQ(memo.Trial(), GO::kFirstTrial);
    EXPECT_EQ(memo.FindGlyph(key(next - 1), &found), GO::Known::kGeometry);
    EXPECT_EQ(memo.FindGlyph(key(back), &found), GO::Known::kNo);
    const pdview::Ptr<GGeometry> again = Geometry();
    ASSERT_TRUE(memo.KeepUnder(key(back), kWords, again));
    EXPECT_EQ(memo.Trial(), GO::kFirstTrial + kWords);
    EXPECT_EQ(memo.Budget(), GO::kFirstBudget);
    // Others drawn once meanwhile end many trials; it is not on one.
    drawOnce(4 * kTrialGlyphs);
    memo.StartRun();
    ASSERT_EQ(memo.FindGlyph(key(back), &found), GO::Known::kGeometry);
    EXPECT_EQ(found, again.get());
    for (size_t k = 0; k < c.kept; ++k) {
      ASSERT_EQ(memo.FindGlyph(key(k), &found), GO::Known::kGeometry) << k;
      EXPECT_EQ(found, kept[k].get()) << k;
    }
  }
}

// Past the keys' bound the keys go, and with them the outlines kept under a
// key alone, which nothing else finds; an outline filed by its words stays.
TEST_F(GlyphOutlinesMemo, OutlinesKeptUnderKeysGoWithTheKeys) {
  using GO = pdview::GlyphOutlines;
  constexpr size_t kWords = 9;
  memo.UseService(prt::Service());
  memo.StartRun();
  const Recorded filed = Outline(-1, kWords);
  const pdview::Ptr<GGeometry> own = Geometry();
  ASSERT_TRUE(memo.Keep(filed, filed.Hash(), own));
  const pdview::Ptr<GGeometry> shared = Geometry();
  for (size_t k = 0; k <= GO::kMaxKeys; ++k)
    ASSERT_TRUE(memo.KeepUnder(GO::GlyphKey{1, static_cast<uint32_t>(k), 0}, kWords, shared)) << k;
  ASSERT_EQ(memo.Count(), GO::kMaxKeys + 2);
  memo.StartRun();
  EXPECT_EQ(memo.KeyCount(), 0u);
  EXPECT_EQ(memo.Count(), 1u);
  EXPECT_EQ(memo.Words(), kWords);
  EXPECT_EQ(memo.Find(filed, filed.Hash()), own.get());
}

// Runs started while another is open (text in the pattern that fills a
// run's glyphs) evict nothing: the open run's geometries stay until it ends.
TEST_F(GlyphOutlinesMemo, AnOpenRunKeepsWhatItFoundThroughRunsInsideIt) {
  constexpr size_t kWords = 3000;
  const int filling = static_cast<int>(pdview::GlyphOutlines::kFirstBudget / kWords) + 1;
  memo.UseService(prt::Service());
  std::vector<Recorded> outlines;
  std::vector<pdview::Ptr<GGeometry>> made;
  for (int k = 0; k < filling; ++k) {
    outlines.push_back(Outline(k, kWords));
    made.push_back(Geometry());
  }
  {
    pdview::GlyphOutlines::Run outer(memo);
    ASSERT_TRUE(memo.Keep(outlines[0], outlines[0].Hash(), made[0]));
    for (int k = 1; k < filling; ++k) {
      pdview::GlyphOutlines::Run inner(memo);
      ASSERT_TRUE(memo.Keep(outlines[k], outlines[k].Hash(), made[k]));
    }
    ASSERT_GT(memo.Words(), memo.Budget());
    const pdview::GlyphOutlines::Run last(memo);
    EXPECT_EQ(memo.Count(), static_cast<size_t>(filling));
    EXPECT_EQ(memo.Find(outlines[0], outlines[0].Hash()), made[0].get());
  }
  // With no run open the bound holds again.
  const pdview::GlyphOutlines::Run next(memo);
  EXPECT_LE(memo.Words(), Trimmed());
  EXPECT_EQ(memo.Find(outlines[filling - 1], outlines[filling - 1].Hash()), made[filling - 1].get());
}

// Enough outlines that the table grows several times and many of them
// first look in a place another one took: each is kept, each is found with
// its own geometry, and outlines never kept are not found among them.
TEST_F(GlyphOutlinesMemo, ManyOutlinesAreEachFoundWithTheirOwnGeometry) {
  constexpr int kOutlines = 3000;
  constexpr int kNeverKept = 300;
  constexpr size_t kWords = 9;  // a move and two lines
  memo.UseService(prt::Service());
  memo.StartRun();
  std::vector<Recorded> outlines;
  std::vector<pdview::Ptr<GGeometry>> made;
  for (int k = 0; k < kOutlines; ++k) {
    outlines.push_back(Outline(k, kWords));
    made.push_back(Geometry());
    ASSERT_TRUE(made.back());
    ASSERT_TRUE(memo.Keep(outlines.back(), outlines.back().Hash(), made.back())) << k;
  }
  EXPECT_EQ(memo.Count(), static_cast<size_t>(kOutlines));
  EXPECT_EQ(memo.Words(), kOutlines * kWords);
  for (int k = 0; k < kOutlines; ++k) EXPECT_EQ(memo.Find(outlines[k], outlines[k].Hash()), made[k].get()) << k;
  for (int k = kOutlines; k < kOutlines + kNeverKept; ++k) {
    const Recorded absent = Outline(k, kWords);
    EXPECT_EQ(memo.Find(absent, absent.Hash()), nullptr) << k;
  }
  // Kept again under its own hash, a kept outline is refused, not doubled.
  EXPECT_FALSE(memo.Keep(outlines[7], outlines[7].Hash(), Geometry()));
  EXPECT_EQ(memo.Count(), static_cast<size_t>(kOutlines));
  EXPECT_EQ(memo.Find(outlines[7], outlines[7].Hash()), made[7].get());
  memo.Clear();
  EXPECT_EQ(memo.Find(outlines[0], outlines[0].Hash()), nullptr);
  EXPECT_EQ(memo.Words(), 0u);
}

// A book drawn through one render context, every page with a letter of its
// own and one letter every page draws: the outlines kept are those of the
// last pages begun, so twice the pages keep no more than half as many do;
// the shared letter, the recent pages' letters and their keys stay, an old
// page's letter and its key go. A context that never hears of pages begun
// keeps them all (within the words bound).
TEST_F(GlyphOutlinesMemo, OutlinesFollowThePagesBegun) {
  constexpr size_t kWords = 9;
  constexpr int kShared = -1;
  constexpr int kBook = 3 * static_cast<int>(pdview::GlyphOutlines::kKeptPages);
  constexpr uint64_t kFace = 1;
  auto key = [](int glyph) { return pdview::GlyphOutlines::GlyphKey{kFace, static_cast<uint32_t>(glyph), 0}; };
  using Known = pdview::GlyphOutlines::Known;
  struct Book {
    pdview::Ptr<PageRenderContext> context = NewContext();
    std::vector<pdview::Ptr<GGeometry>> made;
    pdview::Ptr<GGeometry> shared;
  };
  // Draws pages [from, to) of the book; the memo lent for the last one is
  // handed back.
  auto draw = [&](Book& book, int from, int to, bool sayBegun) {
    std::shared_ptr<pdview::GlyphOutlines> memo;
    for (int page = from; page < to; ++page) {
      if (sayBegun) {
        EXPECT_EQ(book.context->so_Invoke(book.context.get(), kPageRenderContextPageBegun), SOResult::kOk);
      }
      GlyphOutlinesLoan loan = PageRenderContext_LendGlyphOutlines(book.context.get());
      memo = loan.glyphs;
      memo->UseService(prt::Service());
      memo->StartRun();
      const Recorded shared = Outline(kShared, kWords);
      if (!book.shared) {
        book.shared = Geometry();
        EXPECT_TRUE(memo->Keep(shared, shared.Hash(), book.shared));
      }
      EXPECT_EQ(memo->Find(shared, shared.Hash()), book.shared.get()) << page;
      const Recorded own = Outline(page, kWords);
      book.made.push_back(Geometry());
      uint32_t entry = pdview::GlyphOutlines::kNoEntry;
      EXPECT_TRUE(memo->Keep(own, own.Hash(), book.made.back(), &entry)) << page;
      memo->KeepGlyph(key(page), entry);
      PageRenderContext_GiveBackGlyphOutlines(book.context.get(), std::move(loan));
    }
    return memo;
  };

  Book half, whole;
  const size_t halfKept = draw(half, 0, kBook, true)->Count();
  draw(whole, 0, kBook, true);
  const auto memo = draw(whole, kBook, 2 * kBook, true);
  EXPECT_LE(memo->Count(), halfKept);
  EXPECT_LE(memo->Count(), pdview::GlyphOutlines::kKeptPages + 2);
  GGeometry* found = nullptr;
  for (int page = 2 * kBook - static_cast<int>(pdview::GlyphOutlines::kKeptPages); page < 2 * kBook; ++page) {
    const Recorded own = Outline(page, kWords);
    EXPECT_EQ(memo->Find(own, own.Hash()), whole.made[page].get()) << page;
    ASSERT_EQ(memo->FindGlyph(key(page), &found), Known::kGeometry) << page;
    EXPECT_EQ(found, whole.made[page].get()) << page;
  }
  for (int page : {0, kBook, 2 * kBook - static_cast<int>(pdview::GlyphOutlines::kKeptPages) - 2}) {
    const Recorded own = Outline(page, kWords);
    EXPECT_EQ(memo->Find(own, own.Hash()), nullptr) << page;
    EXPECT_EQ(memo->FindGlyph(key(page), &found), Known::kNo) << page;
  }
  const Recorded shared = Outline(kShared, kWords);
  EXPECT_EQ(memo->Find(shared, shared.Hash()), whole.shared.get());

  Book unsaid;
  EXPECT_EQ(draw(unsaid, 0, kBook, false)->Count(), static_cast<size_t>(kBook) + 1);
}

}  // namespace
