// Start-up and shut-down of the document model: its directories, the
// FreeType handle, the default colour profiles of the device spaces and the
// installed-font list. All of it is process-wide state; Init and DeInit run
// on one thread while no document is open.
#pragma once

#include <string>

namespace Core {

class CFree_Type;

struct PDFCoreInitData {
  std::wstring resourcesDirectory;
  std::wstring tempDirectory;
  std::wstring dataDirectory;
};

namespace PDFCore {
// Where start-up warnings go: the module that hosts the document model sends
// them to its log; without a sink they go to the standard error stream.
using WarningSink = void (*)(const std::string& text);
void SetWarningSink(WarningSink sink);

// True when started. FreeType starts at the first GetFreeType, not here. A
// colour profile file that is missing or unreadable is reported as a
// warning and the device space keeps working without it.
bool Init(const PDFCoreInitData& data);
void DeInit();
const std::wstring& GetResourcesDirectory();
const std::wstring& GetTempDirectory();
const std::wstring& GetDataDirectory();
}  // namespace PDFCore

// The FreeType handle, made by the first call after Init. Null before Init
// and after DeInit, and while FreeType cannot start: that is given once to
// the warning sink, and the next call tries again.
CFree_Type* GetFreeType();

// File names of the default profiles in the "Color" folder of the resources.
extern const char* const kDefaultRgbProfileName;
// DeviceGray's levels in the default RGB profile, tabulated by the build.
extern const char* const kDefaultGrayTableName;
// The output curves of the default RGB profile as matrix-shaper tables.
extern const char* const kDefaultOutputTablesName;
// Its curves and their inverses as Little CMS makes them.
extern const char* const kDefaultReferenceCurvesName;
extern const char* const kDefaultCmykProfileName;

}  // namespace Core
