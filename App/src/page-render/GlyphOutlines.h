// The glyph outlines drawing calls have built, known by the outline the
// document model hands out: a glyph drawn again is not built into a new
// geometry, and the target, seeing the same geometry, recognises it at once.
// A render context lends its outlines to one drawing call at a time, so that
// the glyphs of one page are there for the next; without a render context a
// call has outlines of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "graphics/internal/Geometry.h"
#include "graphics/internal/GlyphRun.h"
#include "pdview/PageRender.h"

namespace pdview {

class GlyphOutlines {
 public:
  // What the outline calls hand out, in glyph space: each segment its kind
  // and then its points (1, 1, 2 or 3), each coordinate by its bits, one
  // word each. A record is cleared before an outline is read into it; from
  // then on it has room for the largest segment, so appending one is plain
  // stores.
  class Recorded {
   public:
    enum Kind : uint32_t { kMove, kLine, kConic, kCubic };
    Recorded() = default;
    // A copy holds the outline's words and no spare room.
    Recorded(const Recorded& other)
        : words_(other.Words(), other.Words() + other.used_), used_(other.used_), hasMove_(other.hasMove_) {}
    Recorded(Recorded&&) = default;
    Recorded& operator=(const Recorded&) = delete;
    Recorded& operator=(Recorded&&) = default;
    void Clear() {
      used_ = 0;
      hasMove_ = false;
      if (words_.size() < kLargestSegment) Enlarge();
    }
    void Add(Kind kind, const SLPointF& p) {
      uint32_t* w = words_.data() + used_;
      w[0] = kind;
      Put(w + 1, p);
      hasMove_ = hasMove_ || kind == kMove;
      Appended(3);
    }
    void Add(Kind kind, const SLPointF& p1, const SLPointF& p2) {
      uint32_t* w = words_.data() + used_;
      w[0] = kind;
      Put(w + 1, p1);
      Put(w + 3, p2);
      Appended(5);
    }
    void Add(Kind kind, const SLPointF& p1, const SLPointF& p2, const SLPointF& p3) {
      uint32_t* w = words_.data() + used_;
      w[0] = kind;
      Put(w + 1, p1);
      Put(w + 3, p2);
      Put(w + 5, p3);
      Appended(kLargestSegment);
    }
    // A figure starts at a move: without one nothing draws.
    bool HasMove() const { return hasMove_; }
    const uint32_t* Words() const { return words_.data(); }
    size_t Size() const { return used_; }
    // Bit for bit: two outlines that differ only in the sign of a zero are
    // different geometries to the target.
    bool operator==(const Recorded& other) const {
      return used_ == other.used_ && (used_ == 0 || std::memcmp(Words(), other.Words(), used_ * sizeof(uint32_t)) == 0);
    }
    uint64_t Hash() const;

   private:
    static constexpr size_t kLargestSegment = 7;  // a cubic: its kind and three points
    void Appended(size_t n) {
      used_ += n;
      if (words_.size() - used_ < kLargestSegment) [[unlikely]]
        Enlarge();
    }
    // Out of line, so that appending keeps to a few registers.
    [[gnu::noinline]] void Enlarge();
    static void Put(uint32_t* w, const SLPointF& p) {
      std::memcpy(w, &p.x, sizeof(uint32_t));
      std::memcpy(w + 1, &p.y, sizeof(uint32_t));
    }
    std::vector<uint32_t> words_;  // the first used_ are the outline's
    size_t used_ = 0;
    bool hasMove_ = false;
  };

  // The words of the outlines kept are held to a budget: past it, the
  // outlines drawn longest ago go at the start of the next run, down to
  // kTrimmedQuarters of it, so that the letters every page draws stay. The
  // budget starts at kFirstBudget (some 2,500 glyphs of a text face, or 700
  // of a Hangul one) and grows by kRegretGrowth times the words of each
  // glyph that comes back after it went, up to kMaxWords (2 MiB of them, their
  // geometries about as large): a book whose glyphs come back pages later
  // keeps them, one whose pages each draw glyphs of their own (a Hangul
  // manual: most are drawn once) does not pay for all of them at its last
  // page, and a face of 65,535 glyphs costs bounded memory either way.
  static constexpr size_t kMaxWords = size_t(1) << 19;
  static constexpr size_t kFirstBudget = size_t(1) << 18;
  static constexpr size_t kRegretGrowth = 4;
  static constexpr size_t kTrimmedQuarters = 3;  // of the budget, kept at a trim
  size_t Budget() const { return budget_; }

