#include "content/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/pool/object_pool.hpp>

#include "content/TextObject.h"
#include "fonts/resources/FontResource.h"
#include "objects/ObjectPool.h"
#include "resources/Repository.h"

namespace Core {

namespace {

// Each pool starts with room for this many objects.
constexpr std::size_t kPoolBlock = 32;
constexpr wchar_t kAsterisk = 42;
constexpr wchar_t kSpace = 32;

// A high surrogate followed by a low one is one character: wide strings
// made from UTF-16 data carry characters beyond the Basic Multilingual Plane
// so, and each character is one symbol of the layout.
std::wstring JoinSurrogates(const std::wstring& text) {
  std::wstring joined;
  joined.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t c = std::uint32_t(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const std::uint32_t low = std::uint32_t(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        joined.push_back(wchar_t(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00)));
        ++i;
        continue;
      }
    }
    joined.push_back(text[i]);
  }
  return joined;
}

// Both matrices of a phrase change alike: the phrase matrix and the text
// state's, so that the text object writes the place it shows.
void TranslatePhrase(CPhrase& p, float dx, float dy, bool before) {
  p.m_Params.ctm.Translate(dx, dy, before);
  p.m_TextParams.textMatrix.Translate(dx, dy, before);
}

// A uniform factor of 0 would make the phrase matrix singular, which the
// text object's writer inverts; such a factor (a cell or a bound of no
// width) and one that is not finite leave the phrase as it is.
void ScalePhrase(CPhrase& p, float factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return;
  p.m_Params.ctm.Scale(factor * 100, true);
  p.m_TextParams.textMatrix.Scale(factor * 100, true);
}

// The phrase's box in page space, from the descent to the ascent, also for a
// phrase without glyphs.
Math::Rectangle PageRect(const CPhrase& p) {
  Math::Tetragon t(p.LocalRect());
  p.GetPhraseMatrix().Apply(t);
  return t.Bound();
}

std::wstring UpToNul(const std::wstring& s) { return s.substr(0, s.find(L'\0')); }

float Finite(float v) { return std::isfinite(v) ? v : 0; }

}  // namespace

TextLayout::TextLayout(Repository& repository, std::shared_ptr<TextObject> textObject, const GraphicsParams& graphics,
                       const TextParams& text)
    : m_Repository(repository),
      m_GraphicsParams(graphics),
      m_TextParams(text),
      m_TextObject(std::move(textObject)),
      m_WordPool(std::make_unique<WordPool>(kPoolBlock)),
      m_LinePool(std::make_unique<LinePool>(kPoolBlock)) {}

TextLayout::~TextLayout() = default;

// ------------------------------------------------------------------ properties

void TextLayout::SetQuadding(TextQuadding quadding) {
  if (quadding != m_Quadding) {
    m_Quadding = quadding;
    Changed();
  }
}

void TextLayout::SetWordWrap(bool on) {
  if (on != m_WordWrap) {
    m_WordWrap = on;
    Changed();
  }
}

void TextLayout::SetMultiline(bool on) {
  if (on != m_Multiline) {
    m_Multiline = on;
    Changed();
  }
}

void TextLayout::SetPassword(bool on) {
  if (on != m_Password) {
    m_Password = on;
    Changed();
  }
}

void TextLayout::SetComb(bool on) {
  if (on != m_Comb) {
    m_Comb = on;
    Changed();
  }
}

void TextLayout::SetBound(const Math::Rectangle& bound) {
  if (bound != m_Bound) {
    m_Bound = bound;
    Changed();
  }
}

void TextLayout::SetFontFace(std::shared_ptr<FontResource> font) {
  if (font != m_TextParams.font.GetFontResource()) {
    CCore_Font face(std::move(font), m_TextParams.font.GetResourceName());
    face.SetSize(m_TextParams.font.GetSize());
    m_TextParams.font = face;
    Changed();
  }
}

void TextLayout::SetFontSize(float size) {
  // NaN differs from everything, itself included: it counts as a change.
  if (!(size == m_TextParams.font.GetSize())) {
    m_TextParams.font.SetSize(size);
    Changed();
  }
}

void TextLayout::SetMaxLen(std::uint32_t maxLen) {
  if (maxLen == m_MaxLen) return;
  if (maxLen != 0 && (m_MaxLen == 0 || maxLen < m_MaxLen) && m_Text.size() > maxLen) m_Text.resize(maxLen);
  m_MaxLen = maxLen;
  Changed();
}

void TextLayout::SetTopLine(std::uint32_t line) {
  if (IsCombLayout()) {
    m_TopLine = 0;
    return;
  }
  if (!m_Lines.empty()) line = std::min<std::uint32_t>(line, GetLinesCount() - 1);
  m_TopLine = line;
  Changed();
}

