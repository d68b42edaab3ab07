// Saving a document: the commit of every changed structure into the file's
// objects, then the file written into a temporary file, and only then the
// destination replaced. The destination is never written in place: the new
// bytes go to a new file beside it, which is flushed and renamed over it, so
// that a failure at any point leaves the old file as it was.
#include "document/DocumentSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "document/Document.h"
#include "file-save/PDFFileWriter.h"
#include "file-save/SaveContext.h"
#include "resources/Repository.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

constexpr int kCancelledCode = 1;
constexpr int kNoPageTreeCode = 37;
// Symbolic links followed before a destination counts as unreachable.
constexpr int kMaxLinks = 40;

namespace fs = std::filesystem;

std::string Narrow(const std::wstring& path) { return WideCharToMultiByteWrapper(path); }
std::wstring Wide(const std::string& path) { return MultiByteToWideCharWrapper(path); }

// Where the bytes of a save go: the destination with its symbolic links
// followed, and the mode a replaced file keeps.
struct SaveTarget {
  std::string path;
  mode_t mode = 0;
};

mode_t DefaultMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// False when the destination can't take a save: a folder or other
// non-regular file, a missing or unwritable folder, a file that is not
// writable, a chain of links that does not end.
bool ResolveTarget(const std::wstring& destination, SaveTarget& target) {
  std::string path = Narrow(destination);
  if (path.empty()) return false;
  struct stat st {};
  int links = 0;
  while (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (++links > kMaxLinks) return false;
    std::error_code ec;
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) return false;
    path = to.is_absolute() ? to.string() : (fs::path(path).parent_path() / to).string();
  }
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return false;
  std::string folder = fs::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  struct stat fst {};
  if (::stat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode)) return false;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return false;
    if (::access(path.c_str(), W_OK) != 0) return false;
    target.mode = st.st_mode & 07777;
  } else {
    target.mode = DefaultMode();
  }
  target.path = path;
  return true;
}

bool SameFile(const std::string& a, const std::wstring& b) {
  std::error_code ec;
  const bool same = fs::equivalent(fs::path(a), fs::path(Narrow(b)), ec);
  return same && !ec;
}

void SyncFolder(const std::string& path) {
  std::string folder = fs::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Copies source into a new file beside the target, lets finish work on it
// (signatures), flushes it and renames it over the target. Anything but
// kSaveOK leaves the target as it was and nothing beside it.
int WriteBeside(const SaveTarget& target, CCore_File& source, const std::function<void(CCore_File&)>& finish) {
  const std::wstring folder = Wide(fs::path(target.path).parent_path().string());
  const std::wstring sibling = CCore_File::GetUniqueTempFilePath(L"tmp", folder.empty() ? L"." : folder);
  CCore_File out;
  if (!out.CreateExclusive(sibling)) return kSaveCantCreate;
  auto fail = [&](int code) {
    out.Close();
    CCore_File::Delete(sibling);
    return code;
  };
  if (!out.CopyFrom(source)) return fail(kSaveCopyFailed);
  if (finish) finish(out);
  if (!out.Sync()) return fail(kSaveCopyFailed);
  out.Close();
  const std::string narrow = Narrow(sibling);
  if (::chmod(narrow.c_str(), target.mode) != 0 || std::rename(narrow.c_str(), target.path.c_str()) != 0)
    return fail(kSaveCopyFailed);
  SyncFolder(target.path);
  return kSaveOK;
}

// Rebuilds the outline hierarchy when the save is over, whatever its
// outcome: the commit may have removed it.
struct OutlinesAfterSave {
  Document& document;
  ~OutlinesAfterSave() {
    try {
      document.LoadOutlineHierarchy();
    } catch (const std::exception&) {
      // The document then has no outline hierarchy, as after a failed load.
    }
  }
};

}  // namespace

