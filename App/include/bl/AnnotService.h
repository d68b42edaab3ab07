// The review module's public entry: text-markup annotations over a view's
// selected text, and the stamp library (its catalogue and the two makers of
// user stamps). Stamp identifiers hold while the program runs: 0 to 17 are
// the business stamps, user stamps follow, all bits set stands for none.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "service-common/so_declare.h"

struct BLDocument;
struct BLDocumentView;
struct GBitmap;

enum BLStampCategory : uint32_t {
  BLStampCategory_Business = 0,
  BLStampCategory_Custom = 1,
  BLStampCategory_Dynamic = 2,
};

inline constexpr uint32_t kBLNoStampId = 0xFFFFFFFFu;
inline constexpr uint32_t kBLBusinessStampCount = 18;

// Makes a custom stamp from one page of a file the user picks; page
// previews are rendered on a worker of its own and announced there.
SO_INTERFACE_BEGIN(BLCustomStampAnnotationCreator)
SO_METHOD(0, Load, ())
SO_METHOD(1, IsLoaded, (bool*))
SO_EVENT(2, OnLoaded, ())
SO_METHOD(3, GetPageThumbnail, (uint32_t, GBitmap**))
SO_EVENT(4, PageThumbnailComplete, (GBitmap*))
SO_METHOD(5, IsEmpty, (bool*))
SO_METHOD(6, GetStampName, (const wchar_t**))
SO_METHOD(7, SetStampName, (const wchar_t*))
SO_METHOD(8, GetSourceFilePath, (const wchar_t**))
SO_METHOD(9, GetImportedFilePath, (const wchar_t**))
SO_METHOD(10, GetCurrentPageNumber, (uint32_t*))
SO_METHOD(11, GetSourceDocument, (BLDocument**))
SO_METHOD(12, IsComplete, (bool*))
SO_METHOD(13, Complete, ())
SO_METHOD(14, CloseWait, ())
SO_EVENT(15, OnAnimationStart, ())
SO_EVENT(16, OnAnimationStop, ())
SO_INTERFACE_END(BLCustomStampAnnotationCreator)

// Makes a text stamp (caption, optionally author and date); every update
// builds the appearance and its preview on a worker of its own.
SO_INTERFACE_BEGIN(BLDynamicStampAnnotationCreator)
SO_METHOD(0, UpdateStampThumbnail, (const PDStampAnnotCreateDynamicAppearanceStreamParams*))
SO_EVENT(1, OnUpdateStampThumbnailComplete, (GBitmap*))
SO_METHOD(2, GetStampName, (const wchar_t**))
SO_METHOD(3, GetSourceDocument, (BLDocument**))
SO_METHOD(4, GetApperance, (_PDEXObjectRec**))
SO_METHOD(5, GetThumbnail, (GBitmap**))
SO_METHOD(6, IsComplete, (bool*))
SO_METHOD(7, Complete, ())
SO_METHOD(8, CloseWait, ())
SO_EVENT(9, OnAnimationStart, ())
SO_EVENT(10, OnAnimationStop, ())
SO_INTERFACE_END(BLDynamicStampAnnotationCreator)

// "BLStampAnnotationStore": the catalogue of stamps, their folders, and the
// user stamps' load, add and delete. Loads and adds run on the store's
// worker and are announced there; deletes are announced on the caller's
// thread.
SO_INTERFACE_BEGIN(BLStampAnnotationStore)
SO_METHOD(0, GetBusinessStampDir, (const wchar_t**))
SO_METHOD(1, GetStampRootDir, (const wchar_t**))
SO_METHOD(2, GetCustomStampRootDir, (const wchar_t**))
SO_METHOD(3, GetCustomStampSourcesDir, (const wchar_t**))
SO_METHOD(4, GetCustomStampThumbnailDir, (const wchar_t**))
SO_METHOD(5, GetDynamicStampRootDir, (const wchar_t**))
SO_METHOD(6, GetDynamicStampSourcesDir, (const wchar_t**))
SO_METHOD(7, GetDynamicStampThumbnailDir, (const wchar_t**))
SO_METHOD(8, Load, ())
SO_EVENT(9, OnLoaded, ())
SO_METHOD(10, GetStampFileNameByStampId, (uint32_t, const wchar_t**))
SO_METHOD(11, GetStampIdByStampFileName, (const wchar_t*, uint32_t*))
SO_METHOD(12, GetStampCategoryByStampId, (uint32_t, BLStampCategory*))
SO_METHOD(13, DeleteStamp, (uint32_t))
SO_EVENT(14, OnStampDeleted, (uint32_t))
SO_METHOD(15, GetTrueBussinesStampName, (const wchar_t*, const wchar_t**))
SO_METHOD(16, CreateCustomStampAnnotationCreator, (const wchar_t*, BLCustomStampAnnotationCreator**))
SO_METHOD(17, AddCustomStampByCreator, (BLCustomStampAnnotationCreator*))
SO_EVENT(18, OnCustomStampAdded, (uint32_t))
SO_METHOD(19, CreateDynamicStampAnnotationCreator, (BLDynamicStampAnnotationCreator**))
SO_METHOD(20, AddDynamicStampByCreator, (BLDynamicStampAnnotationCreator*))
SO_EVENT(21, OnDynamicStampAdded, (uint32_t))
SO_INTERFACE_END(BLStampAnnotationStore)

// "BLAnnotService".
SO_INTERFACE_BEGIN(BLAnnotService)
SO_METHOD(0, CreateTextMarkupAnnotation, (BLDocumentView*, uint32_t, uint32_t, uint32_t, _PDAnnotRec**))
SO_METHOD(1, GetStampAnnotationStore, (BLStampAnnotationStore**))
SO_INTERFACE_END(BLAnnotService)

SO_CHECK_EVENT_POSITION(BLCustomStampAnnotationCreator, OnLoaded, 2);
SO_CHECK_METHOD_POSITION(BLCustomStampAnnotationCreator, CloseWait, 18);
static_assert(sizeof(BLCustomStampAnnotationCreator) == sizeof(ServiceObject) + 25 * sizeof(void*), "25 positions");
SO_CHECK_METHOD_POSITION(BLDynamicStampAnnotationCreator, GetStampName, 4);
static_assert(sizeof(BLDynamicStampAnnotationCreator) == sizeof(ServiceObject) + 17 * sizeof(void*), "17 positions");
SO_CHECK_METHOD_POSITION(BLStampAnnotationStore, Load, 8);
SO_CHECK_EVENT_POSITION(BLStampAnnotationStore, OnLoaded, 9);
SO_CHECK_METHOD_POSITION(BLStampAnnotationStore, GetStampFileNameByStampId, 12);
SO_CHECK_EVENT_POSITION(BLStampAnnotationStore, OnStampDeleted, 16);
SO_CHECK_METHOD_POSITION(BLStampAnnotationStore, GetTrueBussinesStampName, 19);
SO_CHECK_EVENT_POSITION(BLStampAnnotationStore, OnCustomStampAdded, 22);
SO_CHECK_METHOD_POSITION(BLStampAnnotationStore, AddDynamicStampByCreator, 26);
SO_CHECK_EVENT_POSITION(BLStampAnnotationStore, OnDynamicStampAdded, 27);
static_assert(sizeof(BLStampAnnotationStore) == sizeof(ServiceObject) + 30 * sizeof(void*), "30 positions");
SO_CHECK_METHOD_POSITION(BLAnnotService, GetStampAnnotationStore, 1);
