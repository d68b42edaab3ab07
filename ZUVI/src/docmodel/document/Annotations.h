// Annotations and the interactive form, as far as the document reaches them
// today: both are kept as read and written back unchanged. The annotation and
// form layers replace these classes; the names are those they keep.
#pragma once

#include <memory>

#include "objects/PDFObject.h"

class ISaveContext;

namespace Core {

class CCore_File;
class CPDF_Root;
class PDFFile;
class Repository;

class PredefinedAppStreamsMan {
 public:
  void Initialize(const std::shared_ptr<Repository>& repository) { repository_ = repository; }

 private:
  std::shared_ptr<Repository> repository_;
};

class AcroForm {
 public:
  // The empty form of a document without AcroForm.
  AcroForm() = default;
  AcroForm(const PDFObjectDict& dictionary, std::shared_ptr<Repository> repository, CPDF_Root& root)
      : dictionary_(static_cast<PDFObjectDict*>(dictionary.Clone())), repository_(std::move(repository)), root_(&root) {}

  const PDFObjectDict* GetDictionary() const { return dictionary_.get(); }
  CPDF_Root* GetRoot() const { return root_; }
  // True when a signature field (FT Sig, inherited through Parent) has a
  // value.
  bool HasSignedSignatures() const;
  // The form kept as read writes nothing of its own: its dictionary stays
  // the catalog's AcroForm.
  std::shared_ptr<PDFObject> Save(ISaveContext*) { return nullptr; }
  // Signing is the form layer's: a form kept as read has no signature
  // waiting to be signed, and the ones it has are left as they are.
  bool NeedSaveSignatures() const { return false; }
  void SaveSignatures(CCore_File&) {}
  // Verifying signatures is the form layer's too; nothing is invalidated.
  bool ValidateSignatures(CCore_File&) const { return true; }

 private:
  std::unique_ptr<PDFObjectDict> dictionary_;
  std::shared_ptr<Repository> repository_;
  CPDF_Root* root_ = nullptr;
};

class AnnotationsManager {
 public:
  explicit AnnotationsManager(PredefinedAppStreamsMan&) {}

  bool IsLoaded() const { return loaded_; }
  void SetLoaded(bool loaded) { loaded_ = loaded; }
  void Load(const PDFObjectArray&, const PDFObjectReference*, CPDF_Root&, const std::shared_ptr<Repository>&,
            AcroForm*) {
    loaded_ = true;
  }
  void Unload() { loaded_ = false; }
  // Null: the page's Annots stay as read.
  std::shared_ptr<PDFObject> Save(PDFFile&, ISaveContext*) { return nullptr; }

 private:
  bool loaded_ = false;
};

}  // namespace Core
