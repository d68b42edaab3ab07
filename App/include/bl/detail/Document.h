// What the document manager hands a document it opens, and the lock flags
// of a document.
#pragma once

#include <cstdint>
#include <string>

#include "service-common/service_object.h"

// Lock flags of LockDocument and UnlockDocument, and the bits of the lock
// state: the write lock, held while the document loads and while an
// asynchronous task of its commands stack runs, and the second flag.
enum : unsigned {
  BLDocLockWrite = 1,
  BLDocLockFlag2 = 2,
};

struct BLDocumentOpenCtx {
  uint32_t id = 0;
  std::wstring path;
  std::wstring title;  // empty: the file name
  bool isCloud = false;
  bool isTempFile = false;
  ServiceObject* fileStorage = nullptr;  // the storage of a cloud document; null for local files
  std::string storageKey;
};
