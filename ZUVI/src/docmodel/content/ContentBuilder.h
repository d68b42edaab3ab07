// Turns the operators of a content stream into page elements: keeps the
// graphics and text state as the operators change them, collects paths into
// vector images, shown text into phrases of text objects and marked content
// into nested marked-content elements, and appends each finished element to
// the sequence being built.
#pragma once

#include <array>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "content/GraphicsParams.h"
#include "content/PageElement.h"
#include "content/Phrase.h"
#include "file/ContentParser.h"
#include "fonts/resources/TextFont.h"

namespace Core {

class ColorSpace;
class CPhrase;
class PageRepository;
class TextObject;
class VectorImage;

// Marked content deeper than this is kept without its BMC/BDC and EMC.
inline constexpr size_t kMaxMarkedContentDepth = 256;

class PageElementSequenceBuilder : public ContentStreamAdaptor {
 public:
  PageElementSequenceBuilder(std::shared_ptr<PageElementSequence> target, std::shared_ptr<PageRepository> repository);
  ~PageElementSequenceBuilder() override;

  void FinishSequence() override;
  void PushState() override;
  void PopState() override;
  void MultiplyTransform(float a, float b, float c, float d, float e, float f) override;
  void SetLineWidth(float width) override;
  void SetLineCap(int cap) override;
  void SetLineJoin(int join) override;
  void SetMiterLimit(float limit) override;
  void SetDashPattern(PDFObjectArray* array, float phase) override;
  void SetRenderingIntent(const std::string& intent) override;
  void SetFlatness(float flatness) override;
  void ApplyGraphicsState(const std::string& name) override;
  void PathMoveTo(float x, float y) override;
  void PathLineTo(float x, float y) override;
  void PathCCurveTo(float x1, float y1, float x2, float y2, float x3, float y3) override;
  void PathVCurveTo(float x2, float y2, float x3, float y3) override;
  void PathYCurveTo(float x1, float y1, float x3, float y3) override;
  void PathRectangle(float x, float y, float width, float height) override;
  void PathClose() override;
  void PathStroke() override;
  void PathCloseAndStroke() override;
  void PathFillNonzero() override;
  void PathFillEvenOdd() override;
  void PathFillAndStrokeNonzero() override;
  void PathFillAndStrokeEvenOdd() override;
  void PathCloseFillAndStrokeNonzero() override;
  void PathCloseFillAndStrokeEvenOdd() override;
  void PathNone() override;
  void PathClipNonzero() override;
  void PathClipEvenOdd() override;
  void BeginText() override;
  void EndText() override;
  void SetTextCharSpacing(float spacing) override;
  void SetTextWordSpacing(float spacing) override;
  void SetTextHorzScaling(float scaling) override;
  void SetTextLeading(float leading) override;
  void SetTextFont(const std::string& name, float size) override;
  void SetTextRenderingMode(int mode) override;
  void SetTextRise(float rise) override;
  void MoveTextMatrix(float tx, float ty) override;
  void MoveTextMatrixAndLead(float tx, float ty) override;
  void SetTextMatrix(float a, float b, float c, float d, float e, float f) override;
  void MoveTextNextLine() override;
  void ShowTextString(PDFObjectString* text) override;
  void MoveNextLineAndShowTextString(PDFObjectString* text) override;
  void MoveNextLineAndShowTextStringEx(float wordSpacing, float charSpacing, PDFObjectString* text) override;
  void ShowTextStringArray(PDFObjectArray* array) override;
  void DeclareType3Glyph0(float wx, float wy) override;
  void DeclareType3Glyph1(float wx, float wy, float llx, float lly, float urx, float ury) override;
  void SetStrokeColorSpace(const std::string& name) override;
  void SetFillColorSpace(const std::string& name) override;
  void SetStrokeColor(const std::vector<float>& components) override;
  void SetStrokeColorN(const std::vector<float>& components) override;
  void SetStrokeColorN(const std::vector<float>& components, const std::string& pattern) override;
  void SetFillColor(const std::vector<float>& components) override;
  void SetFillColorN(const std::vector<float>& components) override;
  void SetFillColorN(const std::vector<float>& components, const std::string& pattern) override;
  void SetStrokeColorGray(float gray) override;
  void SetFillColorGray(float gray) override;
  void SetStrokeColorRgb(float r, float g, float b) override;
  void SetFillColorRgb(float r, float g, float b) override;
  void SetStrokeColorCmyk(float c, float m, float y, float k) override;
  void SetFillColorCmyk(float c, float m, float y, float k) override;
  void PaintShading(const std::string& name) override;
  void PaintInlineImage(PDFObjectDict* image, std::shared_ptr<InputStream> data) override;
  void PaintXObject(const std::string& name) override;
  void MarkPoint(const std::string& tag) override;
  void MarkPointWithProperties(const std::string& tag, PDFObjectDict* properties) override;
  void MarkPointWithProperties(const std::string& tag, const std::string& properties) override;
  void BeginMarkedContent(const std::string& tag) override;
  void BeginMarkedContentWithProperties(const std::string& tag, PDFObjectDict* properties) override;
  void BeginMarkedContentWithProperties(const std::string& tag, const std::string& properties) override;
  void EndMarkedContent() override;
  void BeginCompatibilitySection() override {}
  void EndCompatibilitySection() override {}
  // What was passed over is not in the tree, which then must not be written
  // over the content it came from.
  void SkipDamage() override {
    MarkIncomplete("the content holds data that cannot be parsed");
    BreakPath();
  }
  void LoseOperator() override { BreakPath(); }

