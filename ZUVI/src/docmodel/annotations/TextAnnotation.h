// The sticky note: a markup annotation shown by the document's note icon in
// its two looks (whatever the note's colour), always with a pop-up that
// carries the note's window.
#pragma once

#include <string>

#include "annotations/MarkupAnnotation.h"
#include "annotations/PredefinedAppStreamsMan.h"

namespace Core {

class TextAnnotation : public MarkupAnnotation {
 public:
  static constexpr float kMaxSide = 20.0f;
  static constexpr unsigned int kNewNoteColor = 0x68C7FF;
  static constexpr const wchar_t* kSubject = L"Sticky Note";
  static constexpr int kMissingPopupCode = 61;

  TextAnnotation(Repository& repository, PredefinedAppStreamsMan& appStreams);
  TextAnnotation(const Math::Rectangle& rect, const std::wstring& contents, const std::wstring& name,
                 const PDFDate& modified, const std::wstring& author, Repository& repository,
                 PredefinedAppStreamsMan& appStreams);
  ~TextAnnotation() override;

  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using MarkupAnnotation::Save;

  bool Get_Open() const { return m_Open; }
  void Set_Open(bool open);

 private:
  void InstallIcon();

  bool m_Open = false;
  PredefinedAppStreamsMan& m_AppStreamsMan;
};

}  // namespace Core
