/*
 * Loads the document information dictionary into fields and builds a fresh dictionary from them at
 * save. Keys without a field of their own are cloned on load and copied back on save. Values from
 * the application's context override the loaded ones, both at construction and in Save. The result
 * goes under the object number that the trailer already refers to, or becomes a new object that
 * the trailer is pointed at.
 */
#include "document-structure/FileInfo.h"

#include "file/PDFFile.h"
#include "file/XrefTable.h"
#include "util/TextConversion.h"

namespace Core {

namespace {
const uint8_t kSavedMajor = 1;
const uint8_t kSavedMinor = 7;

bool ReadText(PDFFile& file, const PDFObject* value, std::wstring& out) {
  const auto* s = value ? value->GetDirect<PDFObjectString>(file) : nullptr;
  // A value that is no string leaves out unchanged.
  if (!s) return false;
  out = s->GetTextString();
  return true;
}
}  // namespace

FileInfo::FileInfo(PDFFile& file, const FileInfoCtx& ctx) : file_(file) { FillFromCtx(ctx); }

FileInfo::FileInfo(PDFFile& file, const PDFObjectDict& info, const FileInfoCtx& ctx) : file_(file) {
  const std::pair<const char*, std::wstring*> texts[] = {{"Title", &title_},       {"Author", &author_},
                                                          {"Subject", &subject_},   {"Keywords", &keywords_},
                                                          {"Creator", &creator_},   {"Producer", &producer_}};
  for (const auto& [key, value] : info.Entries()) {
    bool modelled = false;
    for (const auto& [name, field] : texts) {
      if (key != name) continue;
      modelled = true;
      ReadText(file, value, *field);
    }
    if (key == "CreationDate" || key == "ModDate") {
      modelled = true;
      std::wstring text;
      // The date object is created even if the value is no string, so HasCreationDate and
      // HasModDate report that the key was present, not that its text was usable.
      ReadText(file, value, text);
      (key == "CreationDate" ? creation_ : modification_) =
          std::make_unique<PDFDate>(WideCharToMultiByteWrapper(text));
    } else if (key == "Trapped") {
      modelled = true;
      if (value->GetType() == PDF_Obj_Name)
        trapped_ = MultiByteToWideCharWrapper(static_cast<const PDFObjectName*>(value)->GetName());
    }
    // Cloned because the entry belongs to the dictionary being read; a null object counts as an
    // absent key and is dropped.
    if (!modelled && value->GetType() != PDF_Obj_Null) others_[key].reset(value->Clone());
  }
  FillFromCtx(ctx);
}

void FileInfo::FillFromCtx(const FileInfoCtx& ctx) {
  if (!ctx.author.empty()) author_ = ctx.author;
  if (!ctx.application.empty()) producer_ = creator_ = ctx.application;
  // Both dates are reset to now only when author and application are both given. With an author
  // alone, author_ changes and the loaded dates stay.
  if (!ctx.author.empty() && !ctx.application.empty()) {
    Update_Creation_Date();
    Update_Mod_Date();
  }
}

int64_t FileInfo::Get_File_Size() const { return file_.GetFileHandle().Size(); }

uint16_t FileInfo::Get_PDF_Version() const { return file_.GetVersion(); }

void FileInfo::Save(const FileInfoCtx& ctx) {
  if (!ctx.title.empty()) title_ = ctx.title;
  if (!ctx.author.empty()) author_ = ctx.author;
  if (!ctx.application.empty()) producer_ = creator_ = ctx.application;
  auto* d = new PDFObjectDict();
  // Copies, not moves: others_ must still hold the entries for the next save.
  for (const auto& [key, value] : others_) d->Put(key, *value);
  const std::pair<const char*, const std::wstring*> texts[] = {{"Title", &title_},       {"Author", &author_},
                                                                {"Subject", &subject_},   {"Keywords", &keywords_},
                                                                {"Creator", &creator_},   {"Producer", &producer_}};
  // An empty field writes no key, so setting a text to empty removes its entry from the saved
  // dictionary.
  for (const auto& [key, field] : texts)
    if (!field->empty()) d->Put_Opt(key, new PDFObjectLiteral(*field));
  // The creation date is filled in only when there is none, while the modification date becomes
  // the time of this save and replaces one given through Set_ModDate.
  if (!creation_) Update_Creation_Date();
  d->Put_Opt("CreationDate", new PDFObjectLiteral(creation_->ToPDString()));
  Update_Mod_Date();
  d->Put_Opt("ModDate", new PDFObjectLiteral(modification_->ToPDString()));
  if (!trapped_.empty()) d->Put_Opt("Trapped", new PDFObjectName(WideCharToMultiByteWrapper(trapped_)));
  file_.SetVersion(kSavedMajor, kSavedMinor);
  const CPDF_Xref_Table* table = file_.GetXrefTable();
  const PDFObject* info = table ? table->GetInfo() : nullptr;
  // Replacing the object under its old number keeps the trailer's reference valid. A direct or
  // absent Info gets a new object, and the trailer must then be told about it.
  if (info && info->GetType() == PDF_Obj_Reference) {
    file_.ChangeIndirectObject(static_cast<const PDFObjectReference*>(info)->GetNumber(), d);
  } else {
    auto reference = file_.AddIndirectObject(d);
    file_.SetTrailerInfo(*reference);
  }
}

}  // namespace Core
