// The shading base, the three shadings defined by functions, and the value
// helpers of the shading loaders.
#include "resources/Shading.h"

#include <cmath>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "functions/Function.h"
#include "resources/Color.h"
#include "resources/ColorSpace.h"
#include "resources/Repository.h"
#include "util/Exception.h"

namespace Core {

namespace {

// Throws with code 23 and never returns, so a function with a result, such as DictionaryOf, may
// end in a call to it. ShadingRepository::LoadDirectResource has no handler for this error, unlike
// the XObject and pattern factories.
[[noreturn]] void Fail(const char* message = "Error while loading shading") {
  throw Exception(message, kShadingErrorCode);
}

// The elements of an array entry that resolve to numbers, by position; a
// missing entry, a non-array, or an element that is no number leaves the
// default at that position.
template <size_t N>
void ReadNumbers(const PDFObjectDict& dict, PDFFile& file, const char* key, std::array<float, N>& values) {
  const auto* array = dict.FindDirectP<PDFObjectArray>(file, key);
  if (!array) return;
  // Both limits are needed: N keeps the write inside values, and Count keeps the read inside the
  // array. With defaults 0, 1, 0, 1 the entry [-1 /X 3] gives -1, 1, 3, 1.
  for (size_t i = 0; i < N && i < array->Count(); ++i) {
    const PDFObject* element = array->Get(i)->GetDirectObj(file);
    if (element && PDFObjectNumber::Accepts(element->GetType()))
      values[i] = static_cast<const PDFObjectNumber*>(element)->GetReal();
  }
}

// A required array of at least n numbers.
template <size_t N>
void ReadRequiredNumbers(const PDFObjectDict& dict, PDFFile& file, const char* key, std::array<float, N>& values) {
  const auto* array = dict.FindDirectP<PDFObjectArray>(file, key);
  // N comes from the size of the member passed in, so m_Coords demands four numbers for an axial
  // shading and six for a radial one. Elements past N are ignored.
  if (!array || array->Count() < N) Fail();
  for (size_t i = 0; i < N; ++i) {
    const PDFObject* element = array->Get(i)->GetDirectObj(file);
    if (!element || !PDFObjectNumber::Accepts(element->GetType())) Fail();
    values[i] = static_cast<const PDFObjectNumber*>(element)->GetReal();
  }
}

void ReadExtend(const PDFObjectDict& dict, PDFFile& file, bool& start, bool& end) {
  const auto* array = dict.FindDirectP<PDFObjectArray>(file, "Extend");
  if (!array) return;
  bool* flags[2] = {&start, &end};
  // The two flags are read independently: [true] sets start and leaves end as it was, as does an
  // element that is no boolean.
  for (size_t i = 0; i < 2 && i < array->Count(); ++i) {
    const PDFObject* element = array->Get(i)->GetDirectObj(file);
    if (element && element->GetType() == PDF_Obj_Bool) *flags[i] = static_cast<const PDFObjectBool*>(element)->GetValue();
  }
}

std::shared_ptr<Function> RequiredFunction(const PDFObjectDict& dict, PDFFile& file) {
  PDFObject* entry = dict.Find("Function");
  if (!entry) Fail();
  // The entry is handed over as found, possibly still a reference, together with the file needed
  // to resolve it.
  return Function::Load(entry, file);
}

}  // namespace

// Returns a reference into the object itself, not a copy, so it must not be used after that object
// is gone. Streams are accepted because shading types 4 to 7 are made from streams, types 1 to 3
// from plain dictionaries.
const PDFObjectDict& Shading::DictionaryOf(const PDFObject* object, PDFFile& file) {
  const PDFObject* direct = object ? object->GetDirectObj(file) : nullptr;
  if (direct && direct->GetType() == PDF_Obj_Dict) return *static_cast<const PDFObjectDict*>(direct);
  if (direct && direct->GetType() == PDF_Obj_Stream) return *static_cast<const PDFObjectStream*>(direct)->GetDict();
  Fail();
}

// The loaders below call this first, so an object of the wrong kind fails here before any of their
// own entries is read.
void Shading::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  PDFFile& file = *repository.GetPdfFile();
  const PDFObjectDict& dict = DictionaryOf(object, file);
  kept_.Keep(*this, object);
  if (const PDFObject* cs = dict.Find("ColorSpace")) m_ColorSpace = repository.LoadColorSpaceResource(cs, nullptr);
  else m_ColorSpace = ColorSpaceRepository::defaultGray;
  // Must follow the colour space, because the background Color is built on it; without a colour
  // space the background is dropped. Elements that are no numbers are left out and the rest move
  // up, so [0.2 /X 0.5] gives two components.
  if (const auto* background = dict.FindDirectP<PDFObjectArray>(file, "Background")) {
    std::vector<float> values;
    for (const PDFObject* element : background->Elements()) {
      const PDFObject* direct = element->GetDirectObj(file);
      if (direct && PDFObjectNumber::Accepts(direct->GetType()))
        values.push_back(static_cast<const PDFObjectNumber*>(direct)->GetReal());
    }
    if (m_ColorSpace) m_Background = std::make_shared<Color>(m_ColorSpace, values);
  }
  if (const auto* box = dict.FindDirectP<PDFObjectArray>(file, "BBox")) {
    m_BBox = box->AsRectangle(file);
    m_BBoxGiven = true;
  }
  if (const auto* aa = dict.FindDirectP<PDFObjectBool>(file, "AntiAlias")) m_AntiAlias = aa->GetValue();
}

