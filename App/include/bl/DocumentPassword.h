// The carrier of a password between a document's prompt and the window that
// asks the user.
#pragma once

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(BLDocumentPassword)
SO_METHOD(0, SetPassword, (const wchar_t*))
SO_METHOD(1, GetPassword, (const wchar_t**))
SO_INTERFACE_END(BLDocumentPassword)

SO_CHECK_METHOD_POSITION(BLDocumentPassword, SetPassword, 0);
SO_CHECK_METHOD_POSITION(BLDocumentPassword, GetPassword, 1);

// Sent while a document opens and needs a password: the sender is the
// password object, the data the file's path as zero-terminated wide text.
inline constexpr const char* kShowPasswordDialogEvent = "ShowPasswordDialog_Event";
