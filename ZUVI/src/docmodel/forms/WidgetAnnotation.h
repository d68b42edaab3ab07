// The annotation that shows a form field on a page: its appearance
// characteristics (MK), highlighting mode, activation action, trigger
// events, border style and default appearance, and a weak link to its field.
// The widget's edit history is its own. How its appearances are built is the
// widget kinds' business; a plain widget shows the appearance it was read
// with.
#pragma once

#include <memory>
#include <string>

#include "annotations/Annotation.h"
#include "content/GraphicsParams.h"
#include "forms/CommandInterface.h"

namespace Core {

class BorderStyle;
class CPDF_Root;
class FontResource;
class FormField;
class PageRepository;
class PDFActionTree;
class XObject;
class XObjectForm;

class WidgetAnnotation : public Annotation, public virtual CommandInterface {
 public:
  enum HighlightMode : int32_t { HighlightNone = 0, Invert = 1, Outline = 2, Push = 3, Toggle = 4 };
  enum IconStateType : int32_t { IconNormal = 0, IconRollover = 1, IconDown = 2 };
  enum IconScaleWhen : int32_t { Always = 'A', Bigger = 'B', Smaller = 'S', Never = 'N' };
  enum IconScaleHow : int32_t { Proportional = 'P', Anamorphic = 'A' };
  enum TextPosition : int32_t {
    CaptionOnly = 0,
    IconOnly = 1,
    CaptionBelow = 2,
    CaptionAbove = 3,
    CaptionRight = 4,
    CaptionLeft = 5,
    CaptionOverlay = 6,
  };

  struct Events {
    explicit Events(CPDF_Root& root);
    std::shared_ptr<PDFActionTree> MouseEnter, MouseExit, MouseDown, MouseUp, Focus, Blur, PageOpen, PageClose,
        PageVisible, PageInvisible;
  };

  WidgetAnnotation(Repository& repository, CPDF_Root& root);
  ~WidgetAnnotation() override;

  void UpdateAppearance() override;
  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using Annotation::Save;
  void SetRect(const Math::Rectangle& rect) override;

  // The appearance builders of the widget kinds; a plain widget keeps the
  // appearance it was read with. A builder calls MarkAppearanceBuilt, so that
  // its save writes the appearance model instead of the /AP as read.
  // A widget of no known kind: without an appearance for its state, one
  // of its border and background only.
  virtual void Rebuild();
  virtual void UpdateValue() {}

  void SetParent(const std::shared_ptr<FormField>& field) { parent_ = field; }
  CPDF_Root& GetRoot() const { return root_; }
  std::shared_ptr<FormField> GetParent() const { return parent_.lock(); }
  // The widget's page left the document, as a deletion that an undo may
  // take back does: its field is saved without it.
  void SetPageRemoved(bool removed) { pageRemoved_ = removed; }
  bool IsPageRemoved() const { return pageRemoved_; }
  bool IsReadOnly() const;
  bool IsRequired() const;
  bool IsNoExport() const;
  void SetReadOnly(bool on);
  void SetRequired(bool on);
  void SetNoExport(bool on);

  HighlightMode GetHighlightMode() const { return highlight_; }
  void SetHighlightMode(HighlightMode mode);
  int GetRotate() const { return rotation_; }
  void SetRotate(int degrees);
  std::shared_ptr<Color> GetBorderColor() const { return borderColor_; }
  void SetBorderColor(const std::shared_ptr<Color>& color);
  std::shared_ptr<Color> GetBackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(const std::shared_ptr<Color>& color);
  std::wstring& GetCaption() { return caption_; }
  void SetCaption(const std::wstring& caption) { caption_ = caption; }
  const std::wstring& GetRolloverCaption() const { return rolloverCaption_; }
  const std::wstring& GetDownCaption() const { return downCaption_; }
  std::shared_ptr<XObject> GetIcon(IconStateType state) const;
  void SetIcon(IconStateType state, const std::shared_ptr<XObject>& icon);
  IconScaleWhen GetIconScaleWhen() const { return scaleWhen_; }
  void SetIconScaleWhen(IconScaleWhen when);
  IconScaleHow GetIconScaleHow() const { return scaleHow_; }
  void SetIconScaleHow(IconScaleHow how);
  float GetIconAlignX() const { return alignX_; }
  float GetIconAlignY() const { return alignY_; }
  void SetIconAlignX(float x);
  void SetIconAlignY(float y);
  bool IsIconFitBounds() const { return fitBounds_; }
  void SetIconFitBounds(bool on);
  TextPosition GetTextPosition() const { return textPosition_; }
  void SetTextPosition(TextPosition position);
  std::shared_ptr<BorderStyle> GetBorderStylePtr() const { return borderStyle_; }
  void SetBorderStylePtr(const std::shared_ptr<BorderStyle>& style);
  using Annotation::GetBorderWidth;
  float GetBorderWidth() const;
  void SetBorderWidth(float width);
  int GetBorderStyle() const;
  void SetBorderStyle(int style);
  bool EnsureHasBorder();
  bool HasBorder() const { return hasBorder_; }
  std::shared_ptr<PDFActionTree> GetAction() const { return action_; }
  void SetAction(const std::shared_ptr<PDFActionTree>& action);
  Events& GetTriggerEvents() { return events_; }
  const std::string& GetDefaultAppearance() const { return defaultAppearance_; }
  void ResetAppearance();

