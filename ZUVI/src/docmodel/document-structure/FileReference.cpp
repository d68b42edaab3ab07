/*
 * Handles file specifications and the files embedded in a PDF, from loading through export to
 * saving. The manager maps names to specifications, loads them from a name tree and rebuilds that
 * tree at save. A specification holds the path, the description and up to one embedded file per EF
 * key. An embedded file starts either as a path on disk or as a reference to a stream in the PDF,
 * and its first save turns the former into the latter. Size, dates and exports come from the
 * embedded file when there is one, otherwise from the file the path names.
 */
#include "document-structure/FileReference.h"

#include <cstdlib>
#include <ctime>

#include "document-structure/NameTree.h"
#include "file-save/PDFFileWriter.h"
#include "file/SaveContext.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "io/CoreFile.h"
#include "util/TextConversion.h"

namespace Core {

namespace {
const wchar_t kSeparator = L'/';
const size_t kKeyLength = 15;

// A title that names a file inside a folder, not the folder or its parent.
bool UsableTitle(const std::wstring& title) { return !title.empty() && title != L"." && title != L".."; }

// "/a/b.pdf" gives "/a"; a path without a slash, or with its only slash in front, gives an empty
// string.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.rfind(kSeparator);
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}
}  // namespace

// struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes year
// 2024, month 1.
void _PDFDateFromTM(PDFDate& date, const tm& time) {
  date.year = time.tm_year + 1900;
  date.month = time.tm_mon + 1;
  date.day = time.tm_mday;
  date.hour = time.tm_hour;
  date.minute = time.tm_min;
  date.second = time.tm_sec;
}

// Embedded files.

bool EmbeddedFile::Load(const std::wstring& path) {
  // Just the path, size and dates are taken here; the stream object for the content is made in
  // Save. The path is kept even when the file cannot be opened and false is returned.
  path_ = path;
  CCore_File f;
  if (!f.Open(path, true)) return false;
  params_.size = f.Size();
  _PDFDateFromTM(params_.creation, f.GetCreationDate());
  _PDFDateFromTM(params_.modification, f.GetModificationDate());
  f.Close();
  return true;
}

void EmbeddedFile::Load(const PDFObject* object, PDFFile& file) {
  // PDF streams are always indirect objects, so anything but a reference is ignored. Keeping the
  // reference lets Save reuse the stream already in the file.
  if (!object || object->GetType() != PDF_Obj_Reference) return;
  reference_ = std::make_shared<PDFObjectReference>(*static_cast<const PDFObjectReference*>(object));
  if (const auto* stream = object->GetDirect<PDFObjectStream>(file))
    if (const PDFObject* params = stream->GetDict()->Find("Params")) LoadParams(params, file);
}

void EmbeddedFile::LoadParams(const PDFObject* object, PDFFile& file) {
  const auto* dict = object ? object->GetDirect<PDFObjectDict>(file) : nullptr;
  if (!dict) return;
  // Each entry is optional: a missing one, or one of another type, leaves the current value in
  // params_.
  if (const auto* size = dict->FindDirectP<PDFObjectNumber>(file, "Size")) params_.size = size->GetInt();
  if (const auto* d = dict->FindDirectP<PDFObjectLiteral>(file, "CreationDate")) params_.creation.Set(d->GetAsciiString());
  if (const auto* d = dict->FindDirectP<PDFObjectLiteral>(file, "ModDate")) params_.modification.Set(d->GetAsciiString());
}

std::shared_ptr<PDFObjectReference> EmbeddedFile::Save(PDFFile& file) {
  // The stream is added once; later saves hand out another copy of the same reference, so repeated
  // saves do not duplicate the content.
  if (reference_) return std::make_shared<PDFObjectReference>(*reference_);
  auto* params = new PDFObjectDict();
  params->Put_Opt("Size", new PDFObjectInt(params_.size));
  params->Put_Opt("CreationDate", new PDFObjectLiteral(params_.creation.ToPDString()));
  params->Put_Opt("ModDate", new PDFObjectLiteral(params_.modification.ToPDString()));
  auto* stream = new PDFObjectStream(path_);
  stream->GetDict()->Put_Opt("Params", params);
  reference_ = file.AddIndirectObject(stream);
  // From here on the stream is the source: the exporting Save tests path_ first and would
  // otherwise go on copying from the disk file.
  path_.clear();
  return std::make_shared<PDFObjectReference>(*reference_);
}

