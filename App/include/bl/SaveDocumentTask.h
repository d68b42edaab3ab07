// The creation record of the task "SaveDocument", made through
// "TasksRepository" and run on the executer's pool. The record is read while
// the task is built; the task keeps its own references and copies.
#pragma once

#include "ZUVI/ZUVI.h"
#include "bl/BLDocument.h"
#include "support/FileSystem.h"

struct SaveDocumentTaskParams {
  BLDocument* document;              // required
  const wchar_t* path;               // required, not empty
  SLFileSystem* fileSystem;          // null: the default file system
  const PDOptSaveSettings* settings;  // null: none
};
