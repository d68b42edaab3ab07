// The top level of a page's editable text model: an upright rectangle of
// paragraphs in the block's text space, which is page space turned back by
// the block's rotation about the page origin and, for a mirrored block,
// mirrored in y. The text-model layer replaces this class with the one that
// lays its paragraphs out and edits them; the names and the reading
// operations are those it keeps.
#pragma once

#include <memory>
#include <vector>

#include "text/TextParagraph.h"
#include "util/Geometry.h"

namespace Core {

class TextBlock {
 public:
  TextBlock(const Math::Point& topLeft, float width, float rotateAngle, bool reflected)
      : m_TopLeft(topLeft), m_Width(width), m_RotateAngle(rotateAngle), m_Reflected(reflected) {}

  int GetParagraphsCount() const { return int(m_Paragraphs.size()); }
  TextParagraph& GetParagraph(int i) { return m_Paragraphs[size_t(i)]; }
  const TextParagraph& GetParagraph(int i) const { return m_Paragraphs[size_t(i)]; }
  // Appends a copy; the block grows by the paragraph's height.
  void Add(const TextParagraph& paragraph) {
    m_Paragraphs.push_back(paragraph);
    m_Height += paragraph.GetHeight();
  }

  bool IsHavePhrase(const std::shared_ptr<CPhrase>& phrase) const {
    for (const auto& paragraph : m_Paragraphs)
      if (paragraph.IsHavePhrase(phrase)) return true;
    return false;
  }

  const Math::Point& GetTopLeft() const { return m_TopLeft; }
  float GetRotateAngle() const { return m_RotateAngle; }
  bool IsReflected() const { return m_Reflected; }
  // Left, bottom, right, top in text space.
  Math::Rectangle GetRect() const {
    return Math::Rectangle(m_TopLeft.x, m_TopLeft.y, m_TopLeft.x + m_Width, m_TopLeft.y - m_Height);
  }
  Math::Size GetSize() const { return Math::Size(m_Width, m_Height); }

  Math::Point TextToPage(const Math::Point& p) const {
    float s, c;
    Math::SinCos(m_RotateAngle, s, c);
    Math::Point out(p.x * c - p.y * s, p.x * s + p.y * c);
    if (m_Reflected) out.y = -out.y;
    return out;
  }
  Math::Point PageToText(const Math::Point& p) const {
    const Math::Point q(p.x, m_Reflected ? -p.y : p.y);
    float s, c;
    Math::SinCos(-m_RotateAngle, s, c);
    return Math::Point(q.x * c - q.y * s, q.x * s + q.y * c);
  }

 private:
  Math::Point m_TopLeft;
  float m_Width;
  float m_Height = 0;
  float m_RotateAngle;
  bool m_Reflected;
  std::vector<TextParagraph> m_Paragraphs;
};

}  // namespace Core