void TextLayout::SetCaretPosition(std::uint32_t position) {
  m_CaretPosition = position;
  // Keeps the last line in view.
  const std::uint64_t lines = GetLinesCount(), visible = GetMaxLinesCount(), top = m_TopLine;
  if (lines < top) SetTopLine(std::uint32_t(lines));
  else if (lines > top + visible) SetTopLine(std::uint32_t(lines - visible));
}

// ------------------------------------------------------------------ text

std::uint32_t TextLayout::Insert(std::uint32_t position, const std::wstring& symbols) {
  std::wstring s = JoinSurrogates(UpToNul(symbols));
  if (m_MaxLen != 0) {
    const std::size_t room = m_MaxLen - m_Text.size();
    if (s.size() > room) s.resize(room);
  }
  if (position >= m_Text.size()) position = GetSymbolsCount();
  m_Text.insert(position, s);
  Changed();
  return position + std::uint32_t(s.size());
}

std::uint32_t TextLayout::SetText(const std::wstring& text) {
  m_Text.clear();
  Changed();
  return InsertSymbols(0, text);
}

void TextLayout::Clear() {
  m_Text.clear();
  Changed();
}

std::wstring TextLayout::GetText() const { return UpToNul(m_Text); }

std::uint32_t TextLayout::InsertSymbols(std::uint32_t position, const std::wstring& symbols) {
  if (IsFull()) return position;
  return Insert(position, symbols);
}

std::uint32_t TextLayout::AppendSymbols(const std::wstring& symbols) {
  if (IsFull()) return GetSymbolsCount();
  Insert(GetSymbolsCount(), symbols);
  return GetSymbolsCount() - 1;
}

std::uint32_t TextLayout::InsertSymbol(std::uint32_t position, wchar_t symbol) {
  if (IsFull()) return position;
  if (position >= m_Text.size()) position = GetSymbolsCount();
  m_Text.insert(m_Text.begin() + position, symbol);
  Changed();
  return position + 1;
}

std::uint32_t TextLayout::AppendSymbol(wchar_t symbol) {
  if (IsFull()) return GetSymbolsCount();
  m_Text.push_back(symbol);
  Changed();
  return GetSymbolsCount() - 1;
}

std::uint32_t TextLayout::DeleteSymbol(std::uint32_t position) {
  Changed();
  if (position >= m_Text.size()) return GetSymbolsCount();
  m_Text.erase(position, 1);
  return position;
}

std::uint32_t TextLayout::DeleteSymbols(std::uint32_t position, std::int32_t count) {
  Changed();
  if (position >= m_Text.size()) return GetSymbolsCount();
  if (count > 0) m_Text.erase(position, std::size_t(count));
  return position;
}

// ------------------------------------------------------------------ lines