  // Called before a run of glyphs looks its outlines up: geometries found
  // or kept from then on stay until the next run starts, or while any Run
  // is open.
  void StartRun();

  // How many pages the render context has seen begun. Outlines no run
  // found or kept during the last kKeptPages of them go at the start of the
  // next run (with their keys), and so do the held fonts not drawn
  // meanwhile (their keys stay): a long book holds the letters and fonts
  // of the pages being drawn, as the glyph masks do, not
  // everything it ever drew up to the bounds. Without pages begun (a memo
  // of its own, a view that never says) nothing goes by age.
  void SetPagesBegun(uint64_t pages) { pagesBegun_ = pages; }
  static constexpr uint64_t kKeptPages = 16;

  // A run of glyphs being looked up and drawn. Drawing it can start runs
  // of its own (text in the pattern that fills its glyphs, drawn with the
  // same outlines): while it is open those evict nothing, so that the
  // geometries it found stay. It lends the run a list for its glyphs,
  // whose room the next run reuses.
  class Run {
   public:
    explicit Run(GlyphOutlines& memo) : memo_(memo), glyphs_(std::move(memo.spareGlyphs_)) {
      memo_.StartRun();
      ++memo_.openRuns_;
      glyphs_.clear();
    }
    ~Run() {
      --memo_.openRuns_;
      if (glyphs_.capacity() <= kKeptGlyphs && glyphs_.capacity() > memo_.spareGlyphs_.capacity())
        memo_.spareGlyphs_ = std::move(glyphs_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    std::vector<GGlyphRunGlyph>& Glyphs() { return glyphs_; }

   private:
    // Room for the glyphs of a long line; a longer run's list goes with it.
    static constexpr size_t kKeptGlyphs = 1024;
    GlyphOutlines& memo_;
    std::vector<GGlyphRunGlyph> glyphs_;
  };
  // The geometry kept for `outline`, or null; `entry` names its entry for
  // a glyph key.
  GGeometry* Find(const Recorded& outline, uint64_t hash, uint32_t* entry = nullptr);
  // False when the outline is not kept (too large, or its hash is another
  // kept outline's): the caller holds the geometry for its run itself.
  bool Keep(const Recorded& outline, uint64_t hash, const Ptr<GGeometry>& geometry, uint32_t* entry = nullptr);

  // A glyph known by what the document model draws its outline from rather
  // than by the outline, so that a glyph drawn again is not read again: the
  // face's serial, the glyph's number in it, and the width the outline is
  // stretched to (a substitute font's glyph, 0 otherwise), by its bits. The
  // same glyph of one face, set at any size or through any font handle over
  // that face, is one key; and since no face has another's serial, a key
  // stays true after its font has gone.
  struct GlyphKey {
    uint64_t face;
    uint32_t glyph;
    uint32_t width;
    bool operator==(const GlyphKey&) const = default;
    uint64_t Hash() const;
  };
  // Holds `font` while its glyphs are drawn, so that it stays loaded, with
  // the face its glyphs' keys name, from page to page (unless the memo
  // holds as many fonts as it may).
  void HoldFont(const FontW& font);
  // What a key found: nothing, a glyph that draws nothing, or its geometry.
  enum class Known { kNo, kEmpty, kGeometry };
  Known FindGlyph(const GlyphKey& key, GGeometry** geometry);
  // Files the key of a glyph, with the entry of its outline
  // (kNoEntry: the glyph draws nothing).
  void KeepGlyph(const GlyphKey& key, uint32_t entry) { FileKey(key, entry); }
  static constexpr uint32_t kNoEntry = UINT32_MAX;
  // What the key of a glyph whose outline the budget let go names: found, it
  // is a glyph not known, and kept again, it tells the budget it was short.
  static constexpr uint32_t kLetGo = UINT32_MAX - 1;
  // What the key of a glyph names whose outline was kept on trial and went
  // before any run found it again: kept again, it stays for good.
  static constexpr uint32_t kSeenOnce = UINT32_MAX - 2;
  // A glyph kept under its key for the first time is on trial until a run
  // finds it again: once the outlines on trial hold more than the trial's
  // words, the oldest of them go down to half of it, their keys left as
  // kSeenOnce. The trial starts at kFirstTrial words and grows by the words
  // of each glyph that comes back after its trial ended, up to the budget:
  // a manual whose glyphs are mostly drawn once (Han, Hangul, a table of
  // symbols) does not hold all their geometries at its last page, and a
  // book whose glyphs come back pages later keeps more of them on trial.
  static constexpr size_t kFirstTrial = size_t(1) << 15;
  size_t Trial() const { return trial_; }
  size_t TrialWords() const { return trialWords_; }
  // Keeps the geometry of a glyph of `words` words under its key alone: a
  // keyed glyph is found by its key, so its outline is neither digested nor
  // filed (the target knows equal outlines apart from their geometries by
  // their content all the same). False when it is too large to keep, or
  // another key of its hash has its place: the caller holds it for its run.
  bool KeepUnder(const GlyphKey& key, size_t words, const Ptr<GGeometry>& geometry);
  size_t KeyCount() const { return keys_.size(); }
  size_t HeldFonts() const { return fonts_.size(); }
  // Past this many fonts held, the fonts go at the start of the next run,
  // and past this many keys kept, the keys (the outlines filed by their
  // own words stay, those kept under a key alone go with it): a document
  // of many fonts, or many documents drawn with one memo, hold bounded
  // memory.
  static constexpr size_t kMaxFonts = 256;
  static constexpr size_t kMaxKeys = size_t(1) << 16;
  // Geometries are made by one render service and kept with it: outlines of
  // another service (or none) go before any is kept for this one.
  void UseService(const Ptr<RenderService>& service) {
    if (service_.get() == service.get()) return;
    Clear();
    service_ = service;
    fitter_ = {};
    askedFitter_ = false;
  }
  // Fits a geometry of the service, built and about to be kept, to its
  // figures' room (nothing when the service cannot).
  void Fit(GGeometry* geometry) {
    if (!askedFitter_) {
      askedFitter_ = true;
      if (geometry->so_Invoke(geometry, kGGetGeometryFitter, &fitter_) != SOResult::kOk) fitter_ = {};
    }
    if (fitter_.fit) fitter_.fit(geometry);
  }
  void Clear() {
    entries_.clear();
    slots_.clear();
    filed_ = 0;
    words_ = 0;
    trialWords_ = 0;
    trial_ = kFirstTrial;
    gone_ = 0;
    trialFrom_ = 0;
    budget_ = kFirstBudget;
    ClearKeys();
    ClearFonts();
  }
  size_t Count() const { return entries_.size() - gone_; }
  size_t Words() const { return words_; }

  // The scratch record the next glyph's outline is read into.
  Recorded& Scratch() { return scratch_; }

 private:
  // An outline kept by a keyed 128-bit digest of its words rather than a
  // copy of them: under a key drawn once a process, no file can make two
  // outlines meet, and a book of thousands of glyphs does not hold each
  // outline a second time beside its geometry.
  struct Digest {
    uint64_t low = 0;
    uint64_t high = 0;
    bool operator==(const Digest&) const = default;
  };
  static Digest DigestOf(const Recorded& outline);
  struct Entry {
    Digest digest;
    size_t words;  // the outline's
    Ptr<GGeometry> geometry;
    uint64_t lastRun;   // the run that last found or kept it
    uint64_t lastPage;  // the pages begun when a run last found or kept it
    uint64_t hash;     // to file it again
    bool filed;        // found by its outline (else by its glyph's key alone)
    bool onTrial;      // kept under a key seen once, not found since
    // Its trial ended: the geometry went, and a key naming the entry stands
    // for kSeenOnce until the entries are filed anew.
    bool gone;
  };
  // A place in the table: an outline's hash and where its entry is. The
  // table is open addressed, probed one slot on at a time, and at most half
  // full, so that a lookup reads a slot or two of one array and then the
  // one entry whose digest it compares.
  struct Slot {
    uint64_t hash;
    uint32_t entry;  // kNoEntry: the slot is free
  };
  static constexpr size_t kFirstSlots = 256;
  // The slot of `table` (`shift`: 64 less its power of two) holding
  // `hash`, or the free one that ends its probe.
  static size_t ProbeIn(const std::vector<Slot>& table, int shift, uint64_t hash);
  // `table` sized for `room` at most half full, and of the first `count`
  // places each k that hashOf(k, hash) gives a hash for filed in it anew.
  template <typename HashOf>
  static void RefileIn(std::vector<Slot>& table, int& shift, size_t room, size_t count, HashOf hashOf);
  size_t Probe(uint64_t hash) const;
  // Drops the entries `goes` names, files the rest again and counts their
  // words anew. The keys of the glyphs that went go too (`left` kNoEntry),
  // or stay naming `left` (kLetGo; kSeenOnce for entries gone).
  template <typename Goes>
  void DropEntries(Goes goes, uint32_t left);
  // The oldest outlines on trial go, down to half the trial's words. Their
  // entries stay in place, gone, so that the tables are not filed anew at
  // every trial's end: that waits until half the entries have gone.
  void EndTrials();
  // Sized for `entries` at most half full, every entry filed anew.
  void Refile(size_t entries);

  // The glyph keys, filed as the outlines are, in a table of their own.
  struct KeyedGlyph {
    GlyphKey key;
    uint32_t entry;  // kNoEntry: the glyph draws nothing
  };
  void ClearKeys() {
    keys_.clear();
    keySlots_.clear();
  }
  void ClearFonts() {
    fonts_.clear();
    fontPages_.clear();
    lastFont_ = nullptr;
  }
  size_t KeyProbe(uint64_t hash) const;
  // How a key was filed: not at all (another key of its hash has its
  // place), as a new key, again after its outline's trial ended, or again
  // after the budget let its outline go.
  enum class KeyFiled { kTaken, kNew, kSecond, kAgain };
  KeyFiled FileKey(const GlyphKey& key, uint32_t entry);
  void RefileKeys(size_t keys);

  // Held so that the service the geometries came from stays while they do:
  // declared first, it goes after them.
  Ptr<RenderService> service_;
  GGeometryFitter fitter_{};
  bool askedFitter_ = false;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // empty, or a power of two of them
  int slotShift_ = 0;        // 64 less the power
  size_t filed_ = 0;         // the entries filed by their outlines
  size_t words_ = 0;
  size_t trialWords_ = 0;  // of the entries on trial
  size_t trial_ = kFirstTrial;
  size_t gone_ = 0;  // entries whose trial ended
  size_t trialFrom_ = 0;  // the first entry that may be on trial
  size_t budget_ = kFirstBudget;
  uint64_t run_ = 0;
  uint64_t pagesBegun_ = 0;
  // The pages begun when outlines were last looked over for their age.
  uint64_t agedAt_ = 0;
  int openRuns_ = 0;
  Recorded scratch_;
  std::vector<GGlyphRunGlyph> spareGlyphs_;
  std::vector<KeyedGlyph> keys_;
  std::vector<Slot> keySlots_;  // empty, or a power of two of them
  int keySlotShift_ = 0;
  // The fonts drawn, held; the one held last looked up first, as the items
  // of a line share their font.
  std::vector<FontW> fonts_;
  // The pages begun when each held font was last looked up, by its place.
  std::vector<uint64_t> fontPages_;
  const _PDEFontRec* lastFont_ = nullptr;
  size_t lastFontAt_ = 0;
};

}  // namespace pdview
