// The document manager: opening, converting, creating and closing documents,
// the open dialog's patterns, the recent-documents list and the PDF creators
// that convert other file formats.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "bl/BLDocument.h"
#include "bl/RecentDocumentList.h"
#include "service-common/so_declare.h"

struct TaskController;

// Open flags: the `flags` word of an open request, carried unchanged in every
// open notification.
enum : uint32_t {
  BLDocOpen_Async = 0x01,
  BLDocOpen_Notify = 0x02,
  BLDocOpen_NoProgress = 0x04,
  BLDocOpen_Register = 0x10,
  BLDocOpen_TempFile = 0x20,
  BLDocOpen_Cloud = 0x40,
  BLDocOpen_NoRecent = 0x80,
};

// Flags of GetOpenFormats.
enum : uint32_t {
  BLOpenFormats_NoNative = 0x01,
  BLOpenFormats_NoCreators = 0x02,
  BLOpenFormats_CreatorOption = 0x10,
};

struct _BLDocManagerOpenDocumentExCtx {
  const wchar_t* path;
  const wchar_t* title;  // never null; empty: the document takes its file name
  uint32_t flags;
  PDPasswordProc passwordProc;
  void* passwordProcData;
  BLDocument** document;  // synchronous opens: the document with one reference, or null
  uint32_t* requestId;    // may be null: receives the id before the open starts
};

struct _BLDocManagerOpenDocumentCtx {
  const wchar_t* path;
  bool async;
  BLDocument** document;
};

// A converter of one file to PDF.
SO_INTERFACE_BEGIN(BLPDFCreator)
SO_METHOD(0, Convert, (const wchar_t*, const wchar_t*, TaskController*))
SO_INTERFACE_END(BLPDFCreator)

// Makes converters; formats are extensions with their dot, in small letters.
SO_INTERFACE_BEGIN(BLPDFCreatorFactory)
SO_METHOD(0, CreatePDFCreator, (const wchar_t*, BLPDFCreator**))
SO_METHOD(1, DoesSupportFormat, (const wchar_t*, bool*))
SO_METHOD(2, GetFilters, (const wchar_t**, bool))
SO_METHOD(3, GetFormats, (const wchar_t**, bool))
SO_INTERFACE_END(BLPDFCreatorFactory)

SO_INTERFACE_BEGIN(BLDocManager)
SO_METHOD(0, CreateDocument, (BLDocument**))
SO_METHOD(1, NewDocument, (BLDocument**))
SO_METHOD(2, OpenDocument, (const _BLDocManagerOpenDocumentCtx*))
SO_METHOD(3, OpenDocumentEx, (const _BLDocManagerOpenDocumentExCtx*))
SO_METHOD(4, CloseDocument, (bool, BLDocument*))
SO_METHOD(5, InitRecentDocumentList, ())
SO_METHOD(6, GetRecentDocumentList, (BLRecentDocumentList**))
SO_METHOD(7, GetOpenFilters, (uint32_t, wchar_t*, uint32_t, uint32_t*))
SO_METHOD(8, GetOpenFormats, (uint32_t, wchar_t*, uint32_t, uint32_t*))
SO_METHOD(9, RegisterPDFCreatorFactory, (BLPDFCreatorFactory*))
SO_METHOD(10, UnregisterPDFCreatorFactory, (BLPDFCreatorFactory*))
SO_METHOD(11, IsSupportedFormat, (const wchar_t*, bool*))
SO_METHOD(12, IncreaseNewDocsIndex, ())
SO_METHOD(13, GetNewDocsIndex, (uint32_t*))
SO_INTERFACE_END(BLDocManager)

SO_CHECK_METHOD_POSITION(BLPDFCreator, Convert, 0);
SO_CHECK_METHOD_POSITION(BLPDFCreatorFactory, CreatePDFCreator, 0);
SO_CHECK_METHOD_POSITION(BLPDFCreatorFactory, GetFormats, 3);
SO_CHECK_METHOD_POSITION(BLDocManager, CreateDocument, 0);
SO_CHECK_METHOD_POSITION(BLDocManager, CloseDocument, 4);
SO_CHECK_METHOD_POSITION(BLDocManager, GetOpenFormats, 8);
SO_CHECK_METHOD_POSITION(BLDocManager, GetNewDocsIndex, 13);
