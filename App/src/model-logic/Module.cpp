// The document side of the logic layer. Documents are made by the document
// manager through the module's factory functions, never by service name.
#include "Cursor.h"
#include "doc_manager.h"
#include "service-common/module_entry.h"

SO_REGISTER_CLASS(model_logic::BLDocManagerImpl, "DocManager");
SO_REGISTER_CLASS(model_logic::BLCursorImpl, "BLCursor");
