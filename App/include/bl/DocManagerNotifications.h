// The payload of the document manager's notifications: which document, its
// path and open flags, and either the document or the error that stopped the
// operation.
#pragma once

#include <cstdint>

#include "bl/BLDocument.h"
#include "service-common/so_declare.h"

inline constexpr const char* kDocumentPrepareToOpenNotification = "BLDocManager_Notification_Document_Prepare_To_Open";
inline constexpr const char* kDocumentOpenNotification = "BLDocManager_Notification_Document_Open";
inline constexpr const char* kDocumentPrepareToCloseNotification =
    "BLDocManager_Notification_Document_Prepare_To_Close";
inline constexpr const char* kDocumentCloseNotification = "BLDocManager_Notification_Document_Close";
inline constexpr const char* kDocumentSaveNotification = "BLDocManager_Notification_Document_Save";

SO_INTERFACE_BEGIN(BLDocManagerNotification)
SO_METHOD(0, GetDocumentID, (uint32_t*))
SO_METHOD(1, GetDocumentPath, (const wchar_t**))
SO_METHOD(2, HaveDocument, (bool*))
SO_METHOD(3, GetDocument, (BLDocument**))
SO_METHOD(4, HaveError, (bool*))
SO_METHOD(5, GetError, (ServiceObjectErrorInfo*))
SO_METHOD(6, GetDocumentOpenFlags, (uint32_t*))
SO_INTERFACE_END(BLDocManagerNotification)

SO_CHECK_METHOD_POSITION(BLDocManagerNotification, GetDocumentID, 0);
SO_CHECK_METHOD_POSITION(BLDocManagerNotification, GetDocumentOpenFlags, 6);