  // Whether something of the content could not be taken into the tree (a
  // damaged TJ array, a failed read inside an operator), so that the tree
  // must not be written over the content it came from.
  bool IsIncomplete() const { return m_Incomplete; }
  // Why, for the first thing that made it so; empty while complete.
  const std::string& GetIncompleteReason() const { return m_IncompleteReason; }
  // Whether the content looked up any resource by name.
  bool NamesResources() const { return m_NamesResources; }
  // The text parameters (InheritedTextParam bits) that the content's text,
  // or that of the forms it draws, takes from where the content is drawn.
  uint32_t TextInherited() const { return m_TextInherited; }
  // The colour spaces (XObjectForm::InheritedSpace bits) whose components the
  // content, or a form it draws, sets while its colour is still the caller's.
  uint32_t SpacesInherited() const { return m_SpacesInherited; }
  void SetIncomplete(const std::string& reason) { MarkIncomplete(reason); }

  GraphicsParams m_CurrentGraphics;
  TextParams m_CurrentText;
  // The spaces of a form's caller, for its components set while its colour
  // is unset; null where the caller is not known (the form's own read).
  std::shared_ptr<ColorSpace> m_InheritedFillSpace, m_InheritedStrokeSpace;

 private:
  // The space components are set in: the colour's, or the caller's while the
  // colour is unset, noting that the content takes it (`bit`).
  std::shared_ptr<ColorSpace> SpaceForComponents(const std::shared_ptr<Color>& color,
                                                 const std::shared_ptr<ColorSpace>& inherited, uint32_t bit);
  void EndPath();
  void BreakPath();
  bool DropBrokenPath();
  void EnsureFont();
  void EnsureFontResource();
  void TextWorkaround();
  void OpenTextObject(bool keepMatrices);
  void SetPaintMode(int mode);
  // Appends a drawn element; an open text object is ended first and reopened
  // after, so the element keeps its place in painting order.
  void AppendDrawn(std::shared_ptr<PageElement> element);
  void AddClip(std::shared_ptr<class CClip_Object> clip);
  void BeginMarked(std::shared_ptr<PageElementSequence> element);
  std::shared_ptr<Resource> Find(const std::string& name, int type);
  void NoteUncarried(const std::string& name, int type, bool found);

  std::shared_ptr<PageElementSequence> m_Target;
  std::shared_ptr<PageRepository> m_Repository;
  Math::Matrix m_LineMatrix;
  Math::Matrix m_TextMatrix;
  Math::Matrix m_OperandMatrix;
  std::shared_ptr<TextObject> m_TextObject;
  // The phrases of the TJ being read.
  std::vector<std::shared_ptr<CPhrase>> m_ShownPhrases;
  std::shared_ptr<VectorImage> m_Path;
  // Damage came while m_Path was being built: what it holds is not the
  // path the content meant, and it is not drawn.
  bool m_PathBroken = false;
  ParamsStack m_StateStack;
  std::list<std::shared_ptr<PageElementSequence>> m_MarkedStack;
  // BMC/BDC past the depth limit, whose EMC is dropped with them.
  size_t m_SkippedMarked = 0;
  void MarkIncomplete(const std::string& reason) {
    if (!m_Incomplete) m_IncompleteReason = reason;
    m_Incomplete = true;
  }
  bool m_Incomplete = false;
  std::string m_IncompleteReason;
  // The last Tf named a font the page has not got.
  bool m_FontMissing = false;
  // The name of that font, written back with the text shown in it.
  std::string m_MissingFontName;
  bool m_NamesResources = false;
  uint32_t m_TextInherited = 0;
  uint32_t m_SpacesInherited = 0;
  // Set by d1: the colour operators of an uncoloured glyph change nothing.
  bool m_ColoursIgnored = false;
  // The device colours the content's g, rg and k operators made last, fill
  // and stroke alike: TeX output goes back and forth between a few colours,
  // text after text, and a colour is never changed once made.
  static constexpr size_t kKeptDeviceColors = 8;
  std::array<std::shared_ptr<Color>, kKeptDeviceColors> m_DeviceColors;
  size_t m_NextDeviceColor = 0;
  template <size_t N>
  void SetDeviceColor(std::shared_ptr<Color>& color, const std::shared_ptr<ColorSpace>& space,
                      const std::array<float, N>& components);
  // What each font name the content's Tf operators gave was found to be. The
  // resources do not change while the content is read, and a Tf per line
  // names the same few fonts over and over.
  struct FoundFont {
    std::string name;
    std::shared_ptr<FontResource> font;
    bool unreadable = false;
  };
  std::vector<FoundFont> m_FoundFonts;
  // The glyph facts of the simple fonts the content shows text in.
  GlyphMemo m_Glyphs;
};

}  // namespace Core
