/*
 * Gathers the phrases of text objects into stores and files each finished store in a map under its
 * rounded mirroring and rotation. TreatTextObject drives this: it offers each phrase to the
 * current store, whose own geometry tests decide whether the phrase continues the run or a new
 * store begins. A store grows a text-space rectangle as phrases arrive, and its cropped rectangle
 * is computed once it is closed, before it is filed. Marked content recognised as pagination is
 * dropped before its text reaches this step.
 */
#include "text/PhrasesStore.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "content/MarkedContent.h"
#include "content/TextObject.h"
#include "objects/PDFObject.h"
#include "text/TextBlock.h"

namespace Core {

float RoundToTenth(float x) {
  // Callers compare the results with ==, which works because values that round to the same q give
  // the identical float: 12.34 and 12.28 both give q = 123.
  float q = x / 0.1f;
  q = q >= 0 ? std::floor(q + 0.5f) : std::ceil(q - 0.5f);
  return q * 0.1f;
}

PhraseParams PhraseParams::Of(const CPhrase& phrase) {
  return PhraseParams{phrase.IsReflected(), RoundToTenth(phrase.GetRotateAngle()), RoundToTenth(phrase.GetShear())};
}

namespace {

// Shear counts here though the map's order ignores it, so a change of shear starts a new store
// that may still land in the same entry.
bool SameKey(const PhraseParams& a, const PhraseParams& b) {
  return a.reflected == b.reflected && a.rotateAngle == b.rotateAngle && a.shear == b.shear;
}

bool LastIsSpace(const CPhrase& p) { return p.GetSymbolsCount() > 0 && p.m_Symbols[p.m_Symbols.size() - 1]->IsUnicodeSpace(); }

// Where the phrase's text ends for the letter that follows: its right edge,
// or the left edge of its last glyph when that is an accent of its own (a
// diaeresis, an acute), as TeX sets one before the letter it goes over,
// moving back under it for the letter.
float RightForNext(const CPhrase& p, float right) {
  const int n = p.GetSymbolsCount();
  if (n == 0 || u_charType(UChar32(p.m_Symbols[size_t(n - 1)]->m_Unicode)) != U_MODIFIER_SYMBOL) return right;
  // An accent spanning 48 to 52 at the end of a phrase ending at 52 gives 48, so the letter under
  // it isn't taken for a step backwards.
  return std::min(right, p.GetSymbolRect(n - 1).Left());
}

}  // namespace

// ------------------------------------------------------------ stores

void PhrasesStoreWrapper::AddPhrase(const std::shared_ptr<CPhrase>& phrase) {
  const Math::Rectangle r = phrase->GetRect();
  // The first phrase replaces the rectangle instead of joining it, because Clear leaves the old
  // one in place. The emptiness test must therefore come before the push.
  if (m_Phrases.empty()) m_TextCoordsRect = r;
  else m_TextCoordsRect.UnionImpl(r);
  m_Phrases.push_back(phrase);
  m_Text += phrase->Get_Text();
}

bool PhrasesStoreWrapper::IsStoreCompleted() const {
  if (m_Phrases.size() < 2) return false;
  const CPhrase& last = *m_Phrases.back();
  const CPhrase& prev = *m_Phrases[m_Phrases.size() - 2];
  // A space 6 wide after a phrase 10 wide closes the store (12 > 10); one 5 wide does not.
  return last.Get_Text() == L" " && 2 * last.GetRect().Width() > prev.GetRect().Width();
}

bool PhrasesStoreWrapper::IsNearestPhrase(const CPhrase& candidate) const {
  if (m_Phrases.empty()) return true;
  const Math::Rectangle& s = m_TextCoordsRect;
  const Math::Rectangle r = candidate.GetRect();
  // The baseline is held against the store's first phrase, so small shifts can't add up along a
  // run. With heights 10 and 12 the tolerance is 1.
  const float tol = 0.1f * std::min(r.Height(), s.Height());
  const float yc = candidate.GetBaselinePos().y, y0 = GetLeftBaseLine();
  if (y0 - tol > yc || yc > y0 + tol) return false;
  const float t = 0.2f * s.Height();
  // The candidate may stick out above or below the store by less than a fifth of the store's
  // height.
  if (!(r.Bottom() > s.Bottom() - t) || !(s.Top() + t > r.Top())) return false;
  float g = candidate.GetSpaceSize().width;
  if (g == 0) g = candidate.GetMaxSymbolWidth();
  // A candidate that doesn't end in a space may start up to two space widths away, otherwise one.
  // With right = 100 and g = 3 its left edge must lie between 97 and 106, or 97 and 103.
  const float e = LastIsSpace(candidate) ? 0 : g;
  // After an accent the store ends where the accent starts: its letter
  // follows under it.
  const float right = RightForNext(*m_Phrases.back(), s.Right());
  if (r.Left() >= right + g + e) return false;
  // A phrase that ends before the store's right edge lies over text already gathered and is
  // refused.
  if (right > r.Right()) return false;
  return r.Left() > right - g;
}

bool PhrasesStoreWrapper::HasOnlySpaces() const {
  // Also true for an empty store.
  return std::all_of(m_Text.begin(), m_Text.end(), [](wchar_t c) { return c == L' '; });
}

void PhrasesStoreWrapper::CacheRect() {
  if (m_Phrases.empty()) return;
  Math::Rectangle r;
  size_t i = 0;
  // Leading spaces shape the rectangle only when the store holds nothing else; the first real
  // phrase below overwrites what they built.
  for (; i < m_Phrases.size(); ++i) {
    if (m_Phrases[i]->Get_Text() != L" ") break;
    Math::Rectangle b = GetPhraseDrawBound(*m_Phrases[i]);
    CropTextRectForTable::HorizontalCrop(b);
    if (r.IsEmpty()) r = b;
    else r.UnionImpl(b);
  }
  if (i < m_Phrases.size()) {
    // Only this first phrase is narrowed; later ones join at full width. Phrases at 0 to 50 and 52
    // to 92 give 5 to 92.
    r = GetPhraseDrawBound(*m_Phrases[i]);
    CropTextRectForTable::HorizontalCrop(r);
    for (++i; i < m_Phrases.size(); ++i)
      if (m_Phrases[i]->Get_Text() != L" ") r.UnionImpl(GetPhraseDrawBound(*m_Phrases[i]));
  }
  CropTextRectForTable::VerticalCrop(r);
  m_Rectangle = r;
}

float PhrasesStoreWrapper::GetMaxBaseLine() const {
  float y = GetLeftBaseLine();
  for (const auto& p : m_Phrases) y = std::max(y, p->GetBaselinePos().y);
  return y;
}

float PhrasesStoreWrapper::GetMinBaseLine() const {
  float y = GetLeftBaseLine();
  for (const auto& p : m_Phrases) y = std::min(y, p->GetBaselinePos().y);
  return y;
}

// ------------------------------------------------------------ extractors

void ElementsExtractor::TreatTextObject(const std::shared_ptr<TextObject>& text, PhrasesStoreMap& map, int tag) {
  if (!text) return;
  std::shared_ptr<PhrasesStoreWrapper> current = CreatePhrasesStoreWrapper(tag);
  PhraseParams key;
  // Captures by reference, so it files whatever store and key are current when called. The key
  // must not be updated for a new phrase until the old store is finished.
  auto finish = [&] {
    current->CacheRect();
    // A new entry takes the key of the store that opens it, shear included.
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(key, std::vector<std::shared_ptr<PhrasesStoreWrapper>>()).first;
    it->second.push_back(current);
    OnProcessPhraseStore(current);
  };
  for (const auto& phrase : text->m_Phrases) {
    if (!phrase || !IsNeedProcessPhrase(*phrase)) continue;
    const PhraseParams params = PhraseParams::Of(*phrase);
    if (phrase->GetSymbolsCount() == 0) continue;
    if (current->IsEmpty() || (SameKey(params, key) && IsCanAddToCurrentStore(*current, *phrase))) {
      current->AddPhrase(phrase);
      key = params;
      if (current->IsStoreCompleted()) {
        finish();
        current = CreatePhrasesStoreWrapper(tag);
      }
    } else {
      finish();
      current = CreatePhrasesStoreWrapper(tag);
      current->AddPhrase(phrase);
      key = params;
    }
  }
  // The last run has no following phrase to close it. Stores therefore never span two text
  // objects.
  if (!current->IsEmpty()) finish();
}

void ExceptNumberingTextExtractor::OnElement(std::shared_ptr<BDCElement> e) {
  if (!e || NumberingFinder::IsNumberingBDCElement(*e)) return;
  // The cast picks the base visitor's overload for sequences, so other marked content is handled
  // like an ordinary sequence.
  PageElementVisitor::OnElement(std::static_pointer_cast<PageElementSequence>(e));
}

const char* const NumberingFinder::m_Tag = "Artifact";
const char* const NumberingFinder::m_TypeName = "Pagination";
const char* const NumberingFinder::m_SubTypeName = "Page numbering";

bool NumberingFinder::IsNumberingBDCElement(const BDCElement& element) {
  if (element.m_MCTag != m_Tag || !element.m_Properties) return false;
  const PDFObject* type = element.m_Properties->Find("Type");
  // The type check must precede the cast, since a property can hold any kind of object.
  if (!type || type->GetType() != PDF_Obj_Name || static_cast<const PDFObjectName*>(type)->GetName() != m_TypeName)
    return false;
  const PDFObject* subtype = element.m_Properties->Find("Subtype");
  if (!subtype || subtype->GetType() != PDF_Obj_Name) return false;
  const std::string& name = static_cast<const PDFObjectName*>(subtype)->GetName();
  return name == "Background" || name == m_SubTypeName || name == "PageNumber" || name == "Watermark" ||
         name == "Header";
}

// ------------------------------------------------------------ crops

void CropTextRectForTable::HorizontalCrop(Math::Rectangle& r) {
  const float d = r.Width() * m_HorCropValue;
  r.Set(r.Left() + d, r.Top(), r.Right() - d, r.Bottom());
}

void CropTextRectForTable::VerticalCrop(Math::Rectangle& r) {
  const float d = r.Height() * m_VertCropValue;
  // Top is the larger value, so both edges move inwards: 710 and 700 become 709 and 701.
  r.Set(r.Left(), r.Top() - d, r.Right(), r.Bottom() + d);
}

Math::Rectangle CropTextRectForTable::TextBlockRectCrop(const std::shared_ptr<TextBlock>& block) {
  Math::Rectangle r;
  // Joins the full phrase rectangles without cropping. The block must not be null; one without
  // phrases yields a default rectangle.
  for (const auto& phrase : block->GetPhrases(true)) r.Union(phrase->GetRect());
  return r;
}

}  // namespace Core
