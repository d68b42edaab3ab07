// The rubber stamp: a markup annotation shown either by a ready-made
// appearance installed from outside (a business stamp, a user's stamp) or by
// a dynamic stamp it draws itself: a rounded frame in the stamp's colour
// with a caption and, on request, the author at the lower left and the
// creation date at the lower right.
#pragma once

#include <memory>
#include <string>

#include "annotations/MarkupAnnotation.h"
#include "annotations/PredefinedAppStreamsMan.h"
#include "fonts/resources/TextFont.h"

namespace Core {

class FontResource;

class StampAnnotation : public MarkupAnnotation {
 public:
  // The dynamic stamp's layout, in units of the stamp's own box.
  static constexpr float kFrameInset = 5.0f;
  static constexpr float kFrameWidth = 10.0f;
  static constexpr float kCornerShare = 0.125f;
  static constexpr float kTextInset = 10.0f;
  static constexpr float kAuthorShare = 0.15f;
  static constexpr float kLineFontSize = 16.0f;
  static constexpr float kLineMaxShare = 0.15f;
  static constexpr float kLineOffsetX = 10.0f;
  static constexpr float kLineOffsetY = 5.0f;
  static constexpr const char* kBackgroundTag = "Dynamic Background";
  static constexpr const char* kAuthorTag = "OrloPDF_Author";
  static constexpr const char* kDateTag = "OrloPDF_Date";
  // The icon name of a stamp that names none.
  static constexpr const char* kDefaultIconName = "Draft";

  StampAnnotation(Repository& repository, PredefinedAppStreamsMan& appStreams);
  ~StampAnnotation() override;

  void _SetApperance(const std::shared_ptr<RasterImage>& image, State state, const std::string& name) override;
  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using MarkupAnnotation::Save;
  void SetColor(unsigned int rgb) override;
  // The flag has no effect: the colour reaches the dynamic appearance at its
  // next rebuild.
  void SetColor(unsigned int rgb, bool rebuild);
  virtual void RebuildAppearance() {}

  // The icon name (/Name) as its bytes, kept apart from the name (/NM).
  const std::string& GetIconName() const { return m_IconName; }
  void SetIconName(const std::string& name);

  void SetCaption(const std::wstring& caption, bool rebuild);
  std::wstring GetCaption() const { return m_Caption; }
  void SetFont(const std::shared_ptr<FontResource>& font, bool rebuild);
  std::shared_ptr<FontResource> GetFont() const { return m_TextParams.font.GetFontResource(); }
  void SetFontSize(float size, bool rebuild);
  float GetFontSize() const { return m_TextParams.font.GetSize(); }
  void SetNeedShowAuthorAndDate(bool show) { m_NeedShowAuthorAndDate = show; }
  bool GetNeedShowAuthorAndDate() const { return m_NeedShowAuthorAndDate; }
  void _SetOpacity(float opacity);
  const GraphicsParams& GetGraphicsParams() const { return m_GraphicsParams; }
  // The document's store, whose business stamps the stamp may show.
  PredefinedAppStreamsMan& GetAppStreamsMan() { return m_AppStreamsMan; }

  void RebuildDynamicAppearance();
  std::shared_ptr<RasterImage> CreateDynamicAppearance();
  std::shared_ptr<XObjectForm> MakeDynamicBackgroundAppearance();
  void PlaceCaption(const std::shared_ptr<XObjectForm>& form);
  void PlaceAuthor(const std::shared_ptr<XObjectForm>& form);
  void PlaceCreationDate(const std::shared_ptr<XObjectForm>& form);

 private:
  // The stamp's own box: its rectangle moved to the origin.
  Math::Rectangle DynamicBox();
  enum class Line { Caption, Author, Date };
  // One line of text, scaled down to fit the form's box and placed by the
  // line's rule.
  void PlaceLine(const std::shared_ptr<XObjectForm>& form, const std::wstring& text, Line line);
  void TakeColor();

  std::wstring m_Caption;
  bool m_NeedShowAuthorAndDate = true;
  TextParams m_TextParams;
  GraphicsParams m_GraphicsParams;
  PredefinedAppStreamsMan& m_AppStreamsMan;
  std::string m_IconName = kDefaultIconName;
};

}  // namespace Core
