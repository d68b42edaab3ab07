// The desktop as the rest of the system reaches it: the hub "SLMacServices"
// hands out the shell (opening files and web addresses) and the clipboard.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

struct SLAssociationManager;
struct SLApplicationRegistrar;
struct SLPathsHelper;
struct SLVersionWrapper;
struct SLInternetSettings;
struct SLCurrentUserInfo;
struct SLOfficeChecker;
struct SLMailService;

SO_INTERFACE_BEGIN(SLShell)
SO_METHOD(0, OpenUrl, (const char*))
SO_METHOD(1, OpenFile, (const char*))
SO_INTERFACE_END(SLShell)

SO_INTERFACE_BEGIN(SLClipboard)
SO_METHOD(0, CanPaste, (unsigned, bool*))
SO_METHOD(1, Open, ())
SO_METHOD(2, Close, ())
SO_METHOD(3, PutUnicodeText, (const wchar_t*, unsigned long))
SO_METHOD(4, GetUnicodeText, (wchar_t*, unsigned long, unsigned long*))
SO_METHOD(5, RegisterFormat, (unsigned))
SO_METHOD(6, IsFormatRegistered, (unsigned, bool*))
SO_METHOD(7, PutData, (unsigned, const void*, unsigned long))
SO_METHOD(8, GetData, (unsigned, void*, unsigned long, unsigned long*))
SO_METHOD(9, Clear, ())
SO_EVENT(10, OnUpdated, ())
SO_INTERFACE_END(SLClipboard)

SO_INTERFACE_BEGIN(SLMacServices)
SO_METHOD(0, GetAssociationManager, (const wchar_t*, SLAssociationManager**))
SO_METHOD(1, GetApplicationRegistrar, (const wchar_t*, SLApplicationRegistrar**))
SO_METHOD(2, GetClipboard, (SLClipboard**))
SO_METHOD(3, GetShell, (SLShell**))
SO_METHOD(4, GetPathsHelper, (SLPathsHelper**))
SO_METHOD(5, GetVersionWrapper, (SLVersionWrapper**))
SO_METHOD(6, GetInternetSettings, (SLInternetSettings**))
SO_METHOD(7, GetCurrentUserInfo, (SLCurrentUserInfo**))
SO_METHOD(8, GetOfficeChecker, (SLOfficeChecker**))
SO_METHOD(9, GetMailService, (SLMailService**))
SO_INTERFACE_END(SLMacServices)

// The type name of plain text on the pasteboard.
inline constexpr const char* kPasteboardTextType = "public.utf8-plain-text";
// The type name of bitmaps on the pasteboard, which hold PNG files' bytes.
inline constexpr const char* kPasteboardBitmapType = "Bitmap";