bool EmbeddedFile::Save(const std::wstring& path, PDFFile& file) const {
  // A file not yet stored in the PDF is copied straight from disk; after that its content comes
  // from the stream behind reference_. With neither a path nor a reference the export fails.
  if (!path_.empty()) {
    CCore_File source;
    if (!source.Open(path_, true)) return false;
    return source.Copy(path);
  }
  if (!reference_) return false;
  auto* stream = file.GetObjByRef(*reference_)->GetDirect<PDFObjectStream>(file);
  if (!stream) return false;
  return stream->SaveToFile(file, path);
}

// File specifications.

const char* const PDFFileSpecification::kEmbeddedKeys[EF_Count] = {"F", "UF", "DOS", "Mac", "Unix"};

// fs_ must be set before SetPath runs, because SetPath leaves a URL unconverted.
PDFFileSpecification::PDFFileSpecification(FileSystem fs, const std::wstring& path) : fs_(fs) { SetPath(path); }

void PDFFileSpecification::SetPath(const std::wstring& path) {
  uf_ = fs_ == URL ? path : SystemPathToPDFPath(path);
  // F is derived from the wide text, so the two path entries written by Save name the same file.
  f_ = WideCharToMultiByteWrapper(uf_);
}

void PDFFileSpecification::Load(const PDFObject* object, PDFFile& file) {
  if (!object) return;
  const PDFObject* o = object->GetDirectObj(file);
  // A specification may be a bare string instead of a dictionary. It fills F alone, and an '@' in
  // it selects URL: "a@b" is a URL, "a.pdf" a file.
  if (o->GetType() == PDF_Obj_Literal) {
    f_ = static_cast<const PDFObjectString*>(o)->GetAsciiString();
    fs_ = f_.find('@') != std::string::npos ? URL : File;
    return;
  }
  if (o->GetType() != PDF_Obj_Dict) return;
  const auto* dict = static_cast<const PDFObjectDict*>(o);
  fs_ = File;
  for (const auto& [key, value] : dict->Entries()) {
    if (key == "FS") {
      const auto* name = value->GetDirect<PDFObjectName>(file);
      if (name && name->GetName() == "URL") fs_ = URL;
      else if (name) others_[key].reset(value->Clone());
    } else if (key == "F") {
      if (const auto* s = value->GetDirect<PDFObjectString>(file)) f_ = s->GetAsciiString();
    } else if (key == "UF") {
      if (const auto* s = value->GetDirect<PDFObjectString>(file)) uf_ = s->GetTextString();
    } else if (key == "EF") {
      LoadFiles(value, file);
    } else if (key == "Desc") {
      if (const auto* s = value->GetDirect<PDFObjectString>(file)) desc_ = s->GetTextString();
    } else {
      // CI is noted in the flag and also kept below with the entries that have no field here, so
      // Save writes it back.
      if (key == "CI") collectionItem_ = true;
      if (value->GetType() != PDF_Obj_Null) others_[key].reset(value->Clone());
    }
  }
}

void PDFFileSpecification::LoadFiles(const PDFObject* ef, PDFFile& file) {
  const auto* dict = ef ? ef->GetDirect<PDFObjectDict>(file) : nullptr;
  if (!dict) return;
  // The index i links a slot in files_ to its key in kEmbeddedKeys; SaveFiles relies on the same
  // pairing to write each file under the key it came from.
  for (int i = 0; i < EF_Count; ++i) {
    const PDFObject* value = dict->Find(kEmbeddedKeys[i]);
    if (!value) continue;
    auto e = std::make_shared<EmbeddedFile>();
    e->Load(value, file);
    files_[i] = e;
  }
}