_TempFile::_TempFile() : path_(CCore_File::GetUniqueTempFilePath(L"tmp", std::wstring())) {
  std::error_code ec;
  const fs::path folder = fs::path(Narrow(path_)).parent_path();
  if (!fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  if (!ec) handle_.CreateExclusive(path_);
}

_TempFile::~_TempFile() {
  try {
    handle_.Close();
    if (!path_.empty()) CCore_File::Delete(path_);
  } catch (...) {
    // A temporary file that can't be removed is no reason to fail.
  }
}

int Document::CommitObjectChanges(const FileInfoCtx& info, ISaveContext* context) {
  auto cancelled = [context] { return context && context->IsCancelled(); };
  if (cancelled()) return kSaveCancelled;
  // A document that did not load has no pages to save.
  if (!root_ || !tree_ || !info_) return kSaveNoPages;
  // The form's default resources are rebuilt from its fields when it saves;
  // the form kept as read has none.
  SOptSaveSettings settings{};
  const bool optimise = context && context->GetOptSaveSettings(&settings);
  const uint32_t flags = optimise ? settings.removalFlags : 0;
  if (flags & SOptSaveSettings::RemoveMetadata) root_->m_Metadata.reset();
  if (flags & SOptSaveSettings::RemoveStructureTree) root_->m_StructTreeRoot.reset();
  if ((flags & SOptSaveSettings::RemoveOutlines) && outlines_) RemoveOutlineHierarchy();

  const int count = GetPageCount();
  if (count == 0) return kSaveNoPages;
  if (repository_) repository_->SaveChangedPatterns(context);
  if (context) context->StartPageSaving(unsigned(count));
  for (int i = 0; i < count; ++i) {
    std::shared_ptr<Page> page = GetPage_DontLoad(i);
    if (page) {
      page->SaveAnnots(context);
      if (page->IsChanged() || optimise) {
        page->Load();
        page->Save(context);
      }
    }
    if (context) {
      context->PageSaved(unsigned(i));
      if (cancelled()) return kSaveCancelled;
    }
    // Pages loaded only for the save are dropped again as the walk goes on.
    page.reset();
    UnloadUniquePages();
  }
  if (context) context->EndPageSaving();
  if (cancelled()) return kSaveCancelled;

  if (root_->m_Names) {
    NameTree& files = root_->m_Names->GetEmbeddedFiles();
    if (flags & SOptSaveSettings::RemoveEmbeddedFiles) files.Clear();
    else if (files_) files_->Save(files, context);
  }
  SaveDocumentLevelScripts();
  if (cancelled()) return kSaveCancelled;

  if (form_)
    if (const std::shared_ptr<PDFObject> saved = form_->Save(context))
      root_->m_AcroForm = std::shared_ptr<PDFObject>(saved->Clone());

  // A file never gets an empty outline dictionary. An outline that failed
  // to load was replaced by an empty one: unless the user filled that, or an
  // optimised save removes outlines, the outline goes back as it was read,
  // so that a save never deletes bookmarks it could not show.
  if (outlines_ && !outlines_->GetFirstChild(nullptr)) {
    RemoveOutlineHierarchy();
    if (!(flags & SOptSaveSettings::RemoveOutlines) && !m_ClearedOutlines.empty())
      root_->m_Outlines = m_ClearedOutlines.front();
  }

  if (oc_)
    if (const std::shared_ptr<PDFObjectReference> saved = oc_->Save())
      root_->m_OCProperties = std::shared_ptr<PDFObject>(saved->Clone());

  if (context) context->StartDocumentStructureSaving();
  if (!tree_ || !tree_->GetRootNode()) throw Exception("CPDF_Document::Save", kNoPageTreeCode);
  tree_->Save();
  info_->Save(info);
  const std::shared_ptr<PDFObjectReference> catalog = root_->Save(tree_->GetRootNode()->GetReference());
  file_.SetTrailerRoot(*catalog);
  if (context) context->EndDocumentStructureSaving();
  if (cancelled()) return kSaveCancelled;
  root_->m_RootReference = std::make_unique<PDFObjectReference>(catalog->GetNumber(), catalog->GetGeneration());
  return kSaveOK;
}

void Document::SaveDocumentLevelScripts() {
  if (!root_ || !root_->m_Names) return;
  NameTree& scripts = root_->m_Names->GetJavaScript();
  scripts.Clear();
  for (const auto& [name, tree] : scripts_) {
    if (!tree) continue;
    if (PDFObjectReference* saved = tree->Save()) scripts.Add(name, std::shared_ptr<PDFObject>(saved));
  }
}

bool Document::SaveFileAttachments(ISaveContext* context) {
  if (!root_ || !root_->m_Names || !files_) return false;
  files_->Save(root_->m_Names->GetEmbeddedFiles(), context);
  return true;
}

bool Document::SaveSignatures(CCore_File& file, ISaveContext* context) {
  if (!form_) return false;
  if (form_->NeedSaveSignatures()) {
    if (context) context->StartSignatureSaving();
    form_->SaveSignatures(file);
    if (context) context->SignatureSaved();
  }
  return form_->ValidateSignatures(file);
}

int Document::Save(const std::wstring& path, bool incremental, ISaveContext* context, const FileInfoCtx& info) {
  SOptSaveSettings settings{};
  const bool optimise = context && context->GetOptSaveSettings(&settings);
  if (incremental && optimise) return kSaveWriteFailed;
  if (!root_) return kSaveNoPages;
  // Declared first, so that it runs last, after every lock is released.
  OutlinesAfterSave outlines{*this};
  SaveTarget target;
  if (!ResolveTarget(path, target)) return kSaveCantCreate;
  _TempFile temp;
  if (!temp.Valid()) return kSaveNoTempFile;

  const uint32_t nextBefore = file_.GetIndirects().GetNextID();
  SSavedFileState state;
  // Readers keep reading while the temporary file is written; no other
  // thread may replace the file meanwhile.
  PDFFile::ReadLocker reading;
  try {
    {
      // The commit replaces cached objects that a reader may hold.
      PDFFile::WriteLocker committing(file_);
      const int r = CommitObjectChanges(info, context);
      if (r != kSaveOK) return r;
    }
    file_.LockForRead();
    reading.Bind(file_);
    if (context) context->StartFileSaving();
    // A signed document is always updated: a full save would break its
    // signatures.
    const bool update = incremental || (form_ && form_->HasSignedSignatures());
    PDFFileWriter writer(file_);
    writer.SetExtraRoots(HeldTakenOutPages());
    state = update ? writer.SaveUpdate(temp.GetHandle(), context) : writer.Save(temp.GetHandle(), context);
    if (context) context->EndFileSaving();
  } catch (const Exception& e) {
    file_.KeepNextObjectNumber(nextBefore);
    return e.GetCode() == kCancelledCode ? kSaveCancelled : kSaveWriteFailed;
  }

  PDFFile::WriteLocker replacing(file_);
  CCore_File& current = file_.GetFileHandle();
  if (optimise && current.Size() < temp.GetHandle().Size()) {
    // The optimised result would be larger: the file stays as it is.
    file_.KeepNextObjectNumber(std::max(nextBefore, state.nextObjectNumber));
    if (SameFile(target.path, current.GetFilePath())) return kSaveOK;
    const int r = WriteBeside(target, current, nullptr);
    if (r != kSaveOK) return r;
    CCore_File moved;
    if (!moved.Open(Wide(target.path), true)) return kSaveReopenFailed;
    current.Swap(moved);
    moved.Close();
    return kSaveOK;
  }
  return ReplaceFile(target.path, temp.GetHandle(), state, nextBefore, context);
}

int Document::ReplaceFile(const std::string& path, CCore_File& written, SSavedFileState& state, uint32_t nextBefore,
                          ISaveContext* context) {
  SaveTarget target;
  if (!ResolveTarget(Wide(path), target)) {
    file_.KeepNextObjectNumber(std::max(nextBefore, state.nextObjectNumber));
    return kSaveCantCreate;
  }
  // Signatures are signed into the new bytes before they replace anything.
  const int r = WriteBeside(target, written, [&](CCore_File& file) { SaveSignatures(file, context); });
  CCore_File reopened;
  if (r != kSaveOK || !reopened.Open(Wide(target.path), true)) {
    // The document goes on reading the bytes its table describes: the old
    // ones, still open, even where the destination was replaced.
    file_.KeepNextObjectNumber(std::max(nextBefore, state.nextObjectNumber));
    return r != kSaveOK ? r : kSaveReopenFailed;
  }
  CCore_File& current = file_.GetFileHandle();
  current.Swap(reopened);
  reopened.Close();
  // From here the handle reads the new bytes: the file object takes their
  // table, and objects are read from them again.
  file_.AdoptSavedState(state);
  file_.ClearIndirects();
  if (const auto crypt = file_.GetCryptSystem()) crypt->UpdateCryptAlgorithms();
  if (context) context->EndFileSaving();
  return kSaveOK;
}

int Document::SaveCopy(const std::wstring& path, bool /*incremental: a copy is always written in full*/,
                       ISaveContext* context, const FileInfoCtx& info) {
  if (!root_) return kSaveNoPages;
  OutlinesAfterSave outlines{*this};
  SaveTarget target;
  if (!ResolveTarget(path, target)) return kSaveCantCreate;
  _TempFile temp;
  if (!temp.Valid()) return kSaveNoTempFile;
  const uint32_t nextBefore = file_.GetIndirects().GetNextID();
  PDFFile::ReadLocker reading;
  SSavedFileState state;
  try {
    {
      PDFFile::WriteLocker committing(file_);
      const int r = CommitObjectChanges(info, context);
      if (r != kSaveOK) return r;
    }
    file_.LockForRead();
    reading.Bind(file_);
    if (context) context->StartFileSaving();
    PDFFileWriter writer(file_);
    writer.SetExtraRoots(HeldTakenOutPages());
    state = writer.Save(temp.GetHandle(), context);
    if (context) context->EndFileSaving();
  } catch (const Exception&) {
    file_.KeepNextObjectNumber(nextBefore);
    return kSaveCancelled;
  }
  // The copy is not the document's file: its table, trailer and security
  // handler stay those of the file the handle reads.
  file_.KeepNextObjectNumber(std::max(nextBefore, state.nextObjectNumber));
  PDFFile::WriteLocker replacing(file_);
  const int r = WriteBeside(target, temp.GetHandle(), nullptr);
  if (r != kSaveOK) return r;
  if (context) context->EndFileSaving();
  return kSaveOK;
}

}  // namespace Core
