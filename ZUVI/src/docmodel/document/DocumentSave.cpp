// Saving a document: the commit of every changed structure into the file's
// objects, then the file written. The destination is never written in place:
// the new bytes go straight into a new file beside it, which is flushed,
// read back and renamed over it, so that a failure at any point leaves the
// old file as it was.
#include "document/DocumentSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "document/Document.h"
#include "file-save/FileReplacement.h"
#include "file-save/PDFFileWriter.h"
#include "file/SaveContext.h"
#include "logger/Logger.h"
#include "resources/Repository.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

constexpr int kCancelledCode = 1;
constexpr int kNoPageTreeCode = 37;
// Severities of the logging client.
constexpr LogSeverity kSaveError = 1;
constexpr LogSeverity kSaveWarning = 2;

namespace fs = std::filesystem;

std::string Narrow(const std::wstring& path) { return WideCharToMultiByteWrapper(path); }
std::wstring Wide(const std::string& path) { return MultiByteToWideCharWrapper(path); }

bool SameFile(const std::string& a, const std::wstring& b) {
  std::error_code ec;
  const bool same = fs::equivalent(fs::path(a), fs::path(Narrow(b)), ec);
  return same && !ec;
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
  // The library's folder is made at its first temporary file: a process that
  // never saves makes none.
  const fs::path folder = fs::path(Narrow(path_)).parent_path();
  if (MakeTempFolder(MultiByteToWideCharWrapper(folder.string()))) handle_.CreateExclusive(path_);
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
  if (repository_) {
    repository_->SaveChangedPatterns(context);
    repository_->SaveEditedForms(context);
  }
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
    if (PDFObjectReference* saved = form_->Save(context)) root_->m_AcroForm = std::shared_ptr<PDFObject>(saved);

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

namespace {
// SaveTo's attempt whose signature did not fit its placeholder.
constexpr int kSignatureRetry = -2;
}  // namespace

bool Document::SaveSignatures(CCore_File& file, ISaveContext* context, bool copy) {
  if (!form_) return true;
  bool signedAll = true;
  if (form_->NeedSaveSignatures()) {
    if (context) context->StartSignatureSaving();
    signedAll = form_->SaveSignatures(file, copy);
    if (context) context->SignatureSaved();
  }
  // What the fields know of their signatures is about the document's own
  // file, which a copy leaves as it was.
  if (!copy) form_->ValidateSignatures(file);
  return signedAll;
}

int Document::Save(const std::wstring& path, bool incremental, ISaveContext* context, const FileInfoCtx& info) {
  return SaveTo(path, incremental, false, context, info);
}

int Document::SaveCopy(const std::wstring& path, bool /*incremental: a copy is written in full unless signed*/,
                       ISaveContext* context, const FileInfoCtx& info) {
  return SaveTo(path, false, true, context, info);
}

int Document::SaveTo(const std::wstring& path, bool incremental, bool copy, ISaveContext* context,
                     const FileInfoCtx& info) {
  // One attempt; kSignatureRetry when a signature outgrew its placeholder: it
  // is made once more, in a file written again with the room it needs.
  auto attempt = [&](bool lastAttempt) -> int {
    SOptSaveSettings settings{};
    const bool optimise = !copy && context && context->GetOptSaveSettings(&settings);
    if (incremental && optimise) return kSaveWriteFailed;
    if (!root_) return kSaveNoPages;
    // Declared first, so that it runs last, after every lock is released.
    OutlinesAfterSave outlines{*this};
    FileReplacement out;
    if (!out.Begin(path)) return kSaveCantCreate;
    // A copy over the document's own file would leave the document reading
    // bytes that are no longer on disk.
    CCore_File& current = file_.GetFileHandle();
    if (copy && out.TargetExists() && SameFile(out.Target(), current.GetFilePath())) return kSaveCantCreate;

    const uint32_t nextBefore = file_.GetIndirects().GetNextID();
    SSavedFileState state;
    auto failed = [&](int code) {
      file_.KeepNextObjectNumber(std::max(nextBefore, state.nextObjectNumber));
      return code;
    };
    int pages = 0;
    // Readers keep reading while the new file is written; no other thread
    // may replace the file meanwhile.
    PDFFile::ReadLocker reading;
    try {
      {
        // The commit replaces cached objects that a reader may hold.
        PDFFile::WriteLocker committing(file_);
        const int r = CommitObjectChanges(info, context);
        if (r != kSaveOK) return r;
        pages = GetPageCount();
      }
      file_.LockForRead();
      reading.Bind(file_);
      if (context) context->StartFileSaving();
      // A signed document is always updated, and so is a copy of one: a
      // full save would move the signed bytes and break every signature. A
      // copy of an unsigned document is written in full whatever is asked.
      const bool signedDocument = form_ && form_->HasSignedSignatures();
      const bool update = signedDocument || (!copy && incremental);
      PDFFileWriter writer(file_);
      writer.SetExtraRoots(HeldTakenOutPages());
      state = update ? writer.SaveUpdate(out.File(), context) : writer.Save(out.File(), context);
      for (const auto& u : writer.UnreadableObjects())
        ORLO_LOG(kSaveWarning) << L"Object " << u.number << L" " << u.generation << L" can't be read ("
                               << Utf8ToWideChar(u.reason) << L"); it is saved as null";
    } catch (const Exception& e) {
      // Cancelled means the user cancelled; anything else is a failure.
      if (e.GetCode() == kCancelledCode) return failed(kSaveCancelled);
      ORLO_LOG(kSaveError) << L"Saving to " << path << L" failed: " << Utf8ToWideChar(e.GetMessage()) << L" (code "
                           << e.GetCode() << L")";
      return failed(kSaveWriteFailed);
    }

    PDFFile::WriteLocker replacing(file_);
    if (optimise && current.Size() < out.File().Size()) {
      // The optimised result would be larger: the file stays as it is.
      out.Abandon();
      failed(kSaveOK);
      if (SameFile(out.Target(), current.GetFilePath())) return kSaveOK;
      FileReplacement moved;
      if (!moved.Begin(Wide(out.Target()))) return kSaveCantCreate;
      if (!moved.File().CopyFrom(current) || !moved.Finish() || !moved.Commit()) return kSaveCopyFailed;
      CCore_File reopened;
      if (!reopened.Open(Wide(moved.Target()), true)) return kSaveReopenFailed;
      current.Swap(reopened);
      reopened.Close();
      return kSaveOK;
    }
    // Signatures are signed into the new bytes before they replace anything;
    // a copy carries them too: a placeholder left empty is a broken
    // signature to every reader.
    if (!SaveSignatures(out.File(), context, copy)) {
      // Zeroed placeholders are no signature: the destination stays as it was.
      const bool retry = !lastAttempt && form_ && form_->SignatureOverflowed();
      if (!retry) ORLO_LOG(kSaveError) << L"Saving to " << path << L" failed: a signature could not be made";
      out.Abandon();
      return failed(retry ? kSignatureRetry : kSaveWriteFailed);
    }
    if (!out.Finish()) return failed(kSaveCopyFailed);
    // The new bytes must hold what the document holds before they replace
    // anything: its catalog and every page.
    bool secured = false;
    const std::string lost = CheckSavedFile(Wide(out.Sibling()), pages, std::wstring(), secured);
    if (!lost.empty()) {
      ORLO_LOG(kSaveError) << L"Saving to " << path << L" refused: " << Utf8ToWideChar(lost);
      return failed(kSaveWriteFailed);
    }
    if (!out.Commit()) return failed(kSaveCopyFailed);
    if (copy) {
      // The copy is not the document's file: its table, trailer and security
      // handler stay those of the file the handle reads.
      failed(kSaveOK);
      if (context) context->EndFileSaving();
      return kSaveOK;
    }
    CCore_File reopened;
    if (!reopened.Open(Wide(out.Target()), true)) {
      // The document goes on reading the bytes its table describes: the old
      // ones, still open, even though the destination was replaced.
      return failed(kSaveReopenFailed);
    }
    current.Swap(reopened);
    reopened.Close();
    // From here the handle reads the new bytes: the file object takes their
    // table, and objects are read from them again.
    file_.AdoptSavedState(state);
    file_.ClearIndirects();
    if (const auto crypt = file_.GetCryptSystem()) crypt->UpdateCryptAlgorithms();
    if (context) context->EndFileSaving();
    return kSaveOK;
  };
  const int first = attempt(false);
  if (first != kSignatureRetry) return first;
  return attempt(true);
}

}  // namespace Core
