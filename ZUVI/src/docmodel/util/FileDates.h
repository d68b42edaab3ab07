// File time stamps of the platform, as broken-down times.
#pragma once

#include <ctime>
#include <string>

// Creation (birth) time in local time; false, with out untouched, when the
// file's status can't be read. Without a birth time the modification time is
// used.
bool _GetFileCreationDate(const std::string& path, tm& out);
// The same for a wide path, converted to the platform's narrow form first.
bool _GetFileCreationDate(const std::wstring& path, tm& out);
// Last-write time in UTC. Throws std::filesystem::filesystem_error when the
// time can't be read.
bool _GetFileModificationDate(const std::string& path, tm& out);
