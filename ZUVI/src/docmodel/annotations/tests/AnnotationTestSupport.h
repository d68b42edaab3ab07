// Small PDF files written by the tests themselves, a document opened from
// them, and a reader for the objects a save wrote.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MinimalPdf.h"
#include "document/Document.h"
#include "document/DocumentSave.h"
#include "document/Page.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"

namespace annottest {

// Objects 1 .. n in order: 1 the catalog, 2 the page tree, 3 the page (the
// callers write them); the trailer's Root is 1.
inline std::string BuildPdf(const std::vector<std::string>& objects) {
  // The comment line of four bytes above 127 after the version marks the file as binary, as is
  // customary for PDF.
  const std::string out = testpdf::MinimalPdf(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  return out;
}

// A one-page file whose page has the given Annots value; the annotation
// objects follow as objects 4, 5, ...
inline std::string OnePage(const std::string& annots, const std::vector<std::string>& rest,
                           const std::string& catalogExtra = std::string()) {
  // Both string arguments are pasted in as raw PDF syntax: annots may be an array or a reference,
  // and catalogExtra must be whole key and value pairs. These three objects take numbers 1 to 3,
  // so rest[i] becomes object 4 + i.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + annots + " >>",
  };
  objects.insert(objects.end(), rest.begin(), rest.end());
  return BuildPdf(objects);
}

// One folder per object, deleted with its contents by the destructor. Declare it before the
// TestDocument that opens a file in it, so that the document is destroyed first.
class TempFolder {
 public:
  TempFolder() {
    // The process id separates test programs running at the same time, and the counter separates
    // the folders of one process.
    path_ = std::filesystem::temp_directory_path() / ("annotations-tests-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = (path_ / name).string();
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  // Being inline, the counter is one variable for all the sources that include this header.
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

class TestDocument : public Core::Document {
 public:
  // The page loader stops here, before the base destructor runs, while the object is still a
  // TestDocument and its override of AuthenticateUserPassword is in force.
  ~TestDocument() override { StopPageLoader(); }
  bool AuthenticateUserPassword() override { return true; }
  bool Open(const std::string& path) {
    // Each byte becomes one wide character, which is right for ASCII paths.
    return Load(std::wstring(path.begin(), path.end()), Core::FileInfoCtx{}, nullptr);
  }
  int SaveAs(const std::string& path, bool incremental) {
    return Save(std::wstring(path.begin(), path.end()), incremental, nullptr, Core::FileInfoCtx{});
  }
  // Pages count from 0, and the page must exist, as the result of GetPage is used at once.
  Core::AnnotationsManager& Annots(int page = 0) { return GetPage(page)->GetAnnotations(); }
};

// A file read at the object level, for what a save wrote.
class RawFile {
 public:
  explicit RawFile(const std::string& path) {
    file_.Open(std::wstring(path.begin(), path.end()), std::wstring());
  }
  Core::PDFFile& File() { return file_; }
  const Core::PDFObject* Object(unsigned number) { return file_.GetObjByID(number); }
  const Core::PDFObjectDict* Dict(unsigned number) {
    const Core::PDFObject* o = Object(number);
    // Null stands both for a missing object and for one of another type, so callers assert on the
    // result before reading keys.
    return o && o->GetType() == Core::PDF_Obj_Dict ? static_cast<const Core::PDFObjectDict*>(o) : nullptr;
  }
  // The first page's Annots, resolved.
  const Core::PDFObjectArray* Annots() {
    // A null at any step is carried down to the result. Only the first kid is looked at and it is
    // taken for a page, which fits the flat tree that OnePage writes.
    const Core::PDFObjectDict* catalog = file_.GetCatalog();
    const auto* pages = catalog ? catalog->FindDirectP<Core::PDFObjectDict>(file_, "Pages") : nullptr;
    const auto* kids = pages ? pages->FindDirectP<Core::PDFObjectArray>(file_, "Kids") : nullptr;
    const auto* page = kids && kids->Count() ? kids->Get(0)->GetDirect<Core::PDFObjectDict>(file_) : nullptr;
    return page ? page->FindDirectP<Core::PDFObjectArray>(file_, "Annots") : nullptr;
  }
  std::vector<std::string> AnnotsText() {
    std::vector<std::string> out;
    const auto* annots = Annots();
    // Testing annots in the condition makes a missing array give an empty list.
    for (size_t i = 0; annots && i < annots->Count(); ++i) {
      const Core::PDFObject* e = annots->Get(i);
      // A reference to object 4 becomes "4 R", without its generation.
      out.push_back(e->GetType() == Core::PDF_Obj_Reference ? std::to_string(e->AsReference()->GetNumber()) + " R"
                                                             : "direct");
    }
    return out;
  }

 private:
  Core::PDFFile file_;
};

// The value is tested as stored, so a name held through a reference gives an empty string, just as
// a null dictionary, a missing key or another type does.
inline std::string NameOf(const Core::PDFObjectDict* dict, const char* key) {
  const Core::PDFObject* v = dict ? dict->Find(key) : nullptr;
  return v && v->GetType() == Core::PDF_Obj_Name ? static_cast<const Core::PDFObjectName*>(v)->GetName()
                                                 : std::string();
}

// Accepts decides which object types count as strings; everything else gives an empty string,
// which cannot be told from a string that is empty.
inline std::string StringOf(const Core::PDFObjectDict* dict, const char* key) {
  const Core::PDFObject* v = dict ? dict->Find(key) : nullptr;
  return v && Core::PDFObjectString::Accepts(v->GetType())
             ? static_cast<const Core::PDFObjectString*>(v)->GetAsciiString()
             : std::string();
}

}  // namespace annottest