PDFObjectDict* PDFFileSpecification::SaveFiles(PDFFile& file) {
  PDFObjectDict* ef = nullptr;
  for (int i = 0; i < EF_Count; ++i) {
    if (!files_[i]) continue;
    auto reference = files_[i]->Save(file);
    if (!reference) continue;
    // Created on the first stored file, so a specification without embedded files returns null and
    // Save writes no EF.
    if (!ef) ef = new PDFObjectDict();
    ef->Put(kEmbeddedKeys[i], *reference);
  }
  return ef;
}

PDFObjectReference* PDFFileSpecification::Save(PDFFile& file) {
  auto* d = new PDFObjectDict();
  // Kept entries go in first and the modelled ones after them. Each call adds a new specification
  // object, whereas the embedded streams are reused through their references.
  for (const auto& [key, value] : others_) d->Put(key, *value);
  if (fs_ == URL) d->Put_Opt("FS", new PDFObjectName("URL"));
  if (!f_.empty()) d->Put_Opt("F", new PDFObjectLiteral(f_));
  if (!uf_.empty()) d->Put_Opt("UF", new PDFObjectLiteral(uf_));
  if (PDFObjectDict* ef = SaveFiles(file)) {
    d->Put_Opt("EF", ef);
    // ISO 32000-1, 7.11.3: Type is required with EF.
    delete d->Remove("Type");
    // The kept entries may already have brought a Type, which is why the old one is removed and
    // freed before this one goes in.
    d->Put_Opt("Type", new PDFObjectName("Filespec"));
  }
  if (!desc_.empty()) d->Put_Opt("Desc", new PDFObjectLiteral(desc_));
  return new PDFObjectReference(*file.AddIndirectObject(d));
}

std::wstring PDFFileSpecification::PathText() const {
  // The Unicode path wins; F is converted only when there is no UF, as after loading a bare
  // string.
  return uf_.empty() ? MultiByteToWideCharWrapper(f_) : uf_;
}

std::wstring PDFFileSpecification::GetPath() const {
  return fs_ == URL ? PathText() : PDFPathToSystemPath(PathText());
}

bool PDFFileSpecification::IsNetworkPath(const std::wstring& text) const {
  if (fs_ == URL) return false;
  // Two leading slashes or two leading backslashes mark a network path, as in "//server/a.pdf"; a
  // mixed pair does not count.
  return text.size() >= 2 && ((text[0] == L'/' && text[1] == L'/') || (text[0] == L'\\' && text[1] == L'\\'));
}

bool PDFFileSpecification::IsPDFPathAbsolute() const {
  if (fs_ == URL) return true;
  const std::wstring p = PathText();
  return !p.empty() && p[0] == L'/';
}

std::wstring PDFFileSpecification::GetAbsolutePath(PDFFile& file) const {
  // URLs, rooted paths and network paths do not depend on where the PDF lies.
  if (IsPDFPathAbsolute() || IsNetworkPath()) return GetPath();
  const std::wstring folder = FolderOf(file.GetFileHandle().GetFilePath());
  // A relative path is resolved against the folder of the PDF: "b.pdf" in "/x/a.pdf" gives
  // "/x/b.pdf". If that folder is empty, the path is returned as it is.
  return folder.empty() ? GetPath() : folder + kSeparator + GetPath();
}

std::wstring PDFFileSpecification::GetTitle() const {
  const std::wstring p = PathText();
  const size_t slash = p.rfind(L'/');
  // The part after the last slash: "dir/a.pdf" gives "a.pdf", and "dir/" gives an empty title,
  // which UsableTitle rejects.
  return slash == std::wstring::npos ? p : p.substr(slash + 1);
}

// On POSIX systems a PDF path already is a system path.
std::wstring PDFFileSpecification::PDFPathToSystemPath(const std::wstring& path) { return path; }
std::wstring PDFFileSpecification::SystemPathToPDFPath(const std::wstring& path) { return path; }

