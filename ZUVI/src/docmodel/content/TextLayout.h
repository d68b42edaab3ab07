// A string laid out into a text object inside a rectangle: lines broken at
// line-break characters and, on request, at the right edge; each line aligned
// left, centred or right; characters the font cannot show in a fallback font;
// optionally masked (password), spread over equal cells (comb) or, on one
// line, shrunk to fit. Also the state of a text-editing control over that
// text: maximum length, caret, selection end, top line and scroll need.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/pool/poolfwd.hpp>

#include "content/GraphicsParams.h"
#include "fonts/resources/TextFont.h"
#include "util/Geometry.h"


namespace Core {

class CPhrase;
class FontResource;
class Repository;
class TextObject;

// Line alignment, with the values of the PDF quadding entry; any other value
// aligns left.
using TextQuadding = std::int32_t;
inline constexpr TextQuadding kQuaddingLeft = 0;
inline constexpr TextQuadding kQuaddingCentred = 1;
inline constexpr TextQuadding kQuaddingRight = 2;

class TextLayout {
 public:
  // A word of the last layout: the run of consecutive phrases it spans (a
  // phrase starts inside a word only where the font changes) and the sum of
  // its characters' widths.
  struct _LayoutWord {
    std::uint32_t firstPhrase = 0;
    std::uint32_t phraseCount = 0;
    float width = 0;
  };
  using Line = std::vector<_LayoutWord*>;

  // Hit tests compare positions with this tolerance.
  static constexpr float kHitTolerance = 0.05f;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // text: its font is the layout font, its size the font size.
  TextLayout(Repository& repository, std::shared_ptr<TextObject> textObject, const GraphicsParams& graphics,
             const TextParams& text);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  void SetQuadding(TextQuadding quadding);
  TextQuadding GetQuadding() const { return m_Quadding; }
  void SetWordWrap(bool on);
  bool GetWordWrap() const { return m_WordWrap; }
  void SetMultiline(bool on);
  bool IsMultiline() const { return m_Multiline; }
  void SetPassword(bool on);
  bool IsPassword() const { return m_Password; }
  void SetComb(bool on);
  bool IsComb() const { return m_Comb; }
  void SetBound(const Math::Rectangle& bound);
  const Math::Rectangle& GetBound() const { return m_Bound; }
  // The resource name stays as it is.
  void SetFontFace(std::shared_ptr<FontResource> font);
  std::shared_ptr<FontResource> GetFontFace() const { return m_TextParams.font.GetFontResource(); }
  void SetFontSize(float size);
  float GetFontSize() const { return m_TextParams.font.GetSize(); }
  // 0 means no limit. A lower limit cuts the text.
  void SetMaxLen(std::uint32_t maxLen);
  std::uint32_t GetMaxLen() const { return m_MaxLen; }
  void SetTopLine(std::uint32_t line);
  std::uint32_t GetTopLine() const { return m_TopLine; }
  bool HasScroll() const { return m_HasScroll; }
  void SetCaretPosition(std::uint32_t position);
  std::uint32_t GetCaretPosition() const { return m_CaretPosition; }
  void SetSelectorPosition(std::uint32_t position) { m_SelectorPosition = position; }
  std::uint32_t GetSelectorPosition() const { return m_SelectorPosition; }

  // Text operations. Positions are character indexes; past the end they
  // count as the length. A text already holding the maximum length is full
  // and takes nothing more.
  std::uint32_t SetText(const std::wstring& text);
  void Clear();
  std::wstring GetText() const;
  std::uint32_t InsertSymbols(std::uint32_t position, const std::wstring& symbols);
  std::uint32_t AppendSymbols(const std::wstring& symbols);
  std::uint32_t InsertSymbol(std::uint32_t position, wchar_t symbol);
  std::uint32_t AppendSymbol(wchar_t symbol);
  std::uint32_t DeleteSymbol(std::uint32_t position);
  std::uint32_t DeleteSymbols(std::uint32_t position, std::int32_t count);
  std::uint32_t GetSymbolsCount() const { return std::uint32_t(m_Text.size()); }

  std::uint32_t GetLinesCount() const { return std::uint32_t(m_Lines.size()); }
  // The lines that fit in the bound's height, at least 1.
  std::uint32_t GetMaxLinesCount() const;
  std::uint32_t GetLineWithSymbol(std::uint32_t position) const;
  // These three read the text object's phrase i as line i, which holds where
  // every line is one phrase (comb cells).
  std::uint32_t GetFirstSymbol(std::uint32_t line) const;
  std::uint32_t GetLastSymbol(std::uint32_t line) const;
  std::uint32_t GetSymbolAtPoint(const Math::Point& point) const;
  Math::Tetragon GetCharQuad(std::uint32_t position) const;
  float GetLineOffset(const Math::Rectangle& rect, float width) const;

  // Rebuilds every phrase of the text object when something changed.
  void Update();
  void FinishLine(const Line& line, float width);

  const std::vector<Line*>& GetLines() const { return m_Lines; }
  const std::shared_ptr<TextObject>& GetTextObject() const { return m_TextObject; }

 private:
  using WordPool = boost::object_pool<_LayoutWord, boost::default_user_allocator_new_delete>;
  using LinePool = boost::object_pool<Line, boost::default_user_allocator_new_delete>;

  bool IsFull() const { return m_MaxLen != 0 && m_Text.size() >= m_MaxLen; }
  // Comb cells need a maximum length to divide the bound by.
  bool IsCombLayout() const { return m_Comb && m_MaxLen != 0; }
  std::uint32_t Insert(std::uint32_t position, const std::wstring& symbols);
  void Changed() { m_NeedUpdate = true; }

  Repository& m_Repository;
  std::wstring m_Text;
  Math::Rectangle m_Bound;
  TextQuadding m_Quadding = kQuaddingLeft;
  std::uint32_t m_MaxLen = kNone;
  GraphicsParams m_GraphicsParams;
  TextParams m_TextParams;
  bool m_WordWrap = false;
  bool m_Multiline = false;
  bool m_Password = false;
  bool m_Comb = false;
  std::uint32_t m_TopLine = 0;
  std::uint32_t m_CaretPosition = kNone;
  std::uint32_t m_SelectorPosition = kNone;
  bool m_NeedUpdate = true;
  bool m_HasScroll = false;
  std::shared_ptr<TextObject> m_TextObject;
  std::unique_ptr<WordPool> m_WordPool;
  std::unique_ptr<LinePool> m_LinePool;
  std::vector<Line*> m_Lines;
};

}  // namespace Core
