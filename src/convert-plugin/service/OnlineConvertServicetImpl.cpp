/*
 * Puts the conversion worker behind the service's integer-code interface. The two extension
 * queries run through Query, which turns the exceptions it names into result codes, while
 * ConvertFileToPDF lets a failure leave as an exception. Both paths check the connection first
 * when something fails, so a missing network or a silent endpoint is raised as its own error in
 * place of the original one. The worker and that check take their message from the same function.
 */
#include "OnlineConvertServicetImpl.h"

#include <stdexcept>

#include "ui/InternetSupport.h"
#include "convert-service/ConvertService.h"
#include "curl-lib/Transfer.h"
#include "online-services/Exception.h"
#include "service-common/module_entry.h"
#include "ui/LocalizedControls.h"

namespace {

constexpr const char* kSourceFile = __FILE__;
constexpr const char* kConnectionKey = "InternetConnectionIsUnavailableMessage";
// ConvertPDFToFile answers this without looking at its arguments.
constexpr int32_t kNotSupported = 1;
// The endpoint probe waits as long as one SOAP call of the service.
constexpr double kProbeSeconds = 10.0;

[[noreturn]] void ConnectionFailed(const char* function) {
  throw ServiceObjectException(OnlineServicesNS::ConvertResult::kOnlineServiceFailed,
                               OnlineConvertServicetImpl::_ConnectionFailedMsg(), function, kSourceFile, __LINE__);
}

// Joins each surrogate pair into one wchar_t, which must therefore be 32 bits wide; a lone
// surrogate becomes U+FFFD. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::wstring FromUtf16(const std::u16string& text) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
      // The low half is used up with the high one; without this step it would be read again as a
      // lone surrogate.
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      out.push_back(static_cast<wchar_t>(kReplacement));
    } else {
      out.push_back(static_cast<wchar_t>(unit));
    }
  }
  return out;
}

}  // namespace

OnlineConvertServicetImpl::OnlineConvertServicetImpl() { worker_.connectionFailedMessage = &_ConnectionFailedMsg; }

std::wstring OnlineConvertServicetImpl::_ConnectionFailedMsg() {
  UI::UiLocalizer* localizer = UI::GetUiLocalizer();
  if (!localizer) return {};
  const auto text = localizer->localizingNameForKey(kConnectionKey);
  return text ? FromUtf16(*text) : std::wstring();
}

void OnlineConvertServicetImpl::_CheckInternetConnectionError() {
  constexpr const char* kFunction = "_CheckInternetConnectionError";
  if (!InternetSupport::IsInternetConectionExists()) ConnectionFailed(kFunction);
  const auto binding = ConvertService::NewConvertServiceSoapBinding();
  // With no address there is nothing to probe, so the check passes and the caller keeps its
  // original error.
  if (!binding || binding->address().empty()) return;
  if (!curl_lib::Fetches(binding->address(), kProbeSeconds)) ConnectionFailed(kFunction);
}

// The extension queries answer a failure by its code. A malformed answer
// from the server (an online-services error, a number that is none) counts
// as the online service failing, so that a command asking whether it is
// enabled never ends the program.
template <class F>
int32_t OnlineConvertServicetImpl::Query(F&& query) {
  try {
    query();
    return SOResult::kOk;
  } catch (const ServiceObjectException& e) {
    // If the connection is at fault this throws out of Query, since the handlers below do not
    // catch what a sibling throws. The code is returned only when the check passes.
    _CheckInternetConnectionError();
    return e.GetCode();
  } catch (const online_services::Exception&) {
    _CheckInternetConnectionError();
    return OnlineServicesNS::ConvertResult::kOnlineServiceFailed;
  } catch (const std::invalid_argument&) {
    _CheckInternetConnectionError();
    return OnlineServicesNS::ConvertResult::kOnlineServiceFailed;
  } catch (const std::out_of_range&) {
    _CheckInternetConnectionError();
    return OnlineServicesNS::ConvertResult::kOnlineServiceFailed;
  }
}

int32_t OnlineConvertServicetImpl::IsAvailableExtension(const wchar_t* from, const wchar_t* to, bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = false;
  // The answer already reads false here, so a caller that ignores the error code does not see a
  // stale value.
  if (!from || !to) return SOResult::kInvalidArgument;
  return Query([&] { worker_.IsAvailableExtension(from, to, out); });
}

int32_t OnlineConvertServicetImpl::GetAvailableExtensions(const wchar_t** out, const wchar_t* to) {
  if (!out || !to) return SOResult::kInvalidArgument;
  return Query([&] { worker_.GetAvailableExtensions(out, to); });
}

// A result code is returned only on success. A ServiceObjectException is thrown on after the
// connection check, and other exception types pass through without that check.
int32_t OnlineConvertServicetImpl::ConvertFileToPDF(const OnlineServicesConvertFileTaskContext* context,
                                                    TaskController* controller) {
  try {
    worker_.ConvertFile(context, controller);
  } catch (const ServiceObjectException& e) {
    _CheckInternetConnectionError();
    throw ServiceObjectException(e);
  }
  return SOResult::kOk;
}

int32_t OnlineConvertServicetImpl::ConvertPDFToFile(const OnlineServicesConvertFileTaskContext*, TaskController*) {
  return kNotSupported;
}

// The pointer handed out is not a copy made for the caller, who must not free it.
int32_t OnlineConvertServicetImpl::GetConvertPathTo(const wchar_t** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = worker_.OutputPath().c_str();
  return SOResult::kOk;
}

SO_REGISTER_CLASS(OnlineConvertServicetImpl, "OnlineConvertService");
