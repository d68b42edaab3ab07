// The document-wide resource cache, as far as the file layer reaches it: the
// file that saved resources are added to, and the process-wide list of
// installed fonts. The resources layer grows this class into the full cache.
#pragma once

#include <memory>

class FontSource;

namespace Core {

class Document;
class PDFFile;

class Repository {
 public:
  explicit Repository(PDFFile& file) : file_(&file) {}
  // Defined with the document.
  explicit Repository(Document* document);

  PDFFile* GetPdfFile() const { return file_; }
  Document* GetDocument() const { return document_; }

  // Replaces the process-wide installed-font list by a new one, which starts
  // filling itself in the background; the previous list is released (its
  // background work stopped) first.
  static void InitSysFonts();
  static std::shared_ptr<FontSource> m_SysFonts;

 private:
  PDFFile* file_;
  Document* document_ = nullptr;
};

}  // namespace Core