  // The frame every kind draws into: a form sized and turned for the
  // widget, resources over the form's default resources, background and
  // border drawn.
  virtual std::shared_ptr<RasterImage> RebuildAppearance(std::shared_ptr<RasterImage> image);
  virtual void ApplyBorder(const std::shared_ptr<XObjectForm>& form);
  // The text and graphics state from the DA (the widget's, else the
  // field's, else the form's), once.
  void UpdateAppearanceParams(std::shared_ptr<PageRepository> repository);
  void ParseAppearanceString(std::shared_ptr<PageRepository> repository, const std::string& da);
  // The DA of the current state; its font is entered in the form's default
  // resources too, so that a reader that rebuilds the field finds it.
  std::string CreateAppearanceString(std::shared_ptr<PageRepository> repository);
  void UpdateAppearanceString();
  void EnsureAppearance();
  Math::Matrix GetPageToWidgetMapping() const;
  bool IsTextStateValid() const { return textStateValid_; }
  const TextParams& GetTextParams() const { return textParams_; }
  const GraphicsParams& GetGraphicsParams() const { return graphicsParams_; }
  void SetFont(const std::shared_ptr<FontResource>& font);
  void SetFontSize(float size);
  void SetTextColor(const std::shared_ptr<Color>& color);
  // The widget rectangle turned by the rotation: its size.
  Math::Rectangle RotatedBox() const;

 protected:
  void MarkAppearanceBuilt() { builtAppearance_ = true; }

 private:
  void LoadAppearanceCharacteristics(const PDFObjectDict& mk, PDFFile& file);
  PDFObjectDict* SaveAppearanceCharacteristics(ISaveContext* context) const;
  PDFObjectDict* SaveTriggerEvents() const;
  void Changed() {
    UpdateAppearance();
    SetChanged(true);
  }

  CPDF_Root& root_;
  HighlightMode highlight_ = Invert;
  int rotation_ = 0;
  bool hasBorder_ = false;
  // Switched off at load for want of a border colour.
  bool borderOff_ = false;
  std::shared_ptr<Color> borderColor_;
  std::shared_ptr<Color> backgroundColor_;
  std::wstring caption_;
  std::wstring rolloverCaption_;
  std::wstring downCaption_;
  std::shared_ptr<XObject> icons_[3];
  // Icons read and never replaced are written back as the file has them.
  bool iconsSet_[3] = {false, false, false};
  IconScaleWhen scaleWhen_ = Never;
  IconScaleHow scaleHow_ = Proportional;
  float alignX_ = 0.5f;
  float alignY_ = 0.5f;
  bool fitBounds_ = false;
  TextPosition textPosition_ = CaptionOnly;
  std::shared_ptr<PDFActionTree> action_;
  Events events_;
  std::shared_ptr<BorderStyle> borderStyle_;
  std::weak_ptr<FormField> parent_;
  bool pageRemoved_ = false;
  std::string defaultAppearance_;
  // What was read of MK and A, AA: written back where the model keeps
  // nothing of its own.
  std::unique_ptr<PDFObjectDict> loadedMK_;
  // The object the widget was read from; 0 for a direct or new one.
  unsigned loadedNumber_ = 0;
  bool tookA_ = false;
  bool tookAA_ = false;
  bool builtAppearance_ = false;
  bool textStateValid_ = false;
  TextParams textParams_;
  GraphicsParams graphicsParams_;
};

}  // namespace Core
