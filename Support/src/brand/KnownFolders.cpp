/*
 * Works out the product's folders and keeps them in one process-wide instance. A request locks
 * that instance, runs the calculation if the cached text is still empty, stores the result,
 * creates the folder and hands out a pointer into the cached string. Such pointers stay good
 * because a filled string is not changed again here. An empty calculation raises an exception,
 * while a failed creation is only reported on standard error.
 */
#include "KnownFolders.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <typeinfo>

#include "mac-platform/ThreadSafeStream.h"
#include "service-common/service_object.h"
#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"

// Defined in BrandModule.cpp; the two signatures must match, as C linkage gives the linker nothing
// to compare.
extern "C" int GetProductNameDll(const wchar_t** out);

namespace fs = std::filesystem;

namespace kf {

namespace {

// std::endl is a template and cannot be passed on without choosing an instance; this plain
// function can.
std::ostream& EndLine(std::ostream& os) { return os << std::endl; }

// The standard error stream stays narrow: once a wide write has oriented it,
// the C library drops every later narrow write to it. Wide text goes out as
// UTF-8.
void ReportToStandardError(const std::string& text) {
  MacSpecific::ThreadSafeStream::Instance().Out(std::cerr, EndLine, text);
}

}  // namespace

KnownFoldersData& KnownFoldersData::Instance() {
  static KnownFoldersData data;
  return data;
}

std::wstring CalcApplicationRootDirectory() { return PathHelper::GetAppDirectory(); }
std::wstring CalcUserAppDataDir() { return PathHelper::GetUserDataDirectory(); }
std::wstring CalcLocalAppDataDir() { return PathHelper::GetAppDirectory(); }
std::wstring CalcAppTempDir() { return PathHelper::GetTemporaryDirectory(); }

std::wstring GetDefaultUserFilePath() {
  const std::wstring& documents = PathHelper::GetDocumentsDirectory();
  // Stays empty so that the caller raises an error; joining the name to an empty path would give a
  // relative folder.
  if (documents.empty()) return std::wstring();
  return conv::PathToWide(conv::WideToPath(documents) / "Orlo PDF Files");
}

std::wstring GetSpecialPath(int id) {
  // Only id 0 is known. The empty text for other ids becomes an exception in
  // CallPathAndCreateAllDirectoryesIfNeed.
  if (id == 0) return PathHelper::GetDocumentsDirectory();
  return std::wstring();
}

int CreateAllDirectories(const std::wstring& path) {
  if (path.empty()) return SOResult::kInvalidArgument;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // A missing entry may also set the error code, so not_found is let through here and leads on to
  // the creation.
  if (ec && status.type() != fs::file_type::not_found)
    throw fs::filesystem_error("cannot examine the folder", fs::path(path), ec);
  // Any kind of entry counts as existing: nothing is created over it.
  if (status.type() != fs::file_type::not_found) return SOResult::kOk;
  try {
    fs::create_directories(path);
  } catch (const fs::filesystem_error& e) {
    throw ServiceObjectException(2, conv::a2w(e.what()), "CreateAllDirectories", __FILE__, __LINE__);
  }
  return SOResult::kOk;
}

void CallPathAndCreateAllDirectoryesIfNeed(std::wstring& cached, const Calculation& calculation) {
  // Empty text is the only mark of a folder not yet computed, which is why an empty result must
  // never be stored as a success.
  if (!cached.empty()) return;
  std::wstring path = calculation();
  if (path.empty()) {
    std::wstring message = L"Failed to initialize known folder. ";
    message += conv::a2w(typeid(calculation).name());
    message += L" call failed.";
    throw ServiceObjectException(2, std::move(message), "CallPathAndCreateAllDirectoryesIfNeed", __FILE__, __LINE__);
  }
  // Stored before the folder is created, so a failed creation still leaves a path to return. Later
  // requests stop at the first test and do not try the creation again.
  cached = std::move(path);
  try {
    CreateAllDirectories(cached);
  } catch (const ServiceObjectException& e) {
    ReportToStandardError(conv::w2a(e.Innermost().GetMessage()));
  } catch (const std::exception& e) {
    ReportToStandardError(e.what());
  }
}

int GetPathHelper(std::wstring& cached, const Calculation& calculation, const wchar_t** out) {
  if (!out) return SOResult::kInvalidArgument;
  auto& data = KnownFoldersData::Instance();
  std::lock_guard lock(data.mutex);
  CallPathAndCreateAllDirectoryesIfNeed(cached, calculation);
  *out = cached.c_str();
  return SOResult::kOk;
}

int GetSpecialFolderHelper(int id, const wchar_t** out) {
  if (!out) return SOResult::kInvalidArgument;
  auto& data = KnownFoldersData::Instance();
  std::lock_guard lock(data.mutex);
  // Makes an empty entry for a new id. Entries of a std::map do not move when others are added, so
  // pointers handed out earlier stay valid. An unknown id keeps its empty entry and is calculated
  // again on each request.
  std::wstring& cached = data.special_folders[id];
  CallPathAndCreateAllDirectoryesIfNeed(cached, [id] { return GetSpecialPath(id); });
  *out = cached.c_str();
  return SOResult::kOk;
}

std::wstring GetBrandDependentRelativePath() {
  const wchar_t* product = nullptr;
  if (GetProductNameDll(&product) != SOResult::kOk || !product) return std::wstring();
  const std::wstring_view text(product);
  // The name is cut to 1024 characters before cleaning, so dropped dots count towards the limit.
  return conv::PathToWide(conv::WideToPath(GetValidFolderName(std::wstring(text.substr(0, 1024)))));
}

}  // namespace kf
