// "UIService": what the logic layer asks of the user interface by name, as
// it asks "BLUIGateway". Its one request opens a file in a window of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "service-common/service_object.h"
#include "service-common/so_declare.h"
#include "service-common/so_result.h"

struct _UIOpenDocumentCtx {
  const wchar_t* path;
  const wchar_t* displayName;
  uint8_t firstFlag;
  uint8_t secondFlag;
  const wchar_t* text1;
  const wchar_t* text2;
  uint32_t version;
};

SO_INTERFACE_BEGIN(UIService)
SO_METHOD(0, OpenDocument, (const _UIOpenDocumentCtx*))
SO_INTERFACE_END(UIService)

namespace UI {

// An open request over copies of its texts; it lives as long as this object.
class OpenDocumentCtx {
 public:
  static constexpr uint32_t kVersion = 1;

  OpenDocumentCtx(const wchar_t* path, bool firstFlag, const wchar_t* displayName, bool secondFlag,
                  const wchar_t* text1, const wchar_t* text2) {
    if (!path) throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "OpenDocumentCtx");
    path_ = path;
    if (displayName && *displayName) {
      displayName_ = displayName;
    } else {
      const auto slash = path_.find_last_of(L'/');
      displayName_ = slash == std::wstring::npos ? path_ : path_.substr(slash + 1);
    }
    text1_ = text1 ? text1 : L"";
    text2_ = text2 ? text2 : L"";
    record_ = {path_.c_str(), displayName_.c_str(), static_cast<uint8_t>(firstFlag), static_cast<uint8_t>(secondFlag),
               text1_.c_str(), text2_.c_str(), kVersion};
  }
  OpenDocumentCtx(const OpenDocumentCtx&) = delete;
  OpenDocumentCtx& operator=(const OpenDocumentCtx&) = delete;

  const _UIOpenDocumentCtx* get() const { return &record_; }

 private:
  std::wstring path_, displayName_, text1_, text2_;
  _UIOpenDocumentCtx record_{};
};

}  // namespace UI
