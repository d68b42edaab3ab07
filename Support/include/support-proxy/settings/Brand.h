// The interfaces of the brand module: the product's naming strings ("Brand")
// and the product's folders ("KnownFolders"), and the module's exports.
// Every text handed out is a borrowed pointer into the brand module, valid
// while the module is loaded.
#pragma once

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(Brand)
SO_METHOD(0, GetCompanyName, (const wchar_t**))
SO_METHOD(1, GetLegalCopyright, (const wchar_t**))
SO_METHOD(2, GetBrandName, (const wchar_t**))
SO_METHOD(3, GetProductName, (const wchar_t**))
SO_METHOD(4, GetInternalProductName, (const wchar_t**))
SO_METHOD(5, GetDefaultSettingsRelativePath, (const wchar_t**))
SO_METHOD(6, GetBrandPublisher, (const wchar_t**))
SO_METHOD(7, GetBrandExecutableName, (const wchar_t**))
SO_INTERFACE_END(Brand)

// A folder that cannot be computed raises a ServiceObjectException (code 2)
// out of the method instead of returning a code.
SO_INTERFACE_BEGIN(KnownFolders)
SO_METHOD(0, GetUserDataPath, (const wchar_t**))
SO_METHOD(1, GetLocalDataPath, (const wchar_t**))
SO_METHOD(2, GetTempDirectoryPath, (const wchar_t**))
SO_METHOD(3, GetApplicationRootPath, (const wchar_t**))
SO_METHOD(4, GetSpecialFolderPath, (int, const wchar_t**))
SO_METHOD(5, GetDefaultUserFilePath, (const wchar_t**))
SO_INTERFACE_END(KnownFolders)

// Exports of "brand.so", each writing one text: 0, or 3 for a null out-parameter.
// The folder exports raise like the service methods.
extern "C" {
typedef int (*BrandTextExportProc)(const wchar_t** out);
}
