// Text markup: highlight, underline, squiggly underline and strike-out, one
// class carrying its kind and the quadrilaterals of the marked runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annotations/MarkupAnnotation.h"

namespace Core {

class XObjectForm;

class TextMarkupAnnotation : public MarkupAnnotation {
 public:
  enum TextMarkupType : int32_t { NoMarkup = 0, Highlight = 1, Underline = 2, Squiggly = 3, StrikeOut = 4 };
  static constexpr size_t kQuadNumbers = 8;
  // The share of a quad's left edge by which a new annotation's rectangle
  // grows and a highlight's caps bulge.
  static constexpr float kEdgeShare = 0.1f;

  explicit TextMarkupAnnotation(Repository& repository);
  TextMarkupAnnotation(TextMarkupType kind, const Math::Rectangle& rect, const std::wstring& contents,
                       const std::wstring& name, const std::wstring& author, unsigned long color, bool popupFlag,
                       std::vector<Math::Tetragon> quads, Repository& repository);
  ~TextMarkupAnnotation() override;

  // The kind of a /Subtype name; NoMarkup for any other.
  static TextMarkupType KindOf(const std::string& name);
  static const char* NameOf(TextMarkupType kind);
  static Math::Point CalcHelperPoint(Math::Point p, Math::Point q, float k);

  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using MarkupAnnotation::Save;
  void UpdateAppearance() override { BuildAppStream({}); }

  TextMarkupType GetKind() const { return kind_; }
  void SetKind(TextMarkupType kind) { kind_ = kind; }
  std::vector<Math::Tetragon>& GetQuadPoints() { return quads_; }
  void SetQuadPoints(std::vector<Math::Tetragon> quads) { quads_ = std::move(quads); }

  void BuildAppStream(const std::vector<Math::Tetragon>& unused);
  std::shared_ptr<XObjectForm> BuildAppearance_Highlight();
  std::shared_ptr<XObjectForm> BuildAppearance_Underline();
  std::shared_ptr<XObjectForm> BuildAppearance_Squiggly() { return BuildAppearance_Underline(); }
  std::shared_ptr<XObjectForm> BuildAppearance_StrikeOut();

 private:
  enum class Shape { Band, Bottom, Middle };
  std::shared_ptr<XObjectForm> BuildForm(Shape shape);
  // The kind's look over the quads; empty for no kind or no quads.
  std::shared_ptr<RasterImage> BuildLook();

  std::vector<Math::Tetragon> quads_{Math::Tetragon()};
  TextMarkupType kind_ = NoMarkup;
};

}  // namespace Core