// m_BBox counts only when m_BBoxGiven is set, so code that assigns the box directly must set the
// flag too.
Math::Rectangle Shading::GetBound() const { return m_BBoxGiven ? m_BBox : Math::Rectangle(); }

void ShadingFunction::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) {
  Shading::DoLoad(object, repository, pages);
  PDFFile& file = *repository.GetPdfFile();
  const PDFObjectDict& dict = DictionaryOf(object, file);
  ReadNumbers(dict, file, "Domain", m_Domain);
  // Without this entry m_Matrix keeps the value it had before the load.
  if (const auto* matrix = dict.FindDirectP<PDFObjectArray>(file, "Matrix")) m_Matrix = matrix->AsMatrix(file);
  m_Function = RequiredFunction(dict, file);
}

Math::Rectangle ShadingFunction::GetBound() const {
  // The box becomes a four-cornered shape before the matrix is applied, since a rotation or skew
  // can tilt its sides; Bound then takes the upright rectangle around the result.
  Math::Tetragon t(Shading::GetBound());
  m_Matrix.Apply(t);
  return t.Bound();
}

void ShadingAxial::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) {
  Shading::DoLoad(object, repository, pages);
  PDFFile& file = *repository.GetPdfFile();
  const PDFObjectDict& dict = DictionaryOf(object, file);
  ReadNumbers(dict, file, "Domain", m_Domain);
  ReadRequiredNumbers(dict, file, "Coords", m_Coords);
  m_Function = RequiredFunction(dict, file);
  ReadExtend(dict, file, m_ExtendStart, m_ExtendEnd);
  // Needs m_Coords filled in. The matrix is a stored result, so code that changes the coordinates
  // later must call this again.
  CalcDomainMatrix();
}

void ShadingAxial::CalcDomainMatrix() {
  // For the axis (10, 20) to (13, 24), dx is 3, dy is 4 and the length is 5. Equal end points give
  // length 0 and angle 0 without an error.
  const float dx = m_Coords[2] - m_Coords[0], dy = m_Coords[3] - m_Coords[1];
  const float length = std::sqrt(dx * dx + dy * dy);
  // Degrees in single precision, so that quarter turns come out exact.
  const float angle = float(std::atan2(dy, dx)) / 0.017453292f;
  Math::Matrix m;
  // The order of these three calls is part of the result: moving, turning and scaling in another
  // order generally gives a different matrix.
  m.Translate(m_Coords[0], m_Coords[1], true);
  m.Rotate(angle, true);
  m.Scale(length * 100, true);
  m_DomainMatrix = m;
}

