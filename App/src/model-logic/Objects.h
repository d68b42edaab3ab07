// The small service objects that travel with a document.
#pragma once

#include <cstdint>
#include <string>

#include "ZUVI/PDTypes.h"
#include "bl/DocManagerNotifications.h"
#include "bl/DocumentPassword.h"
#include "bl/FontHost.h"
#include "service-common/so_declare.h"

namespace model_logic {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// The document's font host over its model handle, which outlives it.
Ptr<BLFontHost> _BL_CreateDocumentFontHost(_PDDocRec* doc);

// A new, empty password object.
Ptr<BLDocumentPassword> BLDocumentPassword_Create();

// Payloads of the document manager's notifications: with a document (which
// may be empty) or with the innermost record of an error.
Ptr<BLDocManagerNotification> CreateBLDocManagerNotification(uint32_t docId, const std::wstring& path,
                                                             BLDocument* document, uint32_t openFlags);
Ptr<BLDocManagerNotification> CreateBLDocManagerNotification(uint32_t docId, const std::wstring& path,
                                                             const ServiceObjectException& error,
                                                             uint32_t openFlags);

}  // namespace model_logic
