// The document information dictionary (ISO 32000-1, 14.3.3, the trailer's
// Info) as typed values, written back as a whole at every save.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "objects/PDFObject.h"
#include "util/PDFDate.h"

namespace Core {

class PDFFile;

// What the application adds: the author, its own name (Creator and Producer)
// and a title; empty means not given.
struct FileInfoCtx {
  std::wstring author;
  std::wstring application;
  std::wstring title;
};

class FileInfo {
 public:
  FileInfo(PDFFile& file, const FileInfoCtx& ctx);
  FileInfo(PDFFile& file, const PDFObjectDict& info, const FileInfoCtx& ctx);

  const std::wstring& Get_Title() const { return title_; }
  const std::wstring& Get_Author() const { return author_; }
  const std::wstring& Get_Subject() const { return subject_; }
  const std::wstring& Get_Keywords() const { return keywords_; }
  const std::wstring& Get_Creator() const { return creator_; }
  const std::wstring& Get_Producer() const { return producer_; }
  const std::wstring& Get_Trapped() const { return trapped_; }
  // The stored date, or now when there is none.
  PDFDate Get_CreationDate() const { return creation_ ? *creation_ : PDFDate(); }
  PDFDate Get_ModDate() const { return modification_ ? *modification_ : PDFDate(); }
  bool HasCreationDate() const { return creation_ != nullptr; }
  bool HasModDate() const { return modification_ != nullptr; }
  int64_t Get_File_Size() const;
  // The entries of other writers, kept as they were read.
  const std::map<std::string, std::unique_ptr<PDFObject>>& GetOtherEntries() const { return others_; }
  // Major version in the low byte, minor in the high byte.
  uint16_t Get_PDF_Version() const;

  void Set_Title(const std::wstring& v) { title_ = v; }
  void Set_Author(const std::wstring& v) { author_ = v; }
  void Set_Subject(const std::wstring& v) { subject_ = v; }
  void Set_Keywords(const std::wstring& v) { keywords_ = v; }
  void Set_Creator(const std::wstring& v) { creator_ = v; }
  void Set_Producer(const std::wstring& v) { producer_ = v; }
  void Set_CreationDate(const PDFDate& d) { creation_ = std::make_unique<PDFDate>(d); }
  void Set_ModDate(const PDFDate& d) { modification_ = std::make_unique<PDFDate>(d); }
  void Update_Creation_Date() { creation_ = std::make_unique<PDFDate>(); }
  void Update_Mod_Date() { modification_ = std::make_unique<PDFDate>(); }

  // Writes the dictionary, keeping the entries this class does not model,
  // and declares the file PDF 1.7.
  void Save(const FileInfoCtx& ctx);

 private:
  void FillFromCtx(const FileInfoCtx& ctx);

  PDFFile& file_;
  std::wstring title_, author_, subject_, keywords_, creator_, producer_;
  std::unique_ptr<PDFDate> creation_, modification_;
  std::wstring trapped_;
  std::map<std::string, std::unique_ptr<PDFObject>> others_;
};

}  // namespace Core
