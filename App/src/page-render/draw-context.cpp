// The draw context: the document model's graphics state turned into
// render-target settings, brushes and strokes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Calls.h"
#include "ContentDigest.h"
#include "GlyphOutlines.h"
#include "Nesting.h"
#include "Stages.h"
#include "pdview/PageRender.h"

namespace pdview {

DrawContext::DrawContext(const Ptr<RenderService>& service, const Ptr<GRenderTarget>& target,
                         const OCConfigW& ocConfig, const SLRectI* bounds)
    : service_(service),
      target_(target),
      bounds_{0, 0, 0, 0},
      ocConfig_(ocConfig),
      nesting_(std::make_shared<NestingState>()),
      glyphs_(std::make_shared<GlyphOutlines>()) {
  if (bounds) {
    bounds_ = *bounds;
  } else if (target_) {
    SLSizeI size{0, 0};
    target_->GetSize(&size);
    bounds_ = SLRectI{0, 0, size.width, size.height};
  }
}

void DrawContext::PushState() { target_->PushState(); }

void GlyphOutlines::Recorded::Enlarge() {
  constexpr size_t kFirstRoom = 256;
  words_.resize(std::max(kFirstRoom, 2 * words_.size()));
}

uint64_t GlyphOutlines::Recorded::Hash() const {
  constexpr uint64_t kSeed = 0xcbf29ce484222325ull;
  constexpr uint64_t kMix = 0x9e3779b97f4a7c15ull;
  constexpr int kFold = 29;
  // Past this many steps of four words an outline is hashed by that many
  // steps spread evenly over it, its first and last among them: a lookup
  // compares every word anyway, so the hash only has to tell most outlines
  // apart, and two that it does not cost a rebuilt glyph, never a wrong one.
  constexpr size_t kSampledSteps = 16;
  auto mix = [](uint64_t h, uint64_t word) {
    h = (h ^ word) * kMix;
    return h ^ (h >> kFold);
  };
  // Two lanes of two words each, four words a step.
  const uint32_t* w = Words();
  uint64_t a = kSeed ^ used_, b = kSeed;
  auto step = [&](size_t at) {
    uint64_t pairs[2];
    std::memcpy(pairs, w + at, sizeof pairs);
    a = mix(a, pairs[0]);
    b = mix(b, pairs[1]);
  };
  const size_t steps = used_ / 4;
  if (steps <= kSampledSteps) {
    for (size_t k = 0; k < steps; ++k) step(4 * k);
  } else {
    for (size_t k = 0; k < kSampledSteps; ++k) step(4 * (k * (steps - 1) / (kSampledSteps - 1)));
  }
  for (size_t i = 4 * steps; i < used_; ++i) a = mix(a, w[i]);
  return mix(a, b);
}

GlyphOutlines::Digest GlyphOutlines::DigestOf(const Recorded& outline) {
  // The digests' key, drawn once a process.
  static const Graphics::ContentDigest::Key key = Graphics::ContentDigest::RandomKey();
  Graphics::ContentDigest digest(key.k0, key.k1);
  const uint32_t* w = outline.Words();
  for (size_t i = 0, n = outline.Size(); i < n; ++i) digest.Add(w[i]);
  const Graphics::ContentDigest::Result r = digest.Finish();
  return Digest{r.low, r.high};
}

size_t GlyphOutlines::ProbeIn(const std::vector<Slot>& table, int shift, uint64_t hash) {
  // The first slot looked at is the hash's top bits after a multiply, so
  // that every bit of the hash counts.
  constexpr uint64_t kSpread = 0x9e3779b97f4a7c15ull;
  const size_t mask = table.size() - 1;
  size_t i = static_cast<size_t>((hash * kSpread) >> shift);
  while (table[i].entry != kNoEntry && table[i].hash != hash) i = (i + 1) & mask;
  return i;
}

template <typename HashOf>
void GlyphOutlines::RefileIn(std::vector<Slot>& table, int& shift, size_t room, size_t count, HashOf hashOf) {
  size_t slots = kFirstSlots;
  while (slots < 2 * room) slots *= 2;
  shift = 64 - std::countr_zero(slots);
  table.assign(slots, Slot{0, kNoEntry});
  for (size_t k = 0; k < count; ++k) {
    uint64_t hash = 0;
    if (hashOf(k, hash)) table[ProbeIn(table, shift, hash)] = Slot{hash, static_cast<uint32_t>(k)};
  }
}

size_t GlyphOutlines::Probe(uint64_t hash) const { return ProbeIn(slots_, slotShift_, hash); }

void GlyphOutlines::Refile(size_t entries) {
  RefileIn(slots_, slotShift_, entries, entries_.size(), [this](size_t k, uint64_t& hash) {
    hash = entries_[k].hash;
    return entries_[k].filed;
  });
}

void GlyphOutlines::StartRun() {
  ++run_;
  if (openRuns_ != 0) return;
  if (keys_.size() > kMaxKeys) {
    // Outlines kept under their keys alone are found through nothing else.
    ClearKeys();
    DropEntries([](const Entry& entry) { return !entry.filed; }, kNoEntry);
  }
  if (fonts_.size() > kMaxFonts) ClearFonts();
  if (pagesBegun_ != agedAt_) {
    agedAt_ = pagesBegun_;
    if (pagesBegun_ > kKeptPages) {
      const uint64_t oldestKept = pagesBegun_ - kKeptPages;
      // Fonts not drawn meanwhile are let go; the keys of their glyphs stay,
      // true for as long as their outlines are kept.
      size_t heldOn = 0;
      for (size_t k = 0; k < fonts_.size(); ++k) {
        if (fontPages_[k] < oldestKept) continue;
        fonts_[heldOn] = std::move(fonts_[k]);
        fontPages_[heldOn++] = fontPages_[k];
      }
      fonts_.resize(heldOn);
      fontPages_.resize(heldOn);
      lastFont_ = nullptr;
      // Entries whose trial ended wait for the next filing.
      const bool stale = std::any_of(entries_.begin(), entries_.end(), [oldestKept](const Entry& entry) {
        return !entry.gone && entry.lastPage < oldestKept;
      });
      // Outlines that aged out are not the budget's doing: their keys go.
      if (stale) DropEntries([oldestKept](const Entry& entry) { return entry.lastPage < oldestKept; }, kNoEntry);
    }
  }
  if (trialWords_ > trial_) EndTrials();
  if (gone_ > entries_.size() / 2) DropEntries([](const Entry& entry) { return entry.gone; }, kSeenOnce);
  if (words_ <= budget_) return;
  // The runs that drew the newest words, up to the share of the budget
  // kept, keep theirs.
  std::vector<std::pair<uint64_t, size_t>> ages;
  ages.reserve(entries_.size());
  for (const Entry& entry : entries_) ages.emplace_back(entry.lastRun, entry.words);
  std::sort(ages.begin(), ages.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  constexpr size_t kQuarters = 4;
  const size_t keep = budget_ / kQuarters * kTrimmedQuarters;
  uint64_t oldestKept = run_;
  size_t kept = 0;
  for (const auto& [lastRun, size] : ages) {
    if (kept + size > keep) break;
    kept += size;
    oldestKept = lastRun;
  }
  DropEntries([oldestKept](const Entry& entry) { return entry.lastRun < oldestKept; }, kLetGo);
}

void GlyphOutlines::EndTrials() {
  // Entries are kept in the order of their runs, and filing them anew keeps
  // that order: those on trial are met oldest first, and none before
  // trialFrom_ is still on trial.
  const size_t keep = trial_ / 2;
  for (; trialFrom_ < entries_.size() && trialWords_ > keep; ++trialFrom_) {
    Entry& entry = entries_[trialFrom_];
    if (!entry.onTrial) continue;
    words_ -= entry.words;
    trialWords_ -= entry.words;
    entry = Entry{Digest{}, 0, Ptr<GGeometry>(), entry.lastRun, entry.lastPage, 0, false, false, true};
    ++gone_;
  }
}

template <typename Goes>
void GlyphOutlines::DropEntries(Goes goes, uint32_t left) {
  // Where each entry that stays goes, for the keys that name it; for one
  // that goes, what its keys are left naming (kNoEntry: they go).
  std::vector<uint32_t> moved(entries_.size(), kNoEntry);
  size_t stay = 0;
  trialFrom_ = 0;
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (goes(entries_[k])) {
      moved[k] = left == kNoEntry ? kNoEntry : entries_[k].gone ? kSeenOnce : left;
      continue;
    }
    moved[k] = static_cast<uint32_t>(stay);
    if (stay != k) entries_[stay] = std::move(entries_[k]);
    ++stay;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(stay), entries_.end());
  // Keys of glyphs that went go with them, or are remembered as let go;
  // those of glyphs that draw nothing stay.
  size_t keyed = 0;
  for (KeyedGlyph& glyph : keys_) {
    if (glyph.entry != kNoEntry && glyph.entry != kLetGo && glyph.entry != kSeenOnce) {
      glyph.entry = moved[glyph.entry];
      if (glyph.entry == kNoEntry) continue;
    }
    keys_[keyed++] = glyph;
  }
  keys_.resize(keyed);
  RefileKeys(keys_.size());
  words_ = 0;
  trialWords_ = 0;
  gone_ = 0;
  filed_ = 0;
  for (const Entry& entry : entries_) {
    words_ += entry.words;
    trialWords_ += entry.onTrial ? entry.words : 0;
    gone_ += entry.gone ? 1 : 0;
    filed_ += entry.filed ? 1 : 0;
  }
  // Entries moved, and open addressing cannot simply free a slot: the table
  // is filed again from the entries that stay.
  Refile(filed_);
}

GGeometry* GlyphOutlines::Find(const Recorded& outline, uint64_t hash, uint32_t* entry) {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[Probe(hash)];
  if (slot.entry == kNoEntry) return nullptr;
  Entry& found = entries_[slot.entry];
  if (found.words != outline.Size() || !(found.digest == DigestOf(outline))) return nullptr;
  found.lastRun = run_;
  found.lastPage = pagesBegun_;
  if (entry) *entry = slot.entry;
  return found.geometry.get();
}

bool GlyphOutlines::Keep(const Recorded& outline, uint64_t hash, const Ptr<GGeometry>& geometry, uint32_t* entry) {
  if (outline.Size() > kMaxWords) return false;
  if (2 * (filed_ + 1) > slots_.size()) Refile(filed_ + 1);
  Slot& slot = slots_[Probe(hash)];
  // A different outline of the same hash keeps its place.
  if (slot.entry != kNoEntry) return false;
  slot = Slot{hash, static_cast<uint32_t>(entries_.size())};
  if (entry) *entry = slot.entry;
  entries_.push_back(Entry{DigestOf(outline), outline.Size(), geometry, run_, pagesBegun_, hash, true, false, false});
  words_ += outline.Size();
  ++filed_;
  return true;
}

bool GlyphOutlines::KeepUnder(const GlyphKey& key, size_t words, const Ptr<GGeometry>& geometry) {
  if (words > kMaxWords) return false;
  const KeyFiled filed = FileKey(key, static_cast<uint32_t>(entries_.size()));
  if (filed == KeyFiled::kTaken) return false;
  const bool onTrial = filed == KeyFiled::kNew;
  entries_.push_back(Entry{Digest{}, words, geometry, run_, pagesBegun_, 0, false, onTrial, false});
  words_ += words;
  if (onTrial) trialWords_ += words;
  // A glyph back after the budget let it go: the budget was short of what
  // the document draws again; back after its trial: the trial was.
  if (filed == KeyFiled::kAgain) budget_ = std::min(kMaxWords, budget_ + kRegretGrowth * words);
  if (filed == KeyFiled::kSecond) trial_ = std::min(budget_, trial_ + words);
  return true;
}

uint64_t GlyphOutlines::GlyphKey::Hash() const {
  constexpr uint64_t kMix = 0x9e3779b97f4a7c15ull;
  constexpr int kFold = 29;
  auto mix = [](uint64_t h, uint64_t word) {
    h = (h ^ word) * kMix;
    return h ^ (h >> kFold);
  };
  return mix(mix(0, face), (uint64_t(glyph) << 32) | width);
}

size_t GlyphOutlines::KeyProbe(uint64_t hash) const { return ProbeIn(keySlots_, keySlotShift_, hash); }

void GlyphOutlines::RefileKeys(size_t keys) {
  RefileIn(keySlots_, keySlotShift_, keys, keys_.size(), [this](size_t k, uint64_t& hash) {
    hash = keys_[k].key.Hash();
    return true;
  });
}

void GlyphOutlines::HoldFont(const FontW& font) {
  if (!font) return;
  if (font.get() == lastFont_) {
    fontPages_[lastFontAt_] = pagesBegun_;
    return;
  }
  const auto held = std::find_if(fonts_.begin(), fonts_.end(), [&](const FontW& f) { return f.get() == font.get(); });
  const size_t at = static_cast<size_t>(held - fonts_.begin());
  if (at == fonts_.size()) {
    if (fonts_.size() > kMaxFonts) return;
    fonts_.push_back(font);
    fontPages_.push_back(pagesBegun_);
  }
  lastFont_ = font.get();
  lastFontAt_ = at;
  fontPages_[at] = pagesBegun_;
}

GlyphOutlines::Known GlyphOutlines::FindGlyph(const GlyphKey& key, GGeometry** geometry) {
  if (keySlots_.empty()) return Known::kNo;
  const Slot& slot = keySlots_[KeyProbe(key.Hash())];
  if (slot.entry == kNoEntry) return Known::kNo;
  const KeyedGlyph& found = keys_[slot.entry];
  if (!(found.key == key) || found.entry == kLetGo || found.entry == kSeenOnce) return Known::kNo;
  if (found.entry == kNoEntry) return Known::kEmpty;
  Entry& entry = entries_[found.entry];
  if (entry.gone) return Known::kNo;
  entry.lastRun = run_;
  entry.lastPage = pagesBegun_;
  if (entry.onTrial) {
    entry.onTrial = false;
    trialWords_ -= entry.words;
  }
  *geometry = entry.geometry.get();
  return Known::kGeometry;
}

GlyphOutlines::KeyFiled GlyphOutlines::FileKey(const GlyphKey& key, uint32_t entry) {
  if (2 * (keys_.size() + 1) > keySlots_.size()) RefileKeys(keys_.size() + 1);
  const uint64_t hash = key.Hash();
  Slot& slot = keySlots_[KeyProbe(hash)];
  if (slot.entry != kNoEntry) {
    // The key of a glyph let go names its new entry; another key of the
    // same hash keeps its place.
    KeyedGlyph& filed = keys_[slot.entry];
    const bool seenOnce = filed.entry == kSeenOnce || (filed.entry < entries_.size() && entries_[filed.entry].gone);
    if (!(filed.key == key) || (filed.entry != kLetGo && !seenOnce)) return KeyFiled::kTaken;
    const bool letGo = filed.entry == kLetGo;
    filed.entry = entry;
    return letGo ? KeyFiled::kAgain : KeyFiled::kSecond;
  }
  slot = Slot{hash, static_cast<uint32_t>(keys_.size())};
  keys_.push_back(KeyedGlyph{key, entry});
  return KeyFiled::kNew;
}

void DrawContext::PopState() { target_->PopState(); }

namespace {

// The blend mode a state sets on the target, if it sets one. Normal keeps
// the mode of the enclosing target state: the elements of a form drawn
// straight onto the target under a blend mode inherit it, as content
// inherits the graphics state it is drawn in. Pages and groups start in
// Normal, so anywhere else this is the same as setting Normal; in such a
// form a Normal the content set itself is set.
bool BlendModeToSet(const GStateW& gstate, bool ownNormalBlends, GBlendMode& mode) {
  int32_t blend = 0;
  const int32_t got = ZUVI_TRY_READ(PDEGStateGetBlendMode, gstate.get(), &blend);
  if (got != PDResultOK && got != PDResultInherited) blend = 0;
  mode = DrawUtils::ConvertBlendMode(blend);
  return mode != GBlendMode_Normal || (got == PDResultOK && ownNormalBlends);
}

}  // namespace

bool DrawContext::GStateChangesTarget(const GStateW& gstate) const {
  GBlendMode mode = GBlendMode_Normal;
  if (BlendModeToSet(gstate, ownNormalBlends_, mode)) return true;
  _PDESoftMaskRec* rawMask = nullptr;
  if (!gstate || ZUVI_TRY_READ(PDEGStateGetSoftMask, gstate.get(), &rawMask) != PDResultOK || !rawMask) return false;
  const SoftMaskW mask(rawMask, true);
  return true;
}

void DrawContext::SetGState(const GStateW& gstate) {
  GBlendMode mode = GBlendMode_Normal;
  if (BlendModeToSet(gstate, ownNormalBlends_, mode)) target_->SetBlendMode(mode);
  _PDESoftMaskRec* rawMask = nullptr;
  if (gstate && ZUVI_TRY_READ(PDEGStateGetSoftMask, gstate.get(), &rawMask) == PDResultOK && rawMask) {
    SoftMaskW mask(rawMask, true);
    SoftMaskRealization(service_, mask).SendToContext(*this, gstate);
  }
  SLMatrix ctm = SL::Matrix();
  target_->GetCTM(&ctm);
  baseMatrix_ = ctm;
}

void DrawContext::SetClip(const ClipW& clip) {
  if (!clip) return;
  int32_t count = 0;
  if (ZUVI_TRY_READ(PDEClipGetNumElements, clip.get(), &count) != PDResultOK) return;
  for (int32_t k = 0; k < count; ++k) {
    _PDEElementRec* raw = nullptr;
    if (ZUVI_TRY_READ(PDEClipGetElement, clip.get(), k, &raw) != PDResultOK || !raw) continue;
    const ElementW element(raw, true);
    SLMatrix saved = SL::Matrix();
    target_->GetCTM(&saved);
    SLMatrix own = SL::Matrix();
    if (ZUVI_TRY_READ(PDEElementGetMatrix, raw, &own) != PDResultOK) own = SL::Matrix();
    Ptr<GGeometry> geometry;
    {
      // The saved transformation comes back even when building the clip throws.
      const CtmRestore restore{target_.get(), saved};
      target_->ConcatCTM(&own);
      int32_t type = kElementOther;
      ZUVI_TRY_READ(PDEElementGetType, raw, &type);
      if (type == kElementPath)
        geometry = DrawUtils::CreateGeometryFromPath(service_, element);
      else if (type == kElementText)
        geometry = DrawUtils::CreateGeometryFromText(service_, element);
      if (geometry) target_->ClipGeometry(geometry.get());
    }
  }
}

namespace {

struct Paint {
  ColorW color;
  bool inherited = false;  // no colour of its own: the one in force where it is drawn
  int32_t intent = 0;
};

Paint ReadPaint(const GStateW& gstate, bool stroke) {
  Paint p;
  _PDEColorRec* raw = nullptr;
  const int32_t got = stroke ? ZUVI_TRY_READ(PDEGStateGetStrokeColor, gstate.get(), &raw)
                             : ZUVI_TRY_READ(PDEGStateGetFillColor, gstate.get(), &raw);
  p.color = ColorW(got == PDResultOK ? raw : nullptr, true);
  p.inherited = got == PDResultInherited;
  if (ZUVI_TRY_READ(PDEGStateGetIntent, gstate.get(), &p.intent) != PDResultOK) p.intent = 0;
  return p;
}

}  // namespace

float DrawContext::ResolveAlpha(const GStateW& gstate, bool stroke) const {
  float alpha = 1.0f;
  const int32_t got = stroke ? ZUVI_TRY_READ(PDEGStateGetStrokeAlpha, gstate.get(), &alpha)
                             : ZUVI_TRY_READ(PDEGStateGetFillAlpha, gstate.get(), &alpha);
  if (got == PDResultInherited) return stroke ? inheritedStrokeAlpha_ : inheritedFillAlpha_;
  return got == PDResultOK ? alpha : 1.0f;
}

float DrawContext::PaintAlpha(const GStateW& gstate, bool stroke) const {
  const float alpha = ResolveAlpha(gstate, stroke);
  return override_ ? alpha * ResolveAlpha(override_, false) : alpha;
}

// Inside a Type 3 glyph the text's paints stand in for the colours the glyph
// leaves unset: a coloured glyph fills and strokes in the text's fill and
// stroke colours until it sets its own, an uncoloured one paints all in the
// text's fill colour. The text's fill opacity applies to the whole glyph. A
// colour still unset (content of a form that sets none) is the one of the
// form's Do.
InheritedPaint DrawContext::ResolvePaint(const GStateW& gstate, bool stroke) const {
  const Paint own = ReadPaint(gstate, stroke);
  if (own.color) return InheritedPaint{own.color, own.intent};
  const bool sameKind = own.inherited ? stroke : false;
  if (override_) {
    const Paint text = ReadPaint(override_, sameKind);
    if (text.color) return InheritedPaint{text.color, text.intent};
    return sameKind ? inheritedStroke_ : inheritedFill_;
  }
  return stroke ? inheritedStroke_ : inheritedFill_;
}

LineState DrawContext::ResolveLine(const GStateW& gstate) const {
  const LineState in = override_ ? DrawUtils::ReadLineState(override_, inheritedLine_) : inheritedLine_;
  return DrawUtils::ReadLineState(gstate, in);
}

BrushPair DrawContext::CreateFillBrush(const GStateW& gstate) {
  const InheritedPaint paint = ResolvePaint(gstate, false);
  return CreateBrush(paint.color, paint.intent, PaintAlpha(gstate, false), baseMatrix_);
}

BrushPair DrawContext::CreateStrokeBrush(const GStateW& gstate) {
  const InheritedPaint paint = ResolvePaint(gstate, true);
  return CreateBrush(paint.color, paint.intent, PaintAlpha(gstate, true), baseMatrix_);
}

BrushPair DrawContext::CreateBrush(const ColorW& color, int32_t intent, float opacity, const SL::Matrix& matrix) {
  BrushPair pair;
  lastBrushSolid_ = true;
  if (color) {
    uint32_t rgb = 0;
    if (ZUVI_TRY_READ(PDEColorToRGB, color.get(), intent, &rgb) != PDResultOK) rgb = 0;
    _PDEPatternRec* rawPattern = nullptr;
    if (ZUVI_TRY_READ(PDEColorGetPattern, color.get(), &rawPattern) != PDResultOK) rawPattern = nullptr;
    if (!rawPattern) {
      pair.paint = SolidBrush(ApplyOpacity(opacity, rgb));
    } else {
      const PatternW pattern(rawPattern, true);
      lastBrushSolid_ = false;
      pair = PatternBrushFactory::Create(*this, pattern, intent, opacity, rgb, matrix, nullptr);
    }
  }
  if (!pair.paint) pair.paint = SolidBrush(0xFF000000u);
  return pair;
}

Ptr<GBrush> DrawContext::SolidBrush(uint32_t argb) {
  for (size_t k = 0; k < kSolidBrushes; ++k)
    if (solidBrushes_[k] && solidArgbs_[k] == argb) return solidBrushes_[k];
  GBrush* brush = nullptr;
  service_->CreateSolidBrushARGB(argb, &brush);
  Ptr<GBrush> made = Ptr<GBrush>::Attach(brush);
  if (made) {
    // The oldest goes.
    solidBrushes_[solidNext_] = made;
    solidArgbs_[solidNext_] = argb;
    solidNext_ = (solidNext_ + 1) % kSolidBrushes;
  }
  return made;
}

void DrawContext::Fill(const Ptr<GGeometry>& geometry, const GStateW& gstate, bool text) {
  const BrushPair pair = CreateFillBrush(gstate);
  auto fill = [&] {
    if (text)
      target_->FillTextGeometry(geometry.get(), pair.paint.get());
    else
      target_->FillGeometry(geometry.get(), pair.paint.get());
  };
  if (!pair.shape) {
    fill();
    return;
  }
  AutoTargetState state(target_);
  target_->SetShapeMask(GMaskMode_Alpha, pair.shape.get());
  fill();
}

void DrawContext::FillGeometry(const Ptr<GGeometry>& geometry, const GStateW& gstate) {
  Fill(geometry, gstate, false);
}

void DrawContext::FillTextGeometry(const Ptr<GGeometry>& geometry, const GStateW& gstate) {
  Fill(geometry, gstate, true);
}

namespace {

bool SameMatrixBits(const SL::Matrix& a, const SL::Matrix& b) {
  const SLMatrix& x = a;
  const SLMatrix& y = b;
  return std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace

bool DrawContext::FillGlyphRun(const GGlyphRun& run, const GStateW& gstate) {
  if (glyphRunsRefused_) return false;
  // A run under the state of the run before fills with its brush: a solid
  // colour, made for the same state record in the same place.
  if (!(runBrushState_ && gstate && runBrushState_.get() == gstate.get() && !override_ &&
        SameMatrixBits(runBrushMatrix_, baseMatrix_))) {
    runBrush_ = CreateFillBrush(gstate);
    if (lastBrushSolid_ && !runBrush_.shape && gstate && !override_) {
      runBrushState_ = gstate;
      runBrushMatrix_ = baseMatrix_;
    } else {
      runBrushState_.reset();
    }
  }
  const BrushPair& pair = runBrush_;
  // The filler is asked for once: a call by name per run costs more than
  // a short run's glyphs.
  if (!glyphFillerAsked_) {
    glyphFillerAsked_ = true;
    GGlyphRunFiller filler{nullptr};
    if (target_->so_Invoke(target_.get(), kGGetGlyphRunFiller, &filler) == SOResult::kOk) glyphFiller_ = filler;
  }
  auto fill = [&] {
    if (glyphFiller_.fill) return glyphFiller_.fill(target_.get(), &run, pair.paint.get());
    return target_->so_Invoke(target_.get(), kGFillGlyphRun, &run, pair.paint.get());
  };
  int32_t result = SOResult::kOk;
  if (!pair.shape) {
    result = fill();
  } else {
    AutoTargetState state(target_);
    target_->SetShapeMask(GMaskMode_Alpha, pair.shape.get());
    result = fill();
  }
  if (result != SOResult::kNotFound) return true;
  glyphRunsRefused_ = true;
  return false;
}

bool DrawContext::KeepsUnmarkedText() {
  if (keepsUnmarked_ == Unmarked::kNotAsked) {
    const GGlyphRun none{nullptr, 0};
    keepsUnmarked_ = target_->so_Invoke(target_.get(), kGKeepUnmarkedGlyphRun, &none) == SOResult::kOk
                         ? Unmarked::kKept
                         : Unmarked::kRefused;
  }
  return keepsUnmarked_ == Unmarked::kKept;
}

void DrawContext::KeepUnmarkedGlyphRun(const GGlyphRun& run) {
  if (KeepsUnmarkedText()) target_->so_Invoke(target_.get(), kGKeepUnmarkedGlyphRun, &run);
}

void DrawContext::StrokeGeometry(const Ptr<GGeometry>& geometry, const GStateW& gstate) {
  const LineState line = ResolveLine(gstate);
  const BrushPair pair = CreateStrokeBrush(gstate);
  if (!pair.shape) {
    target_->StrokeGeometry(geometry.get(), pair.paint.get(), line.width, &line.params);
    return;
  }
  AutoTargetState state(target_);
  target_->SetShapeMask(GMaskMode_Alpha, pair.shape.get());
  target_->StrokeGeometry(geometry.get(), pair.paint.get(), line.width, &line.params);
}

void DrawContext::FillAndStrokeGeometry(const Ptr<GGeometry>& geometry, const GStateW& gstate) {
  FillGeometry(geometry, gstate);
  StrokeGeometry(geometry, gstate);
}

AutoTargetState::AutoTargetState(const Ptr<GRenderTarget>& target) : target_(target) { target_->PushState(); }

AutoTargetState::~AutoTargetState() {
  try {
    target_->PopState();
  } catch (...) {
    // Popping a level this scope pushed cannot fail on a sound target; an
    // exception already on its way must not be replaced by another.
  }
}

LayerScope::LayerScope(const Ptr<GRenderTarget>& target, const GLayerParams& params) : target_(target) {
  target_->BeginLayer(&params);
}

LayerScope::~LayerScope() {
  try {
    target_->EndLayer();
  } catch (...) {
    // As for the target state: the layer is closed or the target is gone.
  }
}

uint32_t ApplyOpacity(float opacity, uint32_t argb) {
  // Truncated, not rounded: 0.5 gives 0x7F. NaN and values out of range are clamped.
  float o = opacity;
  if (!(o >= 0.0f)) o = 0.0f;
  if (o > 1.0f) o = 1.0f;
  const uint32_t alpha = static_cast<uint32_t>(o * 255.0f);
  return (alpha << 24) | (argb & 0xFFFFFFu);
}

namespace DrawUtils {

GBlendMode ConvertBlendMode(int32_t mode) {
  if (mode < GBlendMode_Normal || mode > GBlendMode_Luminosity) return GBlendMode_Normal;
  return static_cast<GBlendMode>(mode);
}

int32_t ConvertLineCap(int32_t cap) { return cap; }
int32_t ConvertLineJoin(int32_t join) { return join; }

GInterpolationMode SetupInterpolation(SLSizeI imageSize, bool forceHighQuality, const SL::Matrix& unitToDevice) {
  if (forceHighQuality) return GInterpolationMode_HighQuality;
  const SL::RectF device = unitToDevice.MapRect(SL::RectF(0, 0, 1, 1));
  const float width = device.Right() - device.Left();
  const float height = device.Top() - device.Bottom();
  if (imageSize.width * 1.5f > width || imageSize.height * 1.5f > height) return GInterpolationMode_HighQuality;
  return GInterpolationMode_Nearest;
}

GInterpolationMode SetupImageInterpolation(SLSizeI imageSize, const SL::Matrix& unitToDevice) {
  // Other renderers smooth a picture enlarged up to twice its pixels (whole
  // device pixels counted); past four times they all show its pixels as
  // squares, and between the two the pixels they agree on are the squares'.
  constexpr float kSmoothedUpTo = 2.0f;
  const SL::RectF device = unitToDevice.MapRect(SL::RectF(0, 0, 1, 1));
  const float width = std::round(device.Right() - device.Left());
  const float height = std::round(device.Top() - device.Bottom());
  if (!(width <= imageSize.width * kSmoothedUpTo) || !(height <= imageSize.height * kSmoothedUpTo))
    return GInterpolationMode_Nearest;
  return GInterpolationMode_HighQuality;
}

SL::RectF MapRectToPixelBounds(const SL::RectF& rect, const SL::Matrix& m) {
  const bool axesKept = (m.a == 0 && m.d == 0) || (m.b == 0 && m.c == 0);
  SL::Matrix inverse;
  if (!axesKept || !m.Invert(&inverse)) return rect;
  const SL::RectF device = m.MapRect(rect);
  const SL::RectF snapped(std::floor(device.Left()), std::floor(device.Bottom()), std::ceil(device.Right()),
                          std::ceil(device.Top()));
  return inverse.MapRect(snapped);
}

SL::RectF GetElementBound(const ElementW& element) {
  SLRectF box{0, 0, 0, 0};
  if (ZUVI_TRY_READ(PDEElementGetBBox, element.get(), &box) != PDResultOK) return SL::RectF();
  return box;
}

SL::RectF GetClipBound(const ClipW& clip) {
  SLRectF box{0, 0, 0, 0};
  if (ZUVI_TRY_READ(PDEClipGetBBox, clip.get(), &box) != PDResultOK) return SL::RectF();
  return box;
}

// A text's box runs from its fonts' ascent to their descent along the
// advances, and glyphs reach past it: descenders and accents beyond what
// the font declares, italic overhangs, anti-aliased edges a pixel out. A
// part of the page only that ink touches would skip the text. The box is
// grown by its own thickness (one line's height, whatever the text's turn)
// and a pixel on every side.
SL::RectF WithGlyphReach(const SL::RectF& device) {
  constexpr float kEdgePixels = 1.0f;
  const float thickness = std::min(device.Right() - device.Left(), device.Top() - device.Bottom());
  const float reach = std::isfinite(thickness) && thickness > 0 ? thickness + kEdgePixels : kEdgePixels;
  SL::RectF grown = device;
  grown.Inflate(reach, reach);
  return grown;
}

// The clip's box is the union of its members' boxes; a text member's is
// that of its text, which its glyphs reach past. Every member is taken to
// be text: a path's box grown the same way only culls a little less.
SL::RectF ClipDeviceBound(const ClipW& clip, const SL::Matrix& ctm) {
  return WithGlyphReach(ctm.MapRect(GetClipBound(clip)));
}

GStrokeParams CreateStrokeParameters(const GStateW& gstate) { return ReadLineState(gstate, LineState()).params; }

LineState ReadLineState(const GStateW& gstate, const LineState& inherited) {
  // What cannot be read is what is inherited: for a page, miter joins, butt
  // caps, limit 10 and a solid line; only the width of a state that cannot
  // be read at all is 0, a hairline.
  LineState line = inherited;
  if (!gstate) {
    line.width = 0.0f;
    return line;
  }
  float width = 0.0f;
  if (ZUVI_TRY_READ(PDEGStateGetLineWidth, gstate.get(), &width) == PDResultOK) line.width = width;
  int32_t join = 0, cap = 0;
  float miter = 10.0f;
  if (ZUVI_TRY_READ(PDEGStateGetLineJoin, gstate.get(), &join) == PDResultOK) line.params.lineJoin = ConvertLineJoin(join);
  if (ZUVI_TRY_READ(PDEGStateGetLineCap, gstate.get(), &cap) == PDResultOK) line.params.lineCap = ConvertLineCap(cap);
  if (ZUVI_TRY_READ(PDEGStateGetMiterLimit, gstate.get(), &miter) == PDResultOK) line.params.miterLimit = miter;
  PDEDash dash{};
  if (ZUVI_TRY_READ(PDEGStateGetDash, gstate.get(), &dash) == PDResultOK) {
    // The record carries 11 lengths; a longer array is cut to them.
    line.params.dash.phase = dash.phase;
    line.params.dash.count = std::min<uint32_t>(dash.count, kGDashLengthsMax);
    std::copy(dash.lengths, dash.lengths + line.params.dash.count, line.params.dash.lengths);
  }
  return line;
}

namespace {

struct PathConvertion {
  static void MoveTo(void* data, const SLPointF* p) { static_cast<GGeometry*>(data)->BeginFigure(p); }
  static void LineTo(void* data, const SLPointF* p) { static_cast<GGeometry*>(data)->LineTo(p); }
  static void CurveTo(void* data, const SLPointF* c1, const SLPointF* c2, const SLPointF* end) {
    static_cast<GGeometry*>(data)->CubicCurveTo(c1, c2, end);
  }
  static void VCurveTo(void* data, const SLPointF* c2, const SLPointF* end) {
    static_cast<GGeometry*>(data)->ConicCurveTo(c2, end);
  }
  static void YCurveTo(void* data, const SLPointF* c1, const SLPointF* end) {
    static_cast<GGeometry*>(data)->CubicCurveTo(c1, end, end);
  }
  static void Rect(void* data, const SLRectF* r) { static_cast<GGeometry*>(data)->Rectangle(r); }
  static void Close(void* data) { static_cast<GGeometry*>(data)->EndFigureClose(); }
};

}  // namespace

Ptr<GGeometry> CreateGeometryFromPath(const Ptr<RenderService>& service, const ElementW& element) {
  if (!element) return {};
  GGeometry* raw = nullptr;
  service->CreateGeometry(&raw);
  Ptr<GGeometry> geometry = Ptr<GGeometry>::Attach(raw);
  if (!geometry) return {};
  static const PDEPathEnumProcs procs{&PathConvertion::MoveTo, &PathConvertion::LineTo,  &PathConvertion::CurveTo,
                                      &PathConvertion::VCurveTo, &PathConvertion::YCurveTo, &PathConvertion::Rect,
                                      &PathConvertion::Close};
  ZUVI_TRY_READ(PDEPathEnum, element.get(), &procs, static_cast<void*>(geometry.get()));
  geometry->EndFigure();
  uint8_t op = 0;
  if (ZUVI_TRY_READ(PDEPathGetPaintOp, element.get(), &op) != PDResultOK) op = 0;
  geometry->SetFillRule((op & kPaintEvenOdd) ? GFillRule_EvenOdd : GFillRule_NonZero);
  return geometry;
}

}  // namespace DrawUtils

}  // namespace pdview
