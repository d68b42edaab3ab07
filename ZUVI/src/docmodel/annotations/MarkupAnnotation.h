// Markup annotations (notes, stamps, carets, ...): over the common
// annotation, the pop-up, creation date, author, subject, rich text,
// opacity and reply relation, and the reply threads in which a reply reads
// and writes the shared properties of the annotation it answers. Also the
// pop-up window annotation each markup owns, and TrapNet, kept to be drawn.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "annotations/Annotation.h"

namespace Core {

class PopupAnnotation;

class MarkupAnnotation : public Annotation {
 public:
  static constexpr int kMissingPopupCode = 61;
  // Pop-up placement beside the annotation.
  static constexpr float kPopupOffset = 50.0f;
  static constexpr float kPopupWidth = 180.0f;
  static constexpr float kPopupHeight = 120.0f;

  MarkupAnnotation(Repository& repository, Type type);
  ~MarkupAnnotation() override;

  bool IsMarkup() const override { return true; }
  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override = 0;
  std::shared_ptr<PDFDate> GetModificationDate() override;
  void SetModificationDate(const PDFDate& date) override;
  void SetColor(unsigned int rgb) override;
  using Annotation::Save;
  // The dictionary of the common and markup keys, the caller's; irt is
  // written as IRT when given (see ReplyReference).
  virtual PDFObjectDict* Save(const PDFObjectReference* irt, ISaveContext* context);

  // The first live annotation of the thread: this one, or along the
  // in-reply-to links while they lead to annotations not marked deleted.
  MarkupAnnotation* FirstLive();

  std::shared_ptr<PopupAnnotation> GetPopup();
  // This annotation's own pop-up, whatever its thread.
  const std::shared_ptr<PopupAnnotation>& GetOwnPopup() const { return popup_; }
  void SetPopup(const std::shared_ptr<PopupAnnotation>& popup);
  std::shared_ptr<PDFDate> GetCreationDate();
  void SetCreationDate(const std::shared_ptr<PDFDate>& date);
  std::wstring& GetContents();
  void SetContents(const std::wstring& contents);
  std::wstring GetTextLabel();
  // This annotation's own author label, whatever its thread.
  const std::wstring& GetOwnTextLabel() const { return label_; }
  void SetTextLabel(const std::wstring& label);
  std::wstring GetSubj();
  void SetSubj(const std::wstring& subject);
  std::shared_ptr<Color> GetColor();

  float GetOpacity() const { return opacity_; }
  void SetOpacity(float opacity);
  const std::wstring& GetRichContent() const { return richContent_; }
  void SetRichContent(const std::wstring& rich) { richContent_ = rich; }
  // The reply type as text; its name is kept byte for byte.
  std::wstring GetReplyType() const;
  const std::string& GetReplyTypeName() const { return replyType_; }
  void SetReplyType(const std::wstring& type);
  const std::shared_ptr<PDFObjectReference>& GetInreplytoAnnotRef() const { return replyTo_; }
  void SetInreplytoAnnotRef(const std::shared_ptr<PDFObjectReference>& reference);
  std::shared_ptr<MarkupAnnotation> GetInReplyTo() const { return inReplyTo_.lock(); }
  void SetInReplyTo(std::shared_ptr<MarkupAnnotation> annotation) { inReplyTo_ = std::move(annotation); }
  std::vector<std::shared_ptr<MarkupAnnotation>>& GetChildAnnots() { return children_; }

  bool AddChild(const std::shared_ptr<MarkupAnnotation>& reply);
  bool Add(const std::wstring& name, const std::shared_ptr<MarkupAnnotation>& reply);
  bool Delete(const std::wstring& name);
  bool IsChangedTree();

  Math::Rectangle CalcPopupRect() const;
  void CreatePopup(bool open);
  void AddDefaultPopup(bool open) { CreatePopup(open); }
  void ClearNormalAppearanceStreamCashe();

  // The reference a rewrite writes as IRT: that of the live annotation the
  // in-reply-to link leads to, else the one read.
  const PDFObjectReference* ReplyReference() const;

 protected:
  // The opacity without a rebuild, a date or a changed mark.
  void StoreOpacity(float opacity) { opacity_ = opacity; }
  // The markup save procedure of the kinds: writes the annotation when it is
  // new or changed (addOwn puts the kind's keys), saves its pop-up, and
  // appends the pop-up's reference and then its own to the array.
  void SaveMarkup(PDFObjectArray* array, ISaveContext* context, const std::function<void(PDFObjectDict&)>& addOwn);

 private:
  std::shared_ptr<PDFDate> creation_;
  std::shared_ptr<PDFObjectReference> replyTo_;
  std::wstring subject_;
  std::wstring label_;
  std::wstring richContent_;
  float opacity_ = 1.0f;
  std::string replyType_;
  std::shared_ptr<PopupAnnotation> popup_;
  std::vector<std::shared_ptr<MarkupAnnotation>> children_;
  // Not owning: the page's list holds the annotations, and group members
  // may name each other.
  std::weak_ptr<MarkupAnnotation> inReplyTo_;
};

class PopupAnnotation : public Annotation {
 public:
  explicit PopupAnnotation(Repository& repository) : Annotation(repository, Popup) {}
  // The flag has no effect: a new pop-up starts closed.
  PopupAnnotation(Repository& repository, const Math::Rectangle& rect, bool open);

  bool Get_Open() const { return open_; }
  void Set_Open(bool open) {
    open_ = open;
    SetChanged(true);
  }
  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  PDFObjectReference* Save(PDFObjectArray* array, const PDFObjectReference* parent, ISaveContext* context) override;
  using Annotation::Save;

 private:
  bool open_ = false;
  // The annotation the pop-up named as its parent when read: it keeps it
  // whichever markup writes it (several may name one pop-up).
  std::unique_ptr<PDFObjectReference> loadedParent_;
};

class TrapNetAnnotation : public Annotation {
 public:
  explicit TrapNetAnnotation(Repository& repository) : Annotation(repository, TrapNet) {}
};

}  // namespace Core
