// The list of recently used documents, most recent first.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "bl/BLDocument.h"
#include "service-common/so_declare.h"

// Sent with the list as sender and data 0 whenever the list may have changed.
inline constexpr const char* kRecentDocumentListChangedNotification = "BLRecentDocumentList_Changed";

// One entry as GetItem fills it. The pointers refer to the entry's own
// storage, valid while the entry is in the list and unchanged.
struct _RecentItem {
  const wchar_t* path;
  uint32_t pathLength;
  const wchar_t* author;
  uint32_t authorLength;
  const wchar_t* creator;
  uint32_t creatorLength;
  const wchar_t* producer;
  uint32_t producerLength;
  const wchar_t* title;
  uint32_t titleLength;
  const wchar_t* subject;
  uint32_t subjectLength;
  const wchar_t* keywords;
  uint32_t keywordsLength;
  const uint8_t* thumbnail;
  uint32_t thumbnailSize;
  int32_t thumbnailWidth;
  int32_t thumbnailHeight;
  SLDateTime dateCreated;
  SLDateTime dateModified;
  uint64_t fileSize;
  const wchar_t* owner;
  uint32_t ownerLength;
};

SO_INTERFACE_BEGIN(BLRecentDocumentList)
SO_METHOD(0, GetCount, (uint32_t*))
SO_METHOD(1, SetCapacity, (uint32_t))
SO_METHOD(2, AddItem, (const wchar_t*, BLDocument*))
SO_METHOD(3, GetItem, (uint32_t, _RecentItem*))
SO_METHOD(4, RemoveItem, (uint32_t))
SO_METHOD(5, Clear, ())
SO_METHOD(6, OpenRecentDocumentByIndex, (uint32_t))
SO_INTERFACE_END(BLRecentDocumentList)

SO_CHECK_METHOD_POSITION(BLRecentDocumentList, GetCount, 0);
SO_CHECK_METHOD_POSITION(BLRecentDocumentList, OpenRecentDocumentByIndex, 6);
