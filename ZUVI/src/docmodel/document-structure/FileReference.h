// File specifications (ISO 32000-1, 7.11), embedded file streams and the
// document's attachments (the EmbeddedFiles name tree).
//
// System paths are POSIX paths: a PDF path and a system path are written the
// same way, '/' being the only separator of both.
#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "objects/PDFObject.h"
#include "util/PDFDate.h"

class ISaveContext;

namespace Core {

class Document;
class NameTree;
class PDFFile;

// Fills the date from a calendar time of the C library; the offset stays.
void _PDFDateFromTM(PDFDate& date, const tm& time);

class EmbeddedFile {
 public:
  struct Params {
    int64_t size = 0;
    PDFDate creation;
    PDFDate modification;
  };

  EmbeddedFile() = default;
  // Records a disk file to embed at the next save; false when it can't be
  // opened.
  bool Load(const std::wstring& path);
  // An embedded file stream of the PDF, given by reference.
  void Load(const PDFObject* object, PDFFile& file);
  void LoadParams(const PDFObject* object, PDFFile& file);
  // Embeds the data once; later saves return the same reference.
  std::shared_ptr<PDFObjectReference> Save(PDFFile& file);
  // Writes the data to a disk file.
  bool Save(const std::wstring& path, PDFFile& file) const;

  const std::wstring& GetPath() const { return path_; }
  std::shared_ptr<PDFObjectReference> GetReference() const { return reference_; }
  int64_t GetFileSize() const { return params_.size; }
  const PDFDate& GetCreationDate() const { return params_.creation; }
  void SetCreationDate(const PDFDate& d) { params_.creation = d; }
  const PDFDate& GetModificationDate() const { return params_.modification; }
  void SetModificationDate(const PDFDate& d) { params_.modification = d; }

 private:
  Params params_;
  std::wstring path_;
  std::shared_ptr<PDFObjectReference> reference_;
};

class PDFFileSpecification {
 public:
  enum FileSystem : int { File = 0, URL = 1 };
  // The keys of the EF dictionary, in the order they are written.
  enum EmbeddedKey : int { EF_F = 0, EF_UF, EF_DOS, EF_Mac, EF_Unix, EF_Count };
  static const char* const kEmbeddedKeys[EF_Count];

  PDFFileSpecification() = default;
  PDFFileSpecification(FileSystem fs, const std::wstring& path);

  void SetPath(const std::wstring& path);
  void Load(const PDFObject* object, PDFFile& file);
  void LoadFiles(const PDFObject* ef, PDFFile& file);
  // A new dictionary each time, keeping the entries not modelled here; the
  // caller owns the reference.
  PDFObjectReference* Save(PDFFile& file);
  PDFObjectDict* SaveFiles(PDFFile& file);

  std::wstring GetPath() const;
  std::wstring GetAbsolutePath(PDFFile& file) const;
  bool IsPDFPathAbsolute() const;
  bool IsNetworkPath() const { return IsNetworkPath(PathText()); }
  bool IsNetworkPath(const std::wstring& text) const;
  std::wstring GetTitle() const;
  static std::wstring PDFPathToSystemPath(const std::wstring& path);
  static std::wstring SystemPathToPDFPath(const std::wstring& path);
  int64_t GetFileSize(PDFFile& file) const;
  PDFDate GetCreationDate(PDFFile& file) const;
  PDFDate GetModificationDate(PDFFile& file) const;

  // The first embedded file under F, UF or DOS.
  std::shared_ptr<EmbeddedFile> GetFile() const;
  void SetFile(std::shared_ptr<EmbeddedFile> file) { files_[EF_F] = std::move(file); }
  std::shared_ptr<EmbeddedFile> GetEmbedded(EmbeddedKey key) const { return files_[key]; }

  FileSystem GetFileSystem() const { return fs_; }
  // The path stays as it is kept.
  void SetFileSystem(FileSystem fs) { fs_ = fs; }
  const std::string& GetF() const { return f_; }
  const std::wstring& GetUF() const { return uf_; }
  const std::wstring& GetDescription() const { return desc_; }
  void SetDescription(const std::wstring& d) { desc_ = d; }
  bool IsCollectionItem() const { return collectionItem_; }

 private:
  // UF when set, else F widened.
  std::wstring PathText() const;

  FileSystem fs_ = File;
  std::string f_;
  std::wstring uf_;
  std::shared_ptr<EmbeddedFile> files_[EF_Count];
  std::wstring desc_;
  bool collectionItem_ = false;
  std::map<std::string, std::unique_ptr<PDFObject>> others_;
};

class EmbeddedFileManager {
 public:
  EmbeddedFileManager(PDFFile& file, Document* document) : file_(file), document_(document) {}

  void Load(const NameTree& tree);
  // Refills the tree; code 1 "Abort save thread" when cancelled.
  void Save(NameTree& tree, ISaveContext* context);
  std::vector<std::wstring> EnumFiles() const;
  std::shared_ptr<PDFFileSpecification> GetFile(const std::wstring& name) const;
  std::wstring GetEmbeddedFileName(const std::wstring& name) const;
  std::shared_ptr<PDFFileSpecification> NewFile(const std::wstring& path) const;
  void AddFile(const std::wstring& name, std::shared_ptr<PDFFileSpecification> spec);
  void SetDescription(const std::wstring& name, const std::wstring& text);
  std::shared_ptr<PDFFileSpecification> RemoveFile(const std::wstring& name);
  void RemoveFile(const std::shared_ptr<PDFFileSpecification>& spec);
  std::wstring CreateKey() const;
  // A disk path with the attachment's data; empty when there is none or the
  // title can't name a file ("", "." or "..").
  std::wstring GetFileName(const std::wstring& name) const;
  std::wstring GetFileName(const std::shared_ptr<PDFFileSpecification>& spec) const;
  // Writes the attachment into directory under its title; false when it
  // could not.
  bool SaveFile(const std::wstring& name, const std::wstring& directory) const;
  // Into a new temporary file; its path, or empty.
  std::wstring SaveFile(const std::wstring& name) const;

 private:
  std::map<std::wstring, std::shared_ptr<PDFFileSpecification>> files_;
  mutable std::recursive_mutex mutex_;
  PDFFile& file_;
  Document* document_;
};

}  // namespace Core
