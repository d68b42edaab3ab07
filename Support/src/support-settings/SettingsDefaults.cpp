/*
 * Computes fallback values for settings: default folders and files, and the switches for unsigned
 * plugins and automatic updates.
 */
#include "support-proxy/settings/settings_defaults.h"

#include <filesystem>

#include "support-proxy/path_helper.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support-proxy/settings/settings.h"
#include "support-proxy/conv.h"

std::wstring GenerateDefaultPath() { return KnownFoldersProxy::DefaultUserFilesFolder(); }

std::wstring GenerateOnlineMappingPath() { return PathHelper::GetOnlineServicesDirectory(); }

std::wstring GenerateDefaultPrinterConfigsPath() {
  // An unavailable folder service gives an empty path here instead of an exception.
  try {
    return conv::PathToWide(conv::WideToPath(KnownFoldersProxy::UserFolder()) / "printer" / "printer.json");
  } catch (...) {
    return std::wstring();
  }
}

bool IsAllowLoadUnsignedPlugins() { return true; }

bool GenerateAllowAutomaticUpdates() {
  static const std::wstring kKey = L"Allow Automatic Updates";
  try {
    // Each level is tested before it is read, so an absent node or value means updates are
    // allowed.
    auto options = Settings::AppSettings()->Options();
    if (!options->IsNodeExists()) return true;
    auto general = options->Node(L"General");
    if (!general->IsNodeExists()) return true;
    if (!general->IsValueExists(kKey)) return true;
    return general->ValueBool(kKey);
  } catch (const ServiceObjectException&) {
    // A stored value of another type also lands here, because the typed read throws this exception
    // on a mismatch.
    return true;
  }
}
