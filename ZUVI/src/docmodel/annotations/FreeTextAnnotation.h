// Free-text annotations: the contents laid out as wrapped text inside the
// rectangle (less its /RD insets), in the font, size and colour of the
// default appearance string (/DA, else the form's), with an optional border.
// The callout line, its line ending, the intent, the rich-text default style
// and the border effect are read and written back but not drawn.
#pragma once

#include <memory>
#include <string>

#include "annotations/MarkupAnnotation.h"
#include "content/GraphicsParams.h"
#include "content/TextLayout.h"
#include "fonts/resources/TextFont.h"
#include "util/Geometry.h"

namespace Core {

class BorderEffect;
class BorderStyle;
class IAnnotationForm;
class PageRepository;
class XObjectForm;

// A line ending, with the values of the PDF names in this order.
enum class LineEnding : int32_t {
  Square = 0,
  Circle = 1,
  Diamond = 2,
  OpenArrow = 3,
  ClosedArrow = 4,
  None = 5,
  Butt = 6,
  ROpenArrow = 7,
  RClosedArrow = 8,
  Slash = 9,
};

// The /LE name of an ending; "None" outside the table.
const char* LineEndingName(LineEnding ending);
// The ending a name stands for; None for any other name.
LineEnding LineEndingOf(const std::string& name);

class FreeTextAnnotation : public MarkupAnnotation {
 public:
  enum Intent : int32_t { Plain = 0, Callout = 1, TypeWriter = 2 };

  static constexpr float kBevelLight = 0.75f;
  static constexpr float kBevelDark = 0.5f;
  // The size of text whose DA gives none, or 0.
  static constexpr float kDefaultFontSize = 12.0f;

  // form: not owned, may be null; its DA and DR stand in for missing ones.
  FreeTextAnnotation(Repository& repository, IAnnotationForm* form);
  ~FreeTextAnnotation() override;

  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  // A copy of the annotation's reference for the caller.
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using MarkupAnnotation::Save;
  void UpdateAppearance() override { RebuildAppearance(); }
  void SetRect(const Math::Rectangle& rect) override;

  void RebuildAppearance();
  void UpdateAppearanceParams(std::shared_ptr<PageRepository> repository);
  void ParseAppearanceString(std::shared_ptr<PageRepository> repository, const std::string& da);
  std::string CreateAppearanceString(std::shared_ptr<PageRepository> repository);
  void UpdateAppearanceString();
  void ApplyBorder(const std::shared_ptr<XObjectForm>& form, const Math::Rectangle& box);

  // A DA set after the state was parsed is parsed again, so that it is the
  // one drawn and written.
  void SetDefaultAppearance(const std::string& da);
  const std::string& GetDefaultAppearance() const { return defaultAppearance_; }
  void SetQuadding(TextQuadding quadding);
  TextQuadding GetQuadding() const { return quadding_; }
  void SetRichTextStyle(const std::wstring& style);
  const std::wstring& GetRichTextStyle() const { return style_; }
  bool GetCallout(Math::Point* start, Math::Point* end) const;
  void SetCallout(const Math::Point* start, const Math::Point* end);
  bool GetCalloutKnee(Math::Point* knee) const;
  // A point moves a knee that is already on.
  void SetCalloutKnee(const Math::Point* knee);
  void SetIntent(Intent intent);
  Intent GetIntent() const { return intent_; }
  void SetBorderEffect(const std::shared_ptr<BorderEffect>& effect);
  std::shared_ptr<BorderEffect> GetBorderEffect() const { return effect_; }
  void SetRectDifferences(const Math::Rectangle& differences);
  const Math::Rectangle& GetRectDifferences() const { return differences_; }
  void SetBorderStyle(const std::shared_ptr<BorderStyle>& style);
  std::shared_ptr<BorderStyle> GetBorderStyle() const { return borderStyle_; }
  void SetLineEnding(LineEnding ending);
  LineEnding GetLineEnding() const { return lineEnding_; }

  bool IsStateParsed() const { return stateParsed_; }
  const GraphicsParams& GetGraphicsParams() const { return graphicsParams_; }
  const TextParams& GetTextParams() const { return textParams_; }
  // The layout of the last rebuild that had text; null before one.
  const std::shared_ptr<TextLayout>& GetTextLayout() const { return layout_; }

 private:
  // Marks the annotation changed and draws it anew.
  void Edited();

  IAnnotationForm* form_;
  bool stateParsed_ = false;
  std::string defaultAppearance_;
  GraphicsParams graphicsParams_;
  TextParams textParams_;
  TextQuadding quadding_ = kQuaddingLeft;
  std::wstring style_;
  bool hasCallout_ = false;
  Math::Point calloutStart_;
  Math::Point calloutEnd_;
  bool hasKnee_ = false;
  Math::Point knee_;
  Intent intent_ = Plain;
  std::shared_ptr<BorderEffect> effect_;
  // Insets: left, bottom, right, top.
  Math::Rectangle differences_{0.0f, 0.0f, 0.0f, 0.0f};
  std::shared_ptr<BorderStyle> borderStyle_;
  LineEnding lineEnding_ = LineEnding::None;
  std::shared_ptr<TextLayout> layout_;
};

}  // namespace Core
