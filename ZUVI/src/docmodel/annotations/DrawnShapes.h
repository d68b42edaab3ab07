// What the drawn markup kinds (ink, lines, polygons, squares, redactions,
// text markup) share: reading numbers and arrays that may come through
// references, writing numbers that are always finite, and wrapping a drawn
// path into a form XObject that becomes an annotation's appearance.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "content/GraphicsParams.h"
#include "util/Geometry.h"

namespace Core {

class Annotation;
class BorderStyle;
class BorderEffect;
class Color;
class PDFFile;
class PDFObject;
class PDFObjectArray;
class PDFObjectDict;
class PDFObjectReal;
class RasterImage;
class Repository;
class VectorImage;
class XObjectForm;

namespace drawn {

// The default colour of new shapes and of a fill without an interior colour.
constexpr float kDefaultRed = 0.301f;
constexpr float kDefaultGreen = 0.509f;
constexpr float kDefaultBlue = 0.721f;

// The value behind a reference (or the object itself); null when unresolved.
const PDFObject* Resolve(const PDFObject* object, PDFFile& file);
// The array an entry holds, directly or through a reference.
const PDFObjectArray* ArrayOf(const PDFObjectDict& dict, const char* key, PDFFile& file);
const PDFObjectDict* DictOf(const PDFObjectDict& dict, const char* key, PDFFile& file);
// True and the value for an integer or real that is finite.
bool ReadNumber(const PDFObject* object, float& value);
// A real that a file can hold: a non-finite value is written as 0.
PDFObjectReal* FiniteReal(float value);
float Finite(float value);
// An opacity clamped to what an ExtGState accepts.
float Alpha(float opacity);

// /BS as lines, polygons and squares read it: a dictionary loads a new
// style, falling back to the default when it fails; an absent key gives the
// default; any other value leaves the style as it was. The default is made
// from /Border's width and dash when the style is empty.
void LoadBorderStyle(const PDFObjectDict& dict, PDFFile& file, Annotation& annotation,
                     std::shared_ptr<BorderStyle>& style);
std::shared_ptr<BorderStyle> DefaultBorderStyle(const Annotation& annotation, const std::shared_ptr<BorderStyle>& style);
// /BE: a dictionary loads a new effect (empty when that fails); any other
// value leaves it as it was.
void LoadBorderEffect(const PDFObjectDict& dict, PDFFile& file, std::shared_ptr<BorderEffect>& effect);

// The parameters of a rebuilt outline: stroke in the colour given (the
// default black stays without one), the opacity as both alphas, the style's
// width (1 without one) and, for a dashed style, its dash.
GraphicsParams OutlineParams(const std::shared_ptr<Color>& stroke, float opacity,
                             const std::shared_ptr<BorderStyle>& style);

// A form over bbox holding the path, with its own resources over the
// document's repository, wrapped in an image with the given parameters.
std::shared_ptr<XObjectForm> NewForm(Repository& repository, const Math::Rectangle& bbox);
// The form a rebuilt appearance draws into: the current appearance's form,
// emptied and marked changed, so the appearance keeps its object; without
// one, a new transparency group with its own resources over the repository.
std::shared_ptr<XObjectForm> EmptiedOrNewForm(const std::shared_ptr<RasterImage>& current, Repository& repository);
void AppendElement(const std::shared_ptr<XObjectForm>& form, std::shared_ptr<VectorImage> path);
std::shared_ptr<RasterImage> WrapForm(std::shared_ptr<XObjectForm> form, const GraphicsParams& params);

// A point array's reals x y ... for the points given.
PDFObjectArray* PointsArray(const std::vector<Math::Point>& points);

}  // namespace drawn
}  // namespace Core