std::uint32_t TextLayout::GetMaxLinesCount() const {
  // A size of 0 or less, or a quotient that is no number, makes one line;
  // the quotient is clamped to the range of the count.
  const float size = m_TextParams.font.GetSize();
  if (!(size > 0)) return 1;
  const double q = std::trunc(double(m_Bound.Height()) / double(size));
  if (!std::isfinite(q) || q < 1) return 1;
  if (q >= double(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
  return std::uint32_t(q);
}

std::uint32_t TextLayout::GetLineWithSymbol(std::uint32_t) const {
  return m_Lines.empty() ? 0 : GetLinesCount() - 1;
}

std::uint32_t TextLayout::GetFirstSymbol(std::uint32_t line) const {
  if (line >= m_Lines.size()) return GetSymbolsCount();
  const auto& phrases = m_TextObject->m_Phrases;
  std::uint32_t first = 0;
  for (std::size_t i = 0; i < line && i < phrases.size(); ++i) first += std::uint32_t(phrases[i]->GetSymbolsCount());
  return first;
}

std::uint32_t TextLayout::GetLastSymbol(std::uint32_t line) const {
  const std::uint32_t first = GetFirstSymbol(line);
  if (first >= m_Text.size()) return GetSymbolsCount();
  const auto& phrases = m_TextObject->m_Phrases;
  const std::uint32_t count = line < phrases.size() ? std::uint32_t(phrases[line]->GetSymbolsCount()) : 0;
  return count == 0 ? (first == 0 ? 0 : first - 1) : first + count - 1;
}

std::uint32_t TextLayout::GetSymbolAtPoint(const Math::Point& point) const {
  const float t = kHitTolerance;
  const auto& phrases = m_TextObject->m_Phrases;
  const std::uint64_t top = m_TopLine, lines = m_Lines.size();
  const std::uint64_t first = top > 0 ? top - 1 : 0;
  std::uint64_t last = top + GetMaxLinesCount();
  if (IsCombLayout() || last > lines) last = lines;
  std::uint32_t start = GetFirstSymbol(std::uint32_t(std::min<std::uint64_t>(first, lines)));
  for (std::uint64_t i = first; i < last && i < phrases.size(); ++i) {
    const CPhrase& p = *phrases[i];
    const std::uint32_t n = std::uint32_t(p.GetSymbolsCount());
    const Math::Rectangle r = PageRect(p);
    if (Math::Great(std::min(r.Bottom(), r.Top()), point.y, t)) {
      start += n;
      continue;
    }
    const float left = std::min(r.Left(), r.Right()), right = std::max(r.Left(), r.Right());
    float x = left;
    for (std::uint32_t j = 0; j < n; ++j) {
      const float w = p.GetSymbolRect(int(j)).Width();
      const float end = x + w;
      if (Math::Great(end, point.x, t)) {
        if (Math::Less(point.x, x + w / 2, t)) return start + j;
        return Math::Equal(end, right, t) ? start + j : start + j + 1;
      }
      x = end;
    }
    if (IsCombLayout()) {
      start += n;
      continue;
    }
    if (n == 0) return start;
    return i + 1 < lines ? start + n - 1 : start + n;
  }
  return GetSymbolsCount();
}

Math::Tetragon TextLayout::GetCharQuad(std::uint32_t) const { return Math::Tetragon(); }

float TextLayout::GetLineOffset(const Math::Rectangle& rect, float width) const {
  float k = 0;
  if (IsCombLayout()) k = 0.5f;
  else if (m_Quadding == kQuaddingRight) k = 1;
  else if (m_Quadding == kQuaddingCentred) k = 0.5f;
  return (rect.Width() - width) * k;
}

void TextLayout::FinishLine(const Line& line, float width) {
  const float offset = GetLineOffset(m_Bound, width);
  if (offset == 0 || !std::isfinite(offset)) return;
  auto& phrases = m_TextObject->m_Phrases;
  for (const _LayoutWord* word : line)
    for (std::uint32_t i = word->firstPhrase; i < word->firstPhrase + word->phraseCount && i < phrases.size(); ++i)
      TranslatePhrase(*phrases[i], offset, 0, true);
}

// ------------------------------------------------------------------ layout

void TextLayout::Update() {
  if (!m_NeedUpdate) return;

  // Reset: the scratch of the last layout goes with its pools.
  m_Lines.clear();
  m_WordPool = std::make_unique<WordPool>(kPoolBlock);
  m_LinePool = std::make_unique<LinePool>(kPoolBlock);
  TextObject& object = *m_TextObject;
  while (!object.m_Phrases.empty()) object.m_Phrases.pop_back();
  TextParams text = m_TextParams;
  // Phrases are placed in page space by their matrices alone.
  text.textMatrix = Math::Matrix();
  // A size that is no number lays out as size 0, the size the text object
  // writes for it: glyph widths of NaN would place every phrase at NaN.
  const float h = Finite(m_TextParams.font.GetSize());
  text.font.SetSize(h);
  const GraphicsParams graphics = m_GraphicsParams;
  const std::shared_ptr<FontResource> layoutFont = m_TextParams.font.GetFontResource();
  std::shared_ptr<FontResource> currentFont = layoutFont;
  m_HasScroll = false;

  const bool comb = IsCombLayout();
  const float left = std::min(m_Bound.Left(), m_Bound.Right());
  const float bottom = std::min(m_Bound.Bottom(), m_Bound.Top());
  const float boundWidth = m_Bound.Width(), boundHeight = m_Bound.Height();
  const float cell = comb ? boundWidth / float(m_MaxLen) : 0;
  float cellLeft = left;
  float x = left, y = bottom + boundHeight - h;

  std::shared_ptr<CPhrase> phrase;
  _LayoutWord* word = nullptr;
  Line* line = nullptr;
  auto startPhrase = [&](float px, float py) {
    phrase = MakePooled<CPhrase>(&object, text, graphics);
    TranslatePhrase(*phrase, px, py, true);
    object.AppendPhrase(phrase);
  };
  auto startWord = [&](float width) {
    word = m_WordPool->construct();
    word->firstPhrase = std::uint32_t(object.m_Phrases.size() - 1);
    word->phraseCount = 1;
    word->width = width;
  };
  auto startLine = [&] {
    line = m_LinePool->construct();
    line->push_back(word);
    m_Lines.push_back(line);
  };

  startPhrase(x, y);
  startWord(0);
  startLine();
  float lineWidth = 0;

  std::wstring source = m_Text;
  for (std::size_t at = 0; (at = source.find(L"\r\n", at)) != std::wstring::npos;) source.replace(at, 2, L"\n");

  for (const wchar_t ch : source) {
    wchar_t shown = m_Password ? kAsterisk : ch;
    if (shown < kSpace) shown = kSpace;

    // Font choice: back to the layout font as soon as it can show the
    // character again.
    if (layoutFont) {
      if (layoutFont->IsHaveGlyph(shown)) {
        currentFont = layoutFont;
      } else if (!currentFont || !currentFont->IsHaveGlyph(shown)) {
        FontFauxType faux;
        currentFont = m_Repository.SelectFontToRepresentChar(layoutFont, shown, faux);
        if (!currentFont) currentFont = layoutFont;
      }
    }
    if (currentFont != text.font.GetFontResource()) {
      CCore_Font font(currentFont, m_TextParams.font.GetResourceName());
      font.SetSize(h);
      text.font = font;
      startPhrase(x, y);
      ++word->phraseCount;
    }

    phrase->Append_Symbol(shown);
    float w = phrase->GetSymbolRect(phrase->GetSymbolsCount() - 1).Width();
    word->width += w;

    if (comb) {
      float placed = w;
      if (w > cell) {
        ScalePhrase(*phrase, cell / w);
        placed = PageRect(*phrase).Width();
      }
      TranslatePhrase(*phrase, (cell - placed) / 2, 0, true);
      cellLeft += cell;
      x = cellLeft;
      startPhrase(x, y);
      startWord(0);
      startLine();
      lineWidth = 0;
      continue;
    }
    lineWidth += w;
    x += w;

    if (m_Multiline && (ch == L'\n' || ch == L'\r')) {
      // The break stays in the phrase as a space that takes no room.
      CSymbol* breakSymbol = phrase->m_Symbols[phrase->m_Symbols.size() - 1];
      breakSymbol->m_Width = 0;
      breakSymbol->m_Size.width = 0;
      lineWidth -= w;
      word->width -= w;
      FinishLine(*line, lineWidth);
      x = left;
      y -= h;
      startPhrase(x, y);
      startWord(0);
      startLine();
      lineWidth = 0;
    } else if (m_Multiline && m_WordWrap && lineWidth > boundWidth) {
      if (line->size() >= 2) {
        // The word moves down whole.
        line->pop_back();
        FinishLine(*line, lineWidth - word->width);
        auto& phrases = object.m_Phrases;
        for (std::uint32_t i = word->firstPhrase; i < word->firstPhrase + word->phraseCount && i < phrases.size(); ++i)
          TranslatePhrase(*phrases[i], left - (x - word->width), -h, true);
        y -= h;
        startLine();
        lineWidth = word->width;
        x = left + word->width;
      } else {
        // A word alone on its line breaks before the character just added.
        auto rest = MakePooled<CPhrase>(&object, text, graphics);
        rest->m_Symbols.Add(phrase->m_Symbols.Remove(phrase->m_Symbols.size() - 1));
        word->width -= w;
        FinishLine(*line, lineWidth - w);
        x = left;
        y -= h;
        TranslatePhrase(*rest, x, y, true);
        object.AppendPhrase(rest);
        phrase = rest;
        startWord(w);
        startLine();
        lineWidth = w;
        x = left + w;
      }
    }

    // A space ends its word, counting in its width.
    if (ch == kSpace) {
      startPhrase(x, y);
      startWord(0);
      line->push_back(word);
    }
  }
  FinishLine(*line, lineWidth);

  // Scroll state.
  const std::uint64_t lines = m_Lines.size(), visible = GetMaxLinesCount();
  if (!comb && lines > visible) {
    m_HasScroll = true;
    if (m_TopLine != 0 && lines - std::min<std::uint64_t>(m_TopLine, lines) < visible)
      SetTopLine(std::uint32_t(lines - visible));
  } else if (m_TopLine != 0) {
    SetTopLine(0);
  }

  // One line shrinks to fit the bound and is centred in its height.
  if (!m_Multiline && !comb && !object.m_Phrases.empty()) {
    CPhrase& first = *object.m_Phrases.front();
    Math::Rectangle r = PageRect(first);
    const float inf = std::numeric_limits<float>::infinity();
    const float sx = r.Width() > 0 ? boundWidth / r.Width() : inf;
    const float sy = r.Height() > 0 ? boundHeight / r.Height() : inf;
    const float s = std::min(sx, sy);
    if (s < 1) {
      ScalePhrase(first, s);
      r = PageRect(first);
    }
    // The box from the descent up is centred: its bottom is the baseline
    // plus the descent, both in page space.
    const float dy = (boundHeight - r.Height()) / 2 + (bottom - std::min(r.Bottom(), r.Top()));
    if (std::isfinite(dy)) TranslatePhrase(first, 0, dy, false);
  }

  m_NeedUpdate = false;
}

}  // namespace Core
