// Defaults of generated settings values and paths of files that belong to
// the settings.
#pragma once

#include <string>

// The default folder for the user's documents.
std::wstring GenerateDefaultPath();
// The online-services folder of the user-data folder.
std::wstring GenerateOnlineMappingPath();
// <user folder>/printer/printer.json; the empty string on any failure.
std::wstring GenerateDefaultPrinterConfigsPath();
bool IsAllowLoadUnsignedPlugins();
// The application-wide "Allow Automatic Updates" of Options\General when it
// is stored as an integer; true otherwise.
bool GenerateAllowAutomaticUpdates();
