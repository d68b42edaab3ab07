/*
 * Converts between PDF destination arrays and typed fields. The parsing constructor takes the page
 * from element 0, the fit name from element 1 and the coordinates after that, and SaveAsArray
 * writes the same layout back from the fields. The page is held either as an object reference or
 * as a plain number with the remote flag set. The Create functions fill these fields directly,
 * without an array.
 */
#include "document-structure/Destination.h"

#include <cstring>

#include "file/PDFFile.h"
#include "util/Exception.h"

namespace Core {

namespace {
const int kDestinationError = 40;
// Indexed by EDestination_Type, so the order must follow the enum from XYZ = 0 to FitBV = 7.
const char* const kFitNames[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
}  // namespace

CPDF_Destination::CPDF_Destination(PDFFile& file, const PDFObject& object) {
  const auto* array = object.GetDirect<PDFObjectArray>(file);
  if (!array || array->Count() < 2) throw Exception("Destination array is broken", kDestinationError);
  const PDFObject* page = array->Get(0);
  if (page->GetType() == PDF_Obj_Reference) {
    pageRef_.reset(static_cast<PDFObjectReference*>(page->Clone()));
  } else if (page->GetType() == PDF_Obj_Int) {
    pageNum_ = int(static_cast<const PDFObjectInt*>(page)->GetInt());
    remote_ = true;
  } else {
    // A page of another kind does not throw: the object keeps type None and no page, and the fit
    // name is not looked at.
    return;
  }
  const PDFObject* fit = array->Get(1);
  if (fit->GetType() != PDF_Obj_Name) throw Exception("Destination type is not a Name", kDestinationError);
  const std::string& name = static_cast<const PDFObjectName*>(fit)->GetName();
  std::vector<float> n = GetElements(*array);
  // Pads to four numbers so that n[0] to n[3] exist below however short the array is: one holding
  // only 100 after XYZ gives left 100, top 0 and zoom 0.
  n.resize(std::max<size_t>(n.size(), 4), 0.0f);
  if (name == "Fit") type_ = Fit;
  else if (name == "FitB") type_ = FitB;
  else if (name == "FitH") type_ = FitH, top_ = n[0];
  else if (name == "FitV") type_ = FitV, left_ = n[0];
  else if (name == "FitBH") type_ = FitBH, top_ = n[0];
  else if (name == "FitBV") type_ = FitBV, left_ = n[0];
  else if (name == "XYZ") type_ = XYZ, left_ = n[0], top_ = n[1], zoom_ = n[2];
  else if (name == "FitR") type_ = FitR, left_ = n[0], bottom_ = n[1], right_ = n[2], top_ = n[3];
  else throw Exception("Wrong Destination Type", kDestinationError);
}

CPDF_Destination::CPDF_Destination(const CPDF_Destination& other) { *this = other; }

CPDF_Destination& CPDF_Destination::operator=(const CPDF_Destination& other) {
  if (this == &other) return *this;
  pageRef_.reset(other.pageRef_ ? new PDFObjectReference(*other.pageRef_) : nullptr);
  pageNum_ = other.pageNum_;
  type_ = other.type_;
  remote_ = other.remote_;
  zoom_ = other.zoom_;
  left_ = other.left_;
  top_ = other.top_;
  right_ = other.right_;
  bottom_ = other.bottom_;
  return *this;
}

std::vector<float> CPDF_Destination::GetElements(const PDFObjectArray& array) {
  std::vector<float> out;
  // Coordinates start after the page and the fit name. A null or other non-number becomes 0
  // instead of being skipped, so later values keep their place: null, 700, null gives 0, 700, 0.
  for (size_t i = 2; i < array.Count(); ++i) {
    const PDFObject* e = array.Get(i);
    const bool number = e->GetType() == PDF_Obj_Int || e->GetType() == PDF_Obj_Real;
    out.push_back(number ? static_cast<const PDFObjectNumber*>(e)->GetReal() : 0.0f);
  }
  return out;
}

PDFObjectArray* CPDF_Destination::SaveAsArray() const {
  auto* array = new PDFObjectArray();
  if (pageRef_) array->Add(*pageRef_);
  else array->Add_Opt(new PDFObjectInt(pageNum_));
  // Without a fit type the array holds just the page; the check also keeps None (-1) from indexing
  // kFitNames.
  if (type_ < XYZ || type_ > FitBV) return array;
  array->Add_Opt(new PDFObjectName(kFitNames[type_]));
  auto number = [&](float v) {
    // GetElements reads a null as 0, so an unset coordinate survives a load and save as null.
    if (v == 0.0f) array->Add_Opt(new PDFObjectNull());
    else array->Add_Opt(new PDFObjectReal(v));
  };
  // A FitR rectangle needs all four numbers: readers drop one with a null.
  auto coordinate = [&](float v) { array->Add_Opt(new PDFObjectReal(v)); };
  switch (type_) {
    case XYZ: number(left_), number(top_), number(zoom_); break;
    case FitH: case FitBH: number(top_); break;
    case FitV: case FitBV: number(left_); break;
    case FitR: coordinate(left_), coordinate(bottom_), coordinate(right_), coordinate(top_); break;
    default: break;
  }
  return array;
}

// Each call adds another indirect object to the file; the returned reference is a separate heap
// object for the caller to delete.
PDFObjectReference* CPDF_Destination::SaveAsReference(PDFFile& file) const {
  return new PDFObjectReference(*file.AddIndirectObject(SaveAsArray()));
}

std::shared_ptr<CPDF_Destination> CPDF_Destination::CreateXYZ(PDFObjectReference* page, float left, float top,
                                                              float zoom) {
  auto d = std::make_shared<CPDF_Destination>();
  d->pageRef_.reset(page);
  d->type_ = XYZ;
  d->left_ = left, d->top_ = top, d->zoom_ = zoom;
  return d;
}

std::shared_ptr<CPDF_Destination> CPDF_Destination::CreateXYZ(int pageNum, float left, float top, float zoom) {
  auto d = std::make_shared<CPDF_Destination>();
  // pageRef_ stays empty here, which makes SaveAsArray write the number as the page.
  d->pageNum_ = pageNum;
  d->remote_ = true;
  d->type_ = XYZ;
  d->left_ = left, d->top_ = top, d->zoom_ = zoom;
  return d;
}

// The coordinates stay 0, so a FitH made here is saved with a null top.
std::shared_ptr<CPDF_Destination> CPDF_Destination::CreateFit(PDFObjectReference* page, EDestination_Type type) {
  auto d = std::make_shared<CPDF_Destination>();
  d->pageRef_.reset(page);
  d->type_ = type;
  return d;
}

}  // namespace Core
