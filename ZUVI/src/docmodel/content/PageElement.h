// Page elements: the common contract of everything a content tree holds, and
// the sequence that keeps elements in painting order (first painted first).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "util/Geometry.h"

namespace Core {

class OutputBuffer;
class PageRepository;
class ColorSpace;
class ParamsStack;
class PDFFile;
class PDFObject;
struct TextParams;

enum PageElementType : int {
  kElementSequence = 0,
  kElementPhrase = 1,
  kElementTextObject = 2,
  kElementMarkedPoint = 3,
  kElementMarkedPointProperties = 4,
  kElementBMC = 5,
  kElementBDC = 6,
  kElementVectorImage = 7,
  kElementInlineImage = 8,
  kElementRasterImage = 9,
  kElementShading = 10,
};

class PageElement {
 public:
  virtual ~PageElement() = default;
  virtual void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack,
                    PDFFile& file) = 0;
  virtual Math::Rectangle Bound() const = 0;
  virtual int GetType() const = 0;
};

inline bool IsMarkedContainer(const PageElement& e) {
  const int t = e.GetType();
  return t == kElementBMC || t == kElementBDC;
}

class PageElementSequence : public PageElement {
 public:
  PageElementSequence() = default;

  // The element tree of a content object (a stream, or an array of streams
  // read as one with a blank between them); empty for anything else. Never
  // null. When parsing stops early or some content could not be read, the
  // tree holds what came before and IsIncomplete is true. With
  // `inheritsColours` (a form's content, drawn in the state of its Do) the
  // colours, the line state, the opacities and the blend mode start unset
  // until the content sets its own,
  // so that the renderer can take those of the caller; so do the text
  // parameters, which the tree cannot take from elsewhere once laid out:
  // `text`, when given, is the text state at a Do to read the content in;
  // `fillSpace` and `strokeSpace` the colour spaces there, in which the
  // content's components set before a space of its own are read.
  static std::shared_ptr<PageElementSequence> Load(const PDFObject* contents, std::shared_ptr<PageRepository> repository,
                                                   bool inheritsColours = false, const TextParams* text = nullptr,
                                                   std::shared_ptr<ColorSpace> fillSpace = nullptr,
                                                   std::shared_ptr<ColorSpace> strokeSpace = nullptr);
  // From the stream dictionaries alone: whether no stream has a positive
  // /Length (in an array, only referenced streams count).
  static bool IsContentLengthEmpty(const PDFObject* contents, PDFFile& file);

  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) override;
  Math::Rectangle Bound() const override;
  int GetType() const override { return kElementSequence; }

  bool HasElement(const std::shared_ptr<PageElement>& element) const;
  bool Remove_Element(const std::shared_ptr<PageElement>& element);
  // Before position index; an index past the end appends, a negative one
  // inserts at the start.
  void Insert_Element(std::shared_ptr<PageElement> element, int index);
  // One step later (front) or earlier (back) in painting order; true when it
  // moved and may move further.
  bool MoveToFront(const std::shared_ptr<PageElement>& element);
  bool MoveToBack(const std::shared_ptr<PageElement>& element);
  void Load_Images(std::shared_ptr<PageRepository> repository);
  void Unload_Images(std::shared_ptr<PageRepository> repository);
  bool IsCharProc() const { return m_CharProc; }
  void SetCharProc(bool value) { m_CharProc = value; }
  // The glyph's d0 or d1 operands: its width, and for d1 (a glyph that
  // takes its colour from the text) its box. Written back first.
  void SetGlyphMetrics(float wx, float wy) { SetGlyphMetrics(wx, wy, false, Math::Rectangle()); }
  void SetGlyphMetrics(float wx, float wy, const Math::Rectangle& box) { SetGlyphMetrics(wx, wy, true, box); }
  Math::Size GetGlyphWidth() const { return m_GlyphWidth; }
  bool IsGlyphUncoloured() const { return m_GlyphUncoloured; }
  const Math::Rectangle& GetGlyphBox() const { return m_GlyphBox; }
  // Whether the content names any resource of the repository it was parsed
  // with.
  bool NamesResources() const { return m_NamesResources; }

  // Whether the tree lacks part of the content it was loaded from, so that it
  // must not be written in the content's place.
  bool IsIncomplete() const { return m_Incomplete; }
  // What made it incomplete, for the messages of the edits it refuses.
  const std::string& GetIncompleteReason() const { return m_IncompleteReason; }

  std::vector<std::shared_ptr<PageElement>> m_Elements;
  bool m_CharProc = false;
  bool m_Incomplete = false;
  std::string m_IncompleteReason;
  bool m_NamesResources = false;
  // The text parameters (InheritedTextParam bits) that the content's text
  // takes from where it is drawn; zero for a page's content.
  uint32_t m_TextInherited = 0;
  // The colour spaces (XObjectForm::InheritedSpace bits) whose components the
  // content, or a form it draws, sets before it sets a space of its own.
  uint32_t m_SpacesInherited = 0;

 private:
  void SetGlyphMetrics(float wx, float wy, bool uncoloured, const Math::Rectangle& box) {
    m_CharProc = true;
    m_GlyphWidth = Math::Size(wx, wy);
    m_GlyphUncoloured = uncoloured;
    m_GlyphBox = box;
  }
  Math::Size m_GlyphWidth;
  bool m_GlyphUncoloured = false;
  Math::Rectangle m_GlyphBox;
};

}  // namespace Core
