// The interactive form, as far as the document reaches it today: kept as read
// and written back unchanged; the form layer replaces these classes, the
// names are those it keeps. The annotations are the annotation library's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotationForm.h"
#include "annotations/AnnotationsManager.h"
#include "annotations/PredefinedAppStreamsMan.h"
#include "objects/PDFObject.h"

class ISaveContext;

namespace Core {

class CCore_File;
class CPDF_Root;
class PDFFile;
class Repository;

// A field of the form: only the reference of its dictionary, which stays as
// read.
class FormField {
 public:
  explicit FormField(const PDFObjectReference& reference) : reference_(reference) {}
  const PDFObjectReference* GetReference() const { return &reference_; }

 private:
  PDFObjectReference reference_;
};

class AcroForm : public IAnnotationForm {
 public:
  // The empty form of a document without AcroForm.
  AcroForm() = default;
  // The fields are the top-level ones that Fields lists by reference.
  AcroForm(const PDFObjectDict& dictionary, std::shared_ptr<Repository> repository, CPDF_Root& root);

  const PDFObjectDict* GetDictionary() const { return dictionary_.get(); }
  // Fields bind no widgets yet: a widget stays as read.
  std::shared_ptr<Annotation> BindWidget(const PDFObjectDict&, const PDFObjectReference*) override { return nullptr; }
  std::string GetDefaultAppearance() const override { return std::string(); }
  const PDFObjectDict* GetDefaultResources() const override { return nullptr; }
  CPDF_Root* GetRoot() const { return root_; }
  // True when a signature field (FT Sig, inherited through Parent) has a
  // value.
  bool HasSignedSignatures() const;

  // The top-level fields in order, those read first, then those inserted;
  // null after the last (and for a field not in the form).
  std::shared_ptr<FormField> FirstField() const;
  std::shared_ptr<FormField> NextField(const std::shared_ptr<FormField>& field) const;
  std::shared_ptr<FormField> FindField(const PDFObjectReference* reference) const;
  // A field over the referenced dictionary; null when it is none.
  std::shared_ptr<FormField> LoadField(const PDFObjectReference& reference, Repository& repository) const;
  // Appends a top-level field; one the form has already is not added again.
  void InsertField(std::shared_ptr<FormField> field);

  // Null while no field was inserted: the dictionary as read stays the
  // catalog's AcroForm. Otherwise a copy of it whose Fields also lists the
  // inserted fields.
  std::shared_ptr<PDFObject> Save(ISaveContext*) const;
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
  std::vector<std::shared_ptr<FormField>> fields_;
  size_t readCount_ = 0;
};

}  // namespace Core
