// The document's attachments and file specifications through the document
// table. Every call that changes the list of attachments, or the file one
// of them holds, marks the document modified.
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "hft/CallSupport.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "io/CoreFile.h"
#include "logger/Logger.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

using Spec = Core::PDFFileSpecification;

namespace {

constexpr LogSeverity kLogError = 1;
constexpr uint32_t kNoFileSystem = 0xFFFFFFFFu;
constexpr int kWordBits = 32;

template <class F>
int32_t Guarded(const char* what, F f) {
  try {
    return f();
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return PDResultFailed;
  }
}

uint32_t UrlAtom() {
  uint32_t atom = kNoFileSystem;
  if (SLGetAtomFromString("URL", &atom) != 0) return kNoFileSystem;
  return atom;
}

Spec::FileSystem FileSystemOf(uint32_t atom) {
  return atom != kNoFileSystem && atom == UrlAtom() ? Spec::URL : Spec::File;
}

SLDateTime ToSL(const Core::PDFDate& date) {
  SLDateTime out{};
  out.year = uint16_t(date.year);
  out.month = uint16_t(date.month);
  out.day = uint16_t(date.day);
  out.hour = uint16_t(date.hour);
  out.minute = uint16_t(date.minute);
  out.second = uint16_t(date.second);
  out.utcOffsetHours = int16_t(date.offset);
  return out;
}

// Runs f(document, manager) for a document and a name: 3 when either is
// null, 2 when the document has no embedded-file manager.
template <class F>
int32_t WithManager(const char* what, _PDDocRec* doc, const wchar_t* name, F f) {
  if (!doc || !name) return PDResultInvalidArgument;
  const auto manager = doc->GetEmbeddedFileManager();
  if (!manager) return PDResultMissingObject;
  return Guarded(what, [&] { return f(*manager); });
}

int32_t GetDate(const char* what, _PDDocRec* doc, const wchar_t* name, SLDateTime* date, bool creation) {
  return WithManager(what, doc, name, [&](Core::EmbeddedFileManager& m) -> int32_t {
    if (!date) return PDResultInvalidArgument;
    const auto spec = m.GetFile(name);
    if (!spec) return PDResultNotFound;
    *date = ToSL(creation ? spec->GetCreationDate(doc->GetPDFFile()) : spec->GetModificationDate(doc->GetPDFFile()));
    return PDResultOK;
  });
}

int32_t GetText(_PDFileSpecRec* rec, wchar_t* buffer, uint32_t capacity, uint32_t* needed, bool path) {
  if (!rec || !rec->spec) return PDResultInvalidArgument;
  if ((!buffer && capacity) || !needed) return PDResultInvalidArgument;
  return DazedIver::CopyOut(path ? rec->spec->GetPath() : rec->spec->GetDescription(), buffer, capacity, needed);
}

}  // namespace

// ------------------------------------------------------------ attachments

