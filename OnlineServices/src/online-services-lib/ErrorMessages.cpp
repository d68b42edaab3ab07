/*
 * Builds the connection failure text from a heading and three hints, each translated separately
 * and joined by fixed punctuation.
 */
#include "online-services/ErrorMessages.h"

#include "support-proxy/locale/Translate.h"

namespace OnlineServicesNS::ErrorMessages {

std::wstring connection_failed() {
  // The layout around the texts is not translated: only the texts are.
  std::wstring text = localization::Translate(
      L"We are unable to establish connection with the Orlo PDF Online, please try the following:");
  for (const wchar_t* hint : {L"Check your Internet connection", L"Verify your proxy server settings",
                              L"Check your security settings to make sure the connection is not blocked by your "
                              L"firewall"}) {
    // The break comes before each hint, so the text ends without one; the full stop is added
    // below, so hints carry none.
    text += L"\n-";
    text += localization::Translate(hint);
    text += L".";
  }
  return text;
}

}  // namespace OnlineServicesNS::ErrorMessages
