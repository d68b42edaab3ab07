#include "annotations/TextAnnotation.h"

#include "content/Images.h"
#include "objects/PDFObject.h"
#include "util/Exception.h"

namespace Core {

TextAnnotation::TextAnnotation(Repository& repository, PredefinedAppStreamsMan& appStreams)
    : MarkupAnnotation(repository, Text), m_AppStreamsMan(appStreams) {}

TextAnnotation::TextAnnotation(const Math::Rectangle& rect, const std::wstring& contents, const std::wstring& name,
                               const PDFDate& modified, const std::wstring& author, Repository& repository,
                               PredefinedAppStreamsMan& appStreams)
    : MarkupAnnotation(repository, Text), m_AppStreamsMan(appStreams) {
  SetRect(rect);
  SetPopup(std::make_shared<PopupAnnotation>(repository, CalcPopupRect(), false));
  SetContents(contents);
  SetName(name);
  SetModificationDate(modified);
  SetTextLabel(author);
  // Like every colour change of a markup, this stamps the current time over
  // the date given.
  SetColor(kNewNoteColor);
  InstallIcon();
}

TextAnnotation::~TextAnnotation() = default;

void TextAnnotation::InstallIcon() {
  auto pressed = m_AppStreamsMan.GetStickerPressed();
  SetShown(pressed);
  GetAppearance().SetDownAppearance(std::string(), pressed);
  auto normal = m_AppStreamsMan.GetStickerNormal();
  SetShown(normal);
  GetAppearance().SetNormalAppearance(std::string(), normal);
}

bool TextAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!MarkupAnnotation::Load(dict, reference)) return false;
  // The icon is drawn at a fixed size: a larger box is cut from its first
  // corner, written straight into the rectangle (no change, no date).
  Math::Rectangle& rect = GetRect();
  if (rect.Width() > kMaxSide) rect.Set(rect.Left(), rect.Top(), rect.Left() + kMaxSide, rect.Bottom());
  if (rect.Height() > kMaxSide) rect.Set(rect.Left(), rect.Bottom() + kMaxSide, rect.Right(), rect.Bottom());
  if (const PDFObject* open = dict.Find("Open"); open && open->GetType() == PDF_Obj_Bool) {
    m_Open = static_cast<const PDFObjectBool*>(open)->GetValue();
    Take("Open");
  }
  if (!GetAppearanceStream()) InstallIcon();
  return true;
}

void TextAnnotation::Set_Open(bool open) {
  m_Open = open;
  StampDate();
  SetChanged(true);
}

PDFObjectReference* TextAnnotation::Save(PDFObjectArray* array, const PDFObjectReference*, ISaveContext* context) {
  if (!GetOwnPopup()) throw Exception("Missing text annotation Popup", kMissingPopupCode);
  SaveMarkup(array, context, [this](PDFObjectDict& dict) {
    dict.Put("Subtype", PDFObjectName("Text"));
    dict.Put("Subj", PDFObjectLiteral(std::wstring(kSubject)));
    // Closed is the default; the key read at load was taken, so a closed
    // note drops it.
    if (m_Open) dict.Put("Open", PDFObjectBool(true));
  });
  return nullptr;
}

}  // namespace Core