void ShadingRadial::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) {
  Shading::DoLoad(object, repository, pages);
  PDFFile& file = *repository.GetPdfFile();
  const PDFObjectDict& dict = DictionaryOf(object, file);
  ReadNumbers(dict, file, "Domain", m_Domain);
  // Both circles are required, six numbers in all; unlike the axial loader, this one derives no
  // matrix from them.
  ReadRequiredNumbers(dict, file, "Coords", m_Coords);
  m_Function = RequiredFunction(dict, file);
  ReadExtend(dict, file, m_ExtendStart, m_ExtendEnd);
}

// Value helpers

std::vector<float> PDFObjectLoad::LoadDecodeData(const PDFObject* object, PDFFile& file) {
  std::vector<float> out;
  const PDFObject* direct = object ? object->GetDirectObj(file) : nullptr;
  // Anything that does not resolve to an array gives an empty list instead of an error, so callers
  // must check the size.
  if (!direct || direct->GetType() != PDF_Obj_Array) return out;
  for (const PDFObject* element : static_cast<const PDFObjectArray*>(direct)->Elements())
    if (element->GetType() == PDF_Obj_Int || element->GetType() == PDF_Obj_Real)
      out.push_back(static_cast<const PDFObjectNumber*>(element)->GetReal());
  return out;
}

int32_t PDFObjectLoad::GetPDFObjectInt(const PDFObject* object, PDFFile& file) {
  const PDFObject* direct = object ? object->GetDirectObj(file) : nullptr;
  // Only an integer object passes; a real such as 8.0 fails even though its value is whole.
  if (!direct || direct->GetType() != PDF_Obj_Int) Fail();
  const long long v = static_cast<const PDFObjectInt*>(direct)->GetInt();
  // Checked in 64 bits before narrowing: 2147483647 passes, while 2147483648 raises the error
  // instead of wrapping to a negative number.
  if (v < INT32_MIN || v > INT32_MAX) Fail();
  return int32_t(v);
}

float PDFObjectLoad::GetPDFObjectReal(const PDFObject* object, PDFFile& file) {
  const PDFObject* direct = object ? object->GetDirectObj(file) : nullptr;
  if (!direct || direct->GetType() != PDF_Obj_Real) Fail();
  return static_cast<const PDFObjectReal*>(direct)->GetReal();
}

std::shared_ptr<Function> PDFObjectLoad::LoadFunctionData(const PDFObject* object, PDFFile& file) {
  PDFObject* direct = object ? const_cast<PDFObject*>(object->GetDirectObj(file)) : nullptr;
  // Null means no usable function here, in contrast to RequiredFunction, which throws when the
  // entry is missing.
  if (!direct) return nullptr;
  if (direct->GetType() == PDF_Obj_Stream) return Function::Load(static_cast<PDFObjectStream*>(direct), file);
  if (direct->GetType() == PDF_Obj_Dict) return Function::Load(static_cast<PDFObjectDict*>(direct), file);
  return nullptr;
}

std::vector<std::shared_ptr<Function>> PDFObjectLoad::LoadFunctionsData(const PDFObject* object, PDFFile& file) {
  std::vector<std::shared_ptr<Function>> out;
  if (!object) return out;
  if (object->GetType() == PDF_Obj_Array) {
    // An element that gives no function still adds a null, so position i in the result matches
    // element i of the array. Callers must test each pointer before using it.
    for (const PDFObject* element : static_cast<const PDFObjectArray*>(object)->Elements())
      out.push_back(LoadFunctionData(element, file));
    return out;
  }
  // A single function becomes a list of one, which may hold null; only a null object or an empty
  // array gives an empty list.
  out.push_back(LoadFunctionData(object, file));
  return out;
}

}  // namespace Core
