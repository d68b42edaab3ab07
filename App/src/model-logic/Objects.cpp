#include "Objects.h"

#include <optional>

#include "ZUVI/TableClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"
#include "support-proxy/typed-settings/Options.h"

namespace model_logic {

namespace {

constexpr const wchar_t* kFallbackFamily = L"Times New Roman";
constexpr PDFontFormat kFallbackFormat = 1;
constexpr PDFontFormat kHighestFormat = 1;
constexpr uint32_t kDefaultTextColor = 0xFF000000u;

class BLDocumentFontHost : public SOImpl::CppBLFontHostBase<BLDocumentFontHost> {
 public:
  explicit BLDocumentFontHost(_PDDocRec* doc) : pdDoc_(doc) {
    auto& fonts = __TypeSettingOptions::Instance()->Fonts;
    std::wstring family = fonts.DefaultFontFamily.Value();
    int format = fonts.DefaultFontFormat.Value();
    if (format < 0 || format > kHighestFormat) format = kFallbackFormat;
    if (family.empty()) {
      family = kFallbackFamily;
      format = kFallbackFormat;
    }
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromStringW(family.c_str(), &atom);
    selected_ = {atom, 0, format, static_cast<float>(fonts.DefaultFontSize.Value()), kDefaultTextColor};
  }

  int32_t EnumDocumentFonts(PDFontEnumProc callback, void* data) {
    if (!callback) return SOResult::kInvalidArgument;
    ZUVI_DOC(PDDocEnumFonts)(pdDoc_, callback, data);
    return SOResult::kOk;
  }
  int32_t EnumFontSource(PDFontEnumProc callback, void* data) {
    if (!callback) return SOResult::kInvalidArgument;
    ZUVI_DOC(PDEnumSysFonts)(callback, data);
    return SOResult::kOk;
  }
  int32_t UpdateFonts() {
    SO_FIRE_EVENT(BLFontHost, OnFontsChanged);
    return SOResult::kOk;
  }
  int32_t SetFontFamily(uint32_t family, PDFontFormat format) {
    selected_.familyAtom = family;
    selected_.format = format;
    return Changed(BLFontChange_Family);
  }
  int32_t SetFontSize(float size) {
    selected_.size = size;
    return Changed(BLFontChange_Size);
  }
  int32_t SetFontStyle(PDFontStyle style) {
    selected_.style = style;
    return Changed(BLFontChange_Style);
  }
  int32_t SetTextColor(uint32_t color) {
    selected_.color = color;
    return Changed(BLFontChange_Color);
  }
  int32_t GetSelectedFont(BLFontContext* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = selected_;
    return SOResult::kOk;
  }

 private:
  int32_t Changed(uint32_t mask) {
    const BLFontContext copy = selected_;
    SO_FIRE_EVENT(BLFontHost, OnSelectionChanged, &copy, mask);
    return SOResult::kOk;
  }

  _PDDocRec* pdDoc_;
  BLFontContext selected_{};
};

class BLDocumentPasswordImpl : public SOImpl::CppBLDocumentPasswordBase<BLDocumentPasswordImpl> {
 public:
  ~BLDocumentPasswordImpl() { Wipe(); }
  int32_t SetPassword(const wchar_t* text) {
    if (!text) return SOResult::kInvalidArgument;
    Wipe();
    password_ = text;
    return SOResult::kOk;
  }
  int32_t GetPassword(const wchar_t** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = password_.c_str();
    return SOResult::kOk;
  }

 private:
  void Wipe() {
    volatile wchar_t* p = password_.data();
    for (std::size_t i = 0; i < password_.size(); ++i) p[i] = 0;
  }
  std::wstring password_;
};

struct NotificationErrorRecord {
  int32_t code;
  std::wstring message;
  std::string function;
  std::string file;
  uint32_t line;
};

class BLDocManagerNotificationImpl : public SOImpl::CppBLDocManagerNotificationBase<BLDocManagerNotificationImpl> {
 public:
  BLDocManagerNotificationImpl(uint32_t id, std::wstring path, BLDocument* document, uint32_t flags)
      : docId_(id), openFlags_(flags), docPath_(std::move(path)), document_(document) {}
  BLDocManagerNotificationImpl(uint32_t id, std::wstring path, const ServiceObjectException& error, uint32_t flags)
      : docId_(id), openFlags_(flags), docPath_(std::move(path)) {
    const ServiceObjectException& inner = error.Innermost();
    error_ = NotificationErrorRecord{inner.GetCode(), inner.GetMessage(), inner.GetFunction(), inner.GetFile(),
                                     inner.GetLine()};
  }

  int32_t GetDocumentID(uint32_t* out) { return Put(out, docId_); }
  int32_t GetDocumentPath(const wchar_t** out) { return Put(out, docPath_.c_str()); }
  int32_t HaveDocument(bool* out) { return Put(out, static_cast<bool>(document_)); }
  int32_t GetDocument(BLDocument** out) {
    if (!out) return SOResult::kInvalidArgument;
    if (!document_) return SOResult::kFailed;
    *out = Ptr<BLDocument>(document_).Detach();
    return SOResult::kOk;
  }
  int32_t HaveError(bool* out) { return Put(out, error_.has_value()); }
  int32_t GetError(ServiceObjectErrorInfo* out) {
    if (!out) return SOResult::kInvalidArgument;
    if (!error_) return SOResult::kFailed;
    *out = {error_->code, error_->message.c_str(), error_->function.c_str(), error_->file.c_str(), error_->line};
    return SOResult::kOk;
  }
  int32_t GetDocumentOpenFlags(uint32_t* out) { return Put(out, openFlags_); }

 private:
  template <class T, class V>
  static int32_t Put(T* out, V value) {
    if (!out) return SOResult::kInvalidArgument;
    *out = value;
    return SOResult::kOk;
  }

  const uint32_t docId_;
  const uint32_t openFlags_;
  const std::wstring docPath_;
  Ptr<BLDocument> document_;
  std::optional<NotificationErrorRecord> error_;
};

template <class I, class Impl, class... A>
Ptr<I> Make(A&&... args) {
  Ptr<I> out;
  out = Impl::CreateInstance(std::forward<A>(args)...);
  return out;
}

}  // namespace

Ptr<BLFontHost> _BL_CreateDocumentFontHost(_PDDocRec* doc) { return Make<BLFontHost, BLDocumentFontHost>(doc); }

Ptr<BLDocumentPassword> BLDocumentPassword_Create() {
  return Make<BLDocumentPassword, BLDocumentPasswordImpl>();
}

Ptr<BLDocManagerNotification> CreateBLDocManagerNotification(uint32_t docId, const std::wstring& path,
                                                             BLDocument* document, uint32_t openFlags) {
  return Make<BLDocManagerNotification, BLDocManagerNotificationImpl>(docId, path, document, openFlags);
}

Ptr<BLDocManagerNotification> CreateBLDocManagerNotification(uint32_t docId, const std::wstring& path,
                                                             const ServiceObjectException& error,
                                                             uint32_t openFlags) {
  return Make<BLDocManagerNotification, BLDocManagerNotificationImpl>(docId, path, error, openFlags);
}

}  // namespace model_logic
