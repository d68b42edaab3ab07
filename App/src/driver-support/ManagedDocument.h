// A file opened through the document manager around a driver's work.
#pragma once

#include <functional>
#include <string>

#include "bl/BLDocument.h"

namespace driver {

// Opens `path` through "DocManager" the synchronous way (no notifications, no
// progress, the file kept out of the recent-documents list), runs the body on
// the document and closes it without saving. Answers the body's result;
// kExitUnusable when the file does not open; kExitFailed when there is no
// document manager, the body raises or the close fails. Messages name
// `program` and `file` (the path as the user gave it).
int WithManagedDocument(const char* program, const std::wstring& path, const std::string& file,
                        const std::function<int(BLDocument*)>& body);
// The same for a protected file: `password` (when not null) is offered once
// when the file asks for one; a file it does not open answers kExitUnusable.
int WithManagedDocument(const char* program, const std::wstring& path, const std::string& file,
                        const std::wstring* password, const std::function<int(BLDocument*)>& body);

}  // namespace driver
