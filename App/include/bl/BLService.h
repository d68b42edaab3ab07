// The logic-layer hub: every logic-layer service by a getter.
#pragma once

#include "bl/BLInputService.h"
#include "bl/BLSelectionService.h"
#include "commands-manager/CommandsManager.h"
#include "service-common/so_declare.h"

// Declares one interface through which logic-layer code reaches the commands manager, the document
// manager and the other services, so that a caller needs only this hub to find them. Each getter
// hands its service back through an out-pointer, which leaves the return value free for a result
// code. The types below are only named, because a pointer to a pointer needs no full definition;
// code that calls into one of these services must include that service's own header.
struct BLDocManager;
struct BLViewService;
struct EditCoreService;
struct BLPDActionService;
struct BLPDAnnotService;
struct BLCursor;
struct BLAnnotService;
struct BLAnnotEditService;
struct BLFormService;
struct BLDrawingService;
struct BLTextSelectionService;
struct SigningLogicService;
struct BLOCRService;
struct BLOCRServiceController;
struct BLScanService;
struct JSService;
struct ScriptLogicService;
struct BLFileStorageService;
struct EditLogicService;

// The numbers are positions in the method table, so callers and implementers must be built with
// the same order. With no events here, which take three positions each in BLSelection, number and
// position agree: GetBLCursor is 8 in both. A getter inserted before it would move it to 9 and
// fail the check below; the methods after it have no such check, so add new ones at the end.
SO_INTERFACE_BEGIN(BLService)
SO_METHOD(0, GetCommandsManager, (CommandsManager**))
SO_METHOD(1, GetDocManager, (BLDocManager**))
SO_METHOD(2, GetViewService, (BLViewService**))
SO_METHOD(3, GetInputService, (BLInputService**))
SO_METHOD(4, GetEditService, (EditCoreService**))
SO_METHOD(5, GetSelectionService, (BLSelectionService**))
SO_METHOD(6, GetPDActionService, (BLPDActionService**))
SO_METHOD(7, GetPDAnnotService, (BLPDAnnotService**))
SO_METHOD(8, GetBLCursor, (BLCursor**))
SO_METHOD(9, GetAnnotService, (BLAnnotService**))
SO_METHOD(10, GetAnnotEditService, (BLAnnotEditService**))
SO_METHOD(11, GetFormService, (BLFormService**))
SO_METHOD(12, GetDrawingService, (BLDrawingService**))
SO_METHOD(13, GetTextSelectionService, (BLTextSelectionService**))
SO_METHOD(14, GetSignService, (SigningLogicService**))
SO_METHOD(15, GetOCRService, (BLOCRService**))
SO_METHOD(16, GetOCRServiceController, (BLOCRServiceController**))
SO_METHOD(17, GetScanService, (BLScanService**))
SO_METHOD(18, GetJSService, (JSService**))
SO_METHOD(19, GetJavaScriptService, (ScriptLogicService**))
SO_METHOD(20, GetFileStorageService, (BLFileStorageService**))
SO_METHOD(21, GetEditModuleService, (EditLogicService**))
SO_METHOD(22, InitSharedEditModules, ())
SO_METHOD(23, DoneSharedEditModules, ())
SO_INTERFACE_END(BLService)

SO_CHECK_METHOD_POSITION(BLService, GetBLCursor, 8);