std::shared_ptr<EmbeddedFile> PDFFileSpecification::GetFile() const {
  // The first filled slot in this order wins. Files under Mac or Unix are still loaded and saved,
  // but a specification with only those is treated as not embedded.
  for (int i : {EF_F, EF_UF, EF_DOS})
    if (files_[i]) return files_[i];
  return nullptr;
}

int64_t PDFFileSpecification::GetFileSize(PDFFile& file) const {
  // An embedded file answers from its stored parameters without its stream being read; otherwise
  // the file on disk is measured, and 0 means it could not be opened.
  if (auto e = GetFile()) return e->GetFileSize();
  CCore_File f;
  if (!f.Open(GetAbsolutePath(file), true)) return 0;
  return f.Size();
}

PDFDate PDFFileSpecification::GetCreationDate(PDFFile& file) const {
  if (auto e = GetFile()) return e->GetCreationDate();
  PDFDate d;
  CCore_File f;
  // If the file cannot be opened, the default-constructed date is returned, so the caller cannot
  // tell failure from the result.
  if (f.Open(GetAbsolutePath(file), true)) _PDFDateFromTM(d, f.GetCreationDate());
  return d;
}

PDFDate PDFFileSpecification::GetModificationDate(PDFFile& file) const {
  if (auto e = GetFile()) return e->GetModificationDate();
  PDFDate d;
  CCore_File f;
  if (f.Open(GetAbsolutePath(file), true)) _PDFDateFromTM(d, f.GetModificationDate());
  return d;
}

// The attachments.

void EmbeddedFileManager::Load(const NameTree& tree) {
  // Entries from an earlier load or added since are discarded; the tree alone decides the new
  // content.
  files_.clear();
  for (const auto& [name, value] : tree.GetMap()) {
    auto spec = std::make_shared<PDFFileSpecification>();
    spec->Load(value.get(), file_);
    files_[name] = spec;
  }
}

void EmbeddedFileManager::Save(NameTree& tree, ISaveContext* context) {
  if (context) context->StartAttachmentSaving(unsigned(files_.size()));
  // The tree is rebuilt from files_, which is how names removed from the manager disappear from
  // the PDF.
  tree.Clear();
  unsigned i = 0;
  for (const auto& [name, spec] : files_) {
    if (context && context->IsCancelled()) ThrowSaveCancelled();
    if (PDFObjectReference* r = spec->Save(file_)) tree.Add(name, std::shared_ptr<PDFObject>(r));
    // The index counts from 0: three attachments are announced as 3 and then reported as 0, 1 and
    // 2.
    if (context) context->AttachmentSaved(i);
    ++i;
  }
  if (context) context->EndAttachmentSaving();
}

std::vector<std::wstring> EmbeddedFileManager::EnumFiles() const {
  // The names are copied under the lock, so the caller can walk the list while others add or
  // remove files.
  std::lock_guard lock(mutex_);
  std::vector<std::wstring> names;
  for (const auto& [name, spec] : files_) names.push_back(name);
  return names;
}

std::shared_ptr<PDFFileSpecification> EmbeddedFileManager::GetFile(const std::wstring& name) const {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(name);
  // The shared pointer keeps the specification alive for the caller even if its name is removed
  // right after the lock is released.
  return it == files_.end() ? nullptr : it->second;
}

std::wstring EmbeddedFileManager::GetEmbeddedFileName(const std::wstring& name) const {
  auto spec = GetFile(name);
  return spec ? spec->GetTitle() : std::wstring();
}

// The new specification is not registered; it becomes an attachment only once AddFile puts it
// under a name.
std::shared_ptr<PDFFileSpecification> EmbeddedFileManager::NewFile(const std::wstring& path) const {
  auto e = std::make_shared<EmbeddedFile>();
  e->Load(path);
  auto spec = std::make_shared<PDFFileSpecification>(PDFFileSpecification::File, path);
  spec->SetFile(e);
  return spec;
}

void EmbeddedFileManager::AddFile(const std::wstring& name, std::shared_ptr<PDFFileSpecification> spec) {
  std::lock_guard lock(mutex_);
  // An existing entry with the same name is replaced.
  files_[name] = std::move(spec);
}

