// What a save that did not happen says to the user: a box captioned with the
// product name, naming the file and the reason, and the same line on
// standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "ui/BLUIGateway.h"
#include "ui/LocalizedControls.h"
#include "ui/PasswordSheet.h"

namespace UI::save_support {

// What the save prompt's last answer was: its yes covers both Save and
// Don't Save, and only a Save can leave a document modified by failing.
class SavePromptAnswer {
 public:
  virtual ~SavePromptAnswer() = default;
  virtual bool LastAnswerWasSave() const = 0;
};

// Whether the window's save is under way: until it has ended, its spinner
// holds the window, which neither closes nor lets the program quit.
class SaveInProgress {
 public:
  virtual ~SaveInProgress() = default;
  virtual bool IsSaving() const = 0;
};

inline constexpr char32_t kHighSurrogate = 0xD800;
inline constexpr char32_t kLowSurrogate = 0xDC00;
inline constexpr char32_t kPastSurrogates = 0xE000;
inline constexpr char32_t kSupplementary = 0x10000;
inline constexpr int kSurrogateBits = 10;

// The interface text of a key, as UTF-8.
inline std::string Text(const char* key) {
  const std::u16string text = LocalizedText(key);
  std::wstring wide;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= kHighSurrogate && c < kLowSurrogate && i + 1 < text.size() && text[i + 1] >= kLowSurrogate &&
        text[i + 1] < kPastSurrogates)
      c = kSupplementary + ((c - kHighSurrogate) << kSurrogateBits) + (text[++i] - kLowSurrogate);
    wide.push_back(static_cast<wchar_t>(c));
  }
  return conv::details::w2utf_conv(wide).str();
}

inline std::string Replace(std::string text, const std::string& mark, const std::string& value) {
  if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
  return text;
}

inline std::string NoReason() { return Text("SaveErrorUnknownReason"); }
inline std::string CancelledReason() { return Text("SaveCancelledReason"); }
inline std::string NotUtf8Reason() { return Text("SaveNameNotUtf8Reason"); }
inline std::string NotAFileReason() { return Text("SaveNotAFileReason"); }

// The innermost text of a failure, or its code when it has none.
inline std::string ReasonOf(int32_t code, const std::wstring& message) {
  if (!message.empty()) return conv::details::w2utf_conv(message).str();
  return Replace(Text("SaveErrorCodeReason"), "%1%", std::to_string(code));
}

// Whether the path's bytes survive the wide form the document model takes.
inline bool RoundTrips(const std::string& path) { return conv::WideToPath(conv::PathToWide(path)).string() == path; }

inline void ReportFailure(const std::string& path, const std::string& reason) {
  const std::string text = Replace(Replace(Text("SaveFailedMessage"), "%1%", path), "%2%", reason);
  std::fprintf(stderr, "OrloPDF: %s\n", text.c_str());
  auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
  if (!gateway) return;
  const std::wstring wide = conv::details::utf2w_conv(text).str();
  const std::wstring caption = conv::details::utf2w_conv(ProductWindowTitle()).str();
  UIChoice choice = kUIChoiceNone;
  try {
    gateway->ShowMessageBox(wide.c_str(), caption.c_str(), kUIAlertCritical, kUIButtonsOK, &choice);
  } catch (const ServiceObjectException&) {
  }
}

}  // namespace UI::save_support
