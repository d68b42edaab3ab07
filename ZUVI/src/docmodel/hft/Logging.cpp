// The document model's start-up warnings go to this module's log.
#include <string>

#include "core/PDFCore.h"
#include "logger/Logger.h"
#include "support-proxy/conv.h"

namespace DazedIver {

namespace {

// Severities: smaller is more severe.
constexpr LogSeverity kLogWarning = 2;

void LogCoreWarning(const std::string& text) { ORLO_LOG(kLogWarning) << conv::a2w(text); }

struct InstallWarningSink {
  InstallWarningSink() { Core::PDFCore::SetWarningSink(&LogCoreWarning); }
} g_installWarningSink;

}  // namespace

}  // namespace DazedIver