void EmbeddedFileManager::SetDescription(const std::wstring& name, const std::wstring& text) {
  // GetFile takes mutex_ itself, so the lock must not already be held here; an unknown name is
  // ignored.
  if (auto spec = GetFile(name)) spec->SetDescription(text);
}

std::shared_ptr<PDFFileSpecification> EmbeddedFileManager::RemoveFile(const std::wstring& name) {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(name);
  if (it == files_.end()) return nullptr;
  // Copied out before the erase, so the caller receives the removed specification and can add it
  // again.
  auto spec = it->second;
  files_.erase(it);
  return spec;
}

void EmbeddedFileManager::RemoveFile(const std::shared_ptr<PDFFileSpecification>& spec) {
  std::lock_guard lock(mutex_);
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    // Compares identity, not content, and removes the first match only; a specification registered
    // under two names keeps the other one.
    if (it->second == spec) {
      files_.erase(it);
      return;
    }
  }
}

std::wstring EmbeddedFileManager::CreateKey() const {
  // Seeded with the time in whole seconds, so two calls within one second start from the same
  // sequence. The key is not reserved: add the file under it before asking for another.
  std::srand(unsigned(std::time(nullptr)));
  for (;;) {
    std::wstring key;
    // The remainder is 0 to 8, which gives letters from 'b' to 'j'. A key already in use is
    // discarded and a new one drawn.
    for (size_t i = 0; i < kKeyLength; ++i) key.push_back(wchar_t(L'b' + std::rand() % 9));
    if (!GetFile(key)) return key;
  }
}

std::wstring EmbeddedFileManager::GetFileName(const std::wstring& name) const {
  auto spec = GetFile(name);
  return spec ? GetFileName(spec) : std::wstring();
}

std::wstring EmbeddedFileManager::GetFileName(const std::shared_ptr<PDFFileSpecification>& spec) const {
  if (!spec) return std::wstring();
  auto embedded = spec->GetFile();
  // A file that is not embedded is used where it lies, so the returned path may be the user's own
  // file and not a temporary copy.
  if (!embedded) return spec->GetAbsolutePath(file_);
  const std::wstring title = spec->GetTitle();
  if (!UsableTitle(title)) return std::wstring();
  const std::wstring path = GetLibraryTempFolder() + kSeparator + title;
  // The path depends on the title alone, so a second attachment with the same title replaces the
  // copy exported for the first.
  CCore_File::Delete(path);
  return embedded->Save(path, file_) ? path : std::wstring();
}

bool EmbeddedFileManager::SaveFile(const std::wstring& name, const std::wstring& directory) const {
  auto spec = GetFile(name);
  if (!spec) return false;
  const std::wstring title = spec->GetTitle();
  // The title becomes the last part of the destination; an empty one, "." or ".." would name a
  // folder instead of a file.
  if (!UsableTitle(title)) return false;
  const std::wstring destination = directory + kSeparator + title;
  if (auto embedded = spec->GetFile()) {
    CCore_File::Delete(destination);
    return embedded->Save(destination, file_);
  }
  CCore_File source;
  if (!source.Open(spec->GetAbsolutePath(file_), true)) return false;
  // Deleted only after the source has been opened, so a missing source leaves an existing
  // destination untouched.
  CCore_File::Delete(destination);
  return source.Copy(destination);
}

std::wstring EmbeddedFileManager::SaveFile(const std::wstring& name) const {
  auto spec = GetFile(name);
  if (!spec) return std::wstring();
  // A unique temporary name replaces the title here, so exports with equal titles do not collide
  // and the title needs no check. An empty result means that nothing was written.
  const std::wstring path = CCore_File::GetUniqueTempFilePath(L"pdf", std::wstring());
  auto embedded = spec->GetFile();
  bool written = false;
  if (embedded) {
    written = embedded->Save(path, file_);
  } else {
    CCore_File source;
    written = source.Open(spec->GetAbsolutePath(file_), true) && source.Copy(path);
  }
  return written ? path : std::wstring();
}

}  // namespace Core