extern "C" int32_t PDDocNewAttachmentFromFile(_PDDocRec* doc, const wchar_t* name, const wchar_t* source) {
  return WithManager("PDDocNewAttachmentFromFile", doc, name, [&](Core::EmbeddedFileManager& m) -> int32_t {
    if (!source) return PDResultInvalidArgument;
    if (m.GetFile(name)) return PDResultAlreadyPresent;
    auto file = std::make_shared<Core::EmbeddedFile>();
    if (!file->Load(std::wstring(source))) return PDResultFailed;
    auto spec = std::make_shared<Spec>(Spec::File, std::wstring(source));
    spec->SetFile(std::move(file));
    m.AddFile(name, std::move(spec));
    doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t PDDocSaveAttachmentToFile(_PDDocRec* doc, const wchar_t* name, const wchar_t* target) {
  return WithManager("PDDocSaveAttachmentToFile", doc, name, [&](Core::EmbeddedFileManager& m) -> int32_t {
    if (!target) return PDResultInvalidArgument;
    const auto spec = m.GetFile(name);
    if (!spec) return PDResultNotFound;
    if (const auto file = spec->GetFile())
      return file->Save(std::wstring(target), doc->GetPDFFile()) ? PDResultOK : PDResultCopyFailed;
    Core::CCore_File source;
    if (!source.Open(spec->GetAbsolutePath(doc->GetPDFFile()), true)) return PDResultNotFound;
    return source.Copy(std::wstring(target)) ? PDResultOK : PDResultCopyFailed;
  });
}

// An attachment that had only an outside file has no creation date to keep;
// its new file is dated now.
extern "C" int32_t PDDocUpdateAttachmentFromFile(_PDDocRec* doc, const wchar_t* name, const wchar_t* source) {
  return WithManager("PDDocUpdateAttachmentFromFile", doc, name, [&](Core::EmbeddedFileManager& m) -> int32_t {
    if (!source) return PDResultInvalidArgument;
    const auto spec = m.GetFile(name);
    if (!spec) return PDResultNotFound;
    auto file = std::make_shared<Core::EmbeddedFile>();
    if (!file->Load(std::wstring(source))) return PDResultReadBackFailed;
    if (const auto old = spec->GetFile()) {
      file->SetCreationDate(old->GetCreationDate());
    } else {
      const std::time_t now = std::time(nullptr);
      std::tm utc{};
      gmtime_r(&now, &utc);
      Core::PDFDate date;
      Core::_PDFDateFromTM(date, utc);
      date.offset = 0;
      file->SetCreationDate(date);
    }
    spec->SetFile(std::move(file));
    doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t PDDocGetAttachment(_PDDocRec* doc, const wchar_t* name, _PDFileSpecRec** out) {
  return WithManager("PDDocGetAttachment", doc, name, [&](Core::EmbeddedFileManager& m) -> int32_t {
    if (!out) return PDResultInvalidArgument;
    auto spec = m.GetFile(name);
    *out = spec ? new _PDFileSpecRec(std::move(spec)) : nullptr;
    return PDResultOK;
  });
}

// Two 32-bit words, the low one first.
extern "C" int32_t PDDocGetAttachmentFileSize(_PDDocRec* doc, const wchar_t* name, uint32_t* size) {
  return WithManager("PDDocGetAttachmentFileSize", doc, name, [&](Core::EmbeddedFileManager& m) -> int32_t {
    if (!size) return PDResultInvalidArgument;
    const auto spec = m.GetFile(name);
    if (!spec) return PDResultNotFound;
    const auto bytes = uint64_t(spec->GetFileSize(doc->GetPDFFile()));
    size[0] = uint32_t(bytes);
    size[1] = uint32_t(bytes >> kWordBits);
    return PDResultOK;
  });
}

extern "C" int32_t PDDocGetAttachmentCreateDate(_PDDocRec* doc, const wchar_t* name, SLDateTime* date) {
  return GetDate("PDDocGetAttachmentCreateDate", doc, name, date, true);
}

extern "C" int32_t PDDocGetAttachmentModDate(_PDDocRec* doc, const wchar_t* name, SLDateTime* date) {
  return GetDate("PDDocGetAttachmentModDate", doc, name, date, false);
}

// Over a copy of the names taken first: a callback may add or remove
// attachments; one removed before its turn is skipped.
extern "C" int32_t PDDocEnumAttachments(_PDDocRec* doc, PDAttachmentEnumProc proc, void* data) {
  if (!doc || !proc) return PDResultInvalidArgument;
  const auto manager = doc->GetEmbeddedFileManager();
  if (!manager) return PDResultMissingObject;
  const std::vector<std::wstring> names = manager->EnumFiles();
  for (const auto& name : names) {
    auto spec = manager->GetFile(name);
    if (!spec) continue;
    const int32_t result = proc(name.c_str(), new _PDFileSpecRec(std::move(spec)), data);
    if (result != PDResultOK) return result;
  }
  return PDResultOK;
}

extern "C" int32_t PDDocAddAttachment(_PDDocRec* doc, const wchar_t* name, _PDFileSpecRec* spec) {
  return WithManager("PDDocAddAttachment", doc, name, [&](Core::EmbeddedFileManager& m) -> int32_t {
    if (!spec || !spec->spec) return PDResultInvalidArgument;
    m.AddFile(name, spec->spec);
    doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t PDDocRemoveAttachment(_PDDocRec* doc, const wchar_t* name) {
  return WithManager("PDDocRemoveAttachment", doc, name, [&](Core::EmbeddedFileManager& m) {
    if (m.RemoveFile(std::wstring(name))) doc->modified = true;
    return int32_t(PDResultOK);
  });
}

// ------------------------------------------------------------ file specifications

extern "C" int32_t PDFileSpecCreate(uint32_t fileSystem, const wchar_t* path, _PDFileSpecRec** out) {
  if (!path || !out) return PDResultInvalidArgument;
  *out = new _PDFileSpecRec(std::make_shared<Spec>(FileSystemOf(fileSystem), std::wstring(path)));
  return PDResultOK;
}

extern "C" int32_t PDFileSpecSetFileSystem(_PDFileSpecRec* rec, uint32_t fileSystem) {
  if (!rec || !rec->spec) return PDResultInvalidArgument;
  rec->spec->SetFileSystem(FileSystemOf(fileSystem));
  return PDResultOK;
}

extern "C" int32_t PDFileSpecGetFileSystem(_PDFileSpecRec* rec, uint32_t* fileSystem) {
  if (!rec || !rec->spec || !fileSystem) return PDResultInvalidArgument;
  *fileSystem = rec->spec->GetFileSystem() == Spec::URL ? UrlAtom() : kNoFileSystem;
  return PDResultOK;
}

extern "C" int32_t PDFileSpecSetPath(_PDFileSpecRec* rec, const wchar_t* path, uint32_t length) {
  if (!rec || !rec->spec || (!path && length)) return PDResultInvalidArgument;
  rec->spec->SetPath(DazedIver::WideArgument(path, length));
  return PDResultOK;
}

extern "C" int32_t PDFileSpecGetPath(_PDFileSpecRec* rec, wchar_t* buffer, uint32_t capacity, uint32_t* needed) {
  return GetText(rec, buffer, capacity, needed, true);
}

extern "C" int32_t PDFileSpecSetDesc(_PDFileSpecRec* rec, const wchar_t* desc, uint32_t length) {
  if (!rec || !rec->spec || (!desc && length)) return PDResultInvalidArgument;
  rec->spec->SetDescription(DazedIver::WideArgument(desc, length));
  return PDResultOK;
}

extern "C" int32_t PDFileSpecGetDesc(_PDFileSpecRec* rec, wchar_t* buffer, uint32_t capacity, uint32_t* needed) {
  return GetText(rec, buffer, capacity, needed, false);
}
