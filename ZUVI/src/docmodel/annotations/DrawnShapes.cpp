/*
 * Reads annotation entries and builds appearance forms for the drawn annotation kinds. On the way
 * in, an entry is resolved and checked for its type before it is cast, so a missing or mistyped
 * one gives null or false. On the way out, a style becomes graphics parameters, and paths are
 * appended to a form that is then wrapped in an image. The functions share no state; what they
 * change lies in the objects passed to them.
 */
#include "annotations/DrawnShapes.h"

#include <algorithm>
#include <cmath>

#include "annotations/Annotation.h"
#include "annotations/BorderStyle.h"
#include "content/Images.h"
#include "content/PageElement.h"
#include "content/VectorImage.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

namespace Core::drawn {

const PDFObject* Resolve(const PDFObject* object, PDFFile& file) {
  return object ? object->GetDirectObj(file) : nullptr;
}

const PDFObjectArray* ArrayOf(const PDFObjectDict& dict, const char* key, PDFFile& file) {
  const PDFObject* value = Resolve(dict.Find(key), file);
  return value && value->GetType() == PDF_Obj_Array ? static_cast<const PDFObjectArray*>(value) : nullptr;
}

const PDFObjectDict* DictOf(const PDFObjectDict& dict, const char* key, PDFFile& file) {
  const PDFObject* value = Resolve(dict.Find(key), file);
  return value && value->GetType() == PDF_Obj_Dict ? static_cast<const PDFObjectDict*>(value) : nullptr;
}

// The output is written only on success, so a caller's preset value survives a missing,
// non-numeric or non-finite entry.
bool ReadNumber(const PDFObject* object, float& value) {
  if (!object || !PDFObjectNumber::Accepts(object->GetType())) return false;
  const float read = static_cast<const PDFObjectNumber*>(object)->GetReal();
  if (!std::isfinite(read)) return false;
  value = read;
  return true;
}

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

PDFObjectReal* FiniteReal(float value) { return new PDFObjectReal(Finite(value)); }

// The finite test comes first because clamping does not remove a NaN. An opacity of 1.7 becomes 1,
// one of -0.2 becomes 0, and a NaN or an infinity counts as opaque.
float Alpha(float opacity) { return std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f; }

std::shared_ptr<BorderStyle> DefaultBorderStyle(const Annotation& annotation,
                                                const std::shared_ptr<BorderStyle>& style) {
  const auto props = annotation.GetBorderProps();
  // Border properties count only while no style is held: width 2 with a dash of 3 2 then gives a
  // dashed style 2 wide. Otherwise the result is solid with width 1.
  if (style || !props) return std::make_shared<BorderStyle>();
  auto made = std::make_shared<BorderStyle>();
  made->SetWidth(Finite(props->width));
  made->SetDashPattern(props->dash);
  made->SetBorderStyle(props->dash.empty() ? Solid : Dashed);
  return made;
}

void LoadBorderStyle(const PDFObjectDict& dict, PDFFile& file, Annotation& annotation,
                     std::shared_ptr<BorderStyle>& style) {
  const PDFObject* bs = dict.Find("BS");
  if (!bs) {
    style = DefaultBorderStyle(annotation, style);
    return;
  }
  const PDFObject* value = Resolve(bs, file);
  // A BS that is present but resolves to no dictionary ends here with the style untouched, unlike
  // an absent key.
  if (!value || value->GetType() != PDF_Obj_Dict) return;
  auto loaded = std::make_shared<BorderStyle>();
  if (loaded->Load(*static_cast<const PDFObjectDict*>(value))) style = loaded;
  else style = DefaultBorderStyle(annotation, style);
}

void LoadBorderEffect(const PDFObjectDict& dict, PDFFile& file, std::shared_ptr<BorderEffect>& effect) {
  const PDFObjectDict* be = DictOf(dict, "BE", file);
  if (!be) return;
  auto loaded = std::make_shared<BorderEffect>();
  if (loaded->Load(*be, file)) effect = loaded;
  else effect.reset();
}

GraphicsParams OutlineParams(const std::shared_ptr<Color>& stroke, float opacity,
                             const std::shared_ptr<BorderStyle>& style) {
  GraphicsParams params;
  if (stroke) params.strokeColor = stroke;
  params.alphaConstantStroking = params.alphaConstantNonStroking = Alpha(opacity);
  params.lineWidth = style ? Finite(style->GetWidth()) : 1.0f;
  // The kind decides, not the dash array: a solid style still carries the default dash of 3, which
  // would break its line into dashes.
  if (style && style->GetStyle() == Dashed) {
    for (float v : style->GetDashPattern()) params.dashPattern.push_back(Finite(v));
  }
  return params;
}

std::shared_ptr<XObjectForm> NewForm(Repository& repository, const Math::Rectangle& bbox) {
  auto form = std::make_shared<XObjectForm>();
  form->SetBBox(Math::Rectangle(Finite(bbox.Left()), Finite(bbox.Top()), Finite(bbox.Right()), Finite(bbox.Bottom())));
  form->SetRepository(std::make_shared<PageRepository>(repository));
  form->SetSequence(std::make_shared<PageElementSequence>());
  return form;
}

std::shared_ptr<XObjectForm> EmptiedOrNewForm(const std::shared_ptr<RasterImage>& current, Repository& repository) {
  std::shared_ptr<XObjectForm> form;
  if (current) form = std::dynamic_pointer_cast<XObjectForm>(current->GetXObject());
  if (form) {
    // Only the content is replaced. The form's box, matrix and resources stay, so a caller sets
    // anew whichever of them must change.
    form->SetSequence(std::make_shared<PageElementSequence>());
    form->SetModified(true);
    return form;
  }
  form = std::make_shared<XObjectForm>();
  form->SetSequence(std::make_shared<PageElementSequence>());
  form->SetRepository(std::make_shared<PageRepository>(repository));
  form->SetGroup(true, false, nullptr);
  return form;
}

void AppendElement(const std::shared_ptr<XObjectForm>& form, std::shared_ptr<VectorImage> path) {
  auto sequence = form->GetSequence();
  if (!sequence) {
    sequence = std::make_shared<PageElementSequence>();
    form->SetSequence(sequence);
  }
  // An index equal to the count appends, so the path is painted over the earlier elements.
  sequence->Insert_Element(std::move(path), int(sequence->m_Elements.size()));
}

std::shared_ptr<RasterImage> WrapForm(std::shared_ptr<XObjectForm> form, const GraphicsParams& params) {
  return std::make_shared<RasterImage>(std::string(), std::move(form), params);
}

PDFObjectArray* PointsArray(const std::vector<Math::Point>& points) {
  // The points (1,2) and (3,4) give 1 2 3 4. The array is a raw allocation handed to the caller.
  auto* array = new PDFObjectArray(points.size() * 2);
  for (const auto& p : points) {
    array->Add_Opt(FiniteReal(p.x));
    array->Add_Opt(FiniteReal(p.y));
  }
  return array;
}

}  // namespace Core::drawn
