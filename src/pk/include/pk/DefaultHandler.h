// The desktop's default application for a kind of file: extensions map to
// MIME types through the shared MIME database; the default is read and set
// in mimeapps.list by the XDG rules. Applications are named by bundle
// identifier: ours is orlopdf.desktop, "com.apple.preview" is no entry of
// ours (the desktop's own default then), any other identifier is the
// desktop entry of that name.
#pragma once

#include <string>

#include "pk/Api.h"

namespace pk {

inline constexpr const char* kOurDesktopEntry = "orlopdf.desktop";
inline constexpr const char* kPlatformViewerIdentifier = "com.apple.preview";
inline constexpr const char* kDefaultApplicationsSection = "[Default Applications]";

// "" when the database knows no type for the extension.
PK_API std::string MimeTypeForExtension(const std::string& extension);
PK_API std::string DesktopEntryForIdentifier(const std::string& bundleIdentifier);
PK_API std::string IdentifierForDesktopEntry(const std::string& desktopEntry);

// The first entry of the type's default list, by the XDG search order
// ($XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications,
// $XDG_DATA_DIRS/applications); "" when unset or a file on the way is
// unreadable or damaged.
PK_API std::string DefaultDesktopEntryForType(const std::string& mimeType);
// Writes the user's $XDG_CONFIG_HOME/mimeapps.list: the type's default
// becomes the entry (an empty entry removes the type's line); every other
// line and section stays. False when the file cannot be read or written.
PK_API bool SetDefaultDesktopEntryForType(const std::string& mimeType, const std::string& desktopEntry);

// The launch-services helper's calls.
PK_API std::string DefaultApplicationForExtension(const std::string& extension);
PK_API bool IsDefaultApplicationForExtension(const std::string& bundleIdentifier, const std::string& extension);
PK_API bool SetDefaultApplicationForExtension(const std::string& bundleIdentifier, const std::string& extension);
// The platform refreshes its file browser here; this desktop needs nothing.
PK_API void RefreshFileBrowser();

}  // namespace pk
