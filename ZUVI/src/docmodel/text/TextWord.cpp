#include "text/TextWord.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "content/TextObject.h"
#include "util/TextConversion.h"

namespace Core {

bool TextChar::IsEqualIgnoreCase(wchar_t c) const {
  return u_tolower(UChar32(GetValue())) == u_tolower(UChar32(c));
}

// ------------------------------------------------------------ word parts

TextWordPart::TextWordPart(float rise, std::shared_ptr<CPhrase> phrase) : m_Rise(rise), m_Phrase(std::move(phrase)) {
  const int n = m_Phrase ? m_Phrase->GetSymbolsCount() : 0;
  m_Chars.reserve(size_t(n));
  for (int i = 0; i < n; ++i) m_Chars.emplace_back(m_Phrase, i);
}

void TextWordPart::AddSymbol(CSymbol* symbol) {
  const int k = m_Phrase->GetSymbolsCount();
  m_Phrase->m_Symbols.Add(symbol);
  RelayoutSymbol(*symbol);
  m_Chars.emplace_back(m_Phrase, k);
}

void TextWordPart::InsertSymbol(int i, CSymbol* symbol) {
  m_Phrase->m_Symbols.Insert(size_t(i), symbol);
  RelayoutSymbol(*symbol);
  for (size_t k = size_t(i); k < m_Chars.size(); ++k) m_Chars[k].IncSymbolIndex();
  m_Chars.insert(m_Chars.begin() + i, TextChar(m_Phrase, i));
}

CSymbol* TextWordPart::EraseSymbol(int i) {
  m_Chars.erase(m_Chars.begin() + i);
  for (size_t k = size_t(i); k < m_Chars.size(); ++k) m_Chars[k].DecSymbolIndex();
  // The others keep their layout: a glyph's advance is its own.
  return m_Phrase->m_Symbols.Remove(size_t(i));
}

// Only the glyph that comes in is laid out in the phrase's state: laying out
// the whole phrase on every character made long texts take quadratic time.
void TextWordPart::RelayoutSymbol(CSymbol& symbol) {
  symbol.Relayout(m_Phrase->m_TextParams, m_Phrase->m_TextParams.font.GetFontResource().get());
}

int TextWordPart::GetPhraseIndex() const {
  const TextObject* parent = m_Phrase ? m_Phrase->GetParent() : nullptr;
  return parent ? parent->Find(m_Phrase.get()) : -1;
}

void TextWordPart::Update(const Math::Point& p, bool resetClipping) {
  ClippingResets resets;
  Update(p, resetClipping ? &resets : nullptr);
  resets.Apply();
}

void TextWordPart::Update(const Math::Point& p, ClippingResets* resets) {
  const Math::Point target(p.x, p.y + m_Rise);
  const Math::Point at = m_Phrase->GetBaselinePos();
  if (at.x == target.x && at.y == target.y) return;
  m_Phrase->Move(target);
  if (resets) resets->Add(*m_Phrase);
}

// ------------------------------------------------------------ clipping resets

void ClippingResets::Add(CPhrase& phrase) {
  TextObject* parent = phrase.GetParent();
  if (!parent) phrase.ResetClipping();
  else if (m_Seen.insert(parent).second) m_Objects.push_back(parent);
}

void ClippingResets::Apply() {
  for (TextObject* object : m_Objects) object->ResetClipping();
  m_Objects.clear();
  m_Seen.clear();
}

// ------------------------------------------------------------ spaces

int TextSpace::GetPhraseIndex() const {
  const std::shared_ptr<CPhrase>& phrase = GetPhrase();
  const TextObject* parent = phrase ? phrase->GetParent() : nullptr;
  if (!parent) return -1;
  if (!IsVirtual()) return parent->Find(phrase.get());
  const int i = parent->Find(m_OriginalPhrase.get());
  return i < 0 ? int(parent->m_Phrases.size()) : i;
}

void TextSpace::Move(const Math::Point& p) { GetPhrase()->Move(Math::Point(p.x, p.y + m_Rise)); }

// ------------------------------------------------------------ words

CPhrase* TextWord::ConstPhrasesIterator::operator*() const {
  if (m_Index < int(m_Parts->size())) return (*m_Parts)[size_t(m_Index)].GetPhrase().get();
  return m_Space->GetPhrase().get();
}

TextWordPart TextWord::Remove(int i) {
  TextWordPart part = std::move(m_Parts[size_t(i)]);
  m_Parts.erase(m_Parts.begin() + i);
  return part;
}

bool TextWord::IsHavePhrase(const std::shared_ptr<CPhrase>& phrase) const {
  for (const auto& part : m_Parts)
    if (part.IsEqual(phrase)) return true;
  return m_Space.GetPhrase() == phrase;
}

void TextWord::Update(const Math::Point& p, bool resetClipping) {
  ClippingResets resets;
  Update(p, resetClipping ? &resets : nullptr);
  resets.Apply();
}

void TextWord::Update(const Math::Point& p, ClippingResets* resets) {
  float x = p.x;
  for (auto& part : m_Parts) {
    part.Update(Math::Point(x, p.y), resets);
    x += part.GetDelta();
  }
  m_Space.Move(Math::Point(x, p.y));
}

Math::Rectangle TextWord::GetRect() const {
  if (m_Parts.empty()) {
    Math::Rectangle r = m_Space.GetChar().GetRect();
    return Math::Rectangle(r.Left(), r.Top(), r.Left(), r.Bottom());
  }
  Math::Rectangle r = m_Parts[0].GetPhrase()->GetRect();
  for (const auto& part : m_Parts) r.UnionImpl(part.GetPhrase()->GetRect());
  return r;
}

float TextWord::GetAscent() const {
  float a = m_Space.GetAscent();
  for (const auto& part : m_Parts) a = std::max(a, part.GetAscent());
  return a;
}

float TextWord::GetDescent() const {
  float d = m_Space.GetDescent();
  for (const auto& part : m_Parts) d = std::min(d, part.GetDescent());
  return d;
}

Math::Size TextWord::GetSize() const {
  if (m_Parts.empty()) return Math::Size(0, m_Space.GetChar().GetRect().Height());
  float w = 0;
  for (const auto& part : m_Parts) w += part.GetDelta();
  return Math::Size(w, GetAscent() - GetDescent());
}

std::wstring TextWord::GetText() const {
  std::wstring text;
  for (const auto& part : m_Parts)
    for (int i = 0; i < part.GetSymbolsCount(); ++i) AppendCharacter(text, part.GetSymbol(i).GetValue());
  text.push_back(L' ');
  return text;
}

std::vector<TextChar*> TextWord::GetChars() {
  std::vector<TextChar*> chars;
  for (auto& part : m_Parts)
    for (int i = 0; i < part.GetSymbolsCount(); ++i) chars.push_back(&part.GetSymbol(i));
  chars.push_back(&m_Space.GetChar());
  return chars;
}

std::vector<Math::Tetragon> TextWord::GetCharBounds() const {
  std::vector<Math::Tetragon> bounds;
  for (const auto& part : m_Parts)
    for (int i = 0; i < part.GetSymbolsCount(); ++i)
      bounds.push_back(part.GetPhrase()->TextToPage(part.GetSymbol(i).GetRect()));
  bounds.push_back(m_Space.GetPhrase()->TextToPage(m_Space.GetChar().GetRect()));
  return bounds;
}

}  // namespace Core
