// Drawing in the kit's terms over the platform painter: the current
// context's state, transformations, clips, paths, colours, images and text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"
#include "pk/Geometry.h"

namespace pk {

struct PK_API Color {
  // sRGB, not premultiplied, 0..1.
  double red = 0, green = 0, blue = 0, alpha = 1;
  static Color FromARGB(uint32_t argb);
  uint32_t ToARGB() const;
  static Color Black() { return {0, 0, 0, 1}; }
  static Color White() { return {1, 1, 1, 1}; }
  static Color Clear() { return {0, 0, 0, 0}; }
  // The desktop's selection colour.
  static Color SelectedTextBackground();
  // Colours by name ("black", "red", "controlColor", ...); black otherwise.
  static Color Named(const std::string& name);
  friend bool operator==(const Color&, const Color&) = default;
};

enum class CompositingOperation { Clear, Copy, SourceOver, SourceIn, SourceOut, SourceAtop, DestinationOver,
                                  DestinationIn, DestinationOut, DestinationAtop, Xor, PlusDarker, PlusLighter,
                                  Multiply, Screen, Difference };
enum class ImageInterpolation { Default, None, Low, High };

struct PainterHost;

// A bitmap image, in points with a scale for its pixels.
// The platform's named images the kit draws itself (AppKit's names).
inline constexpr const char* kImageNameStopProgressFreestandingTemplate = "NSStopProgressFreestandingTemplate";

class PK_API Image : public ui::Object {
 public:
  // A platform or bundle image by its name (letters, digits, '-' and '_'):
  // the drawing of it in the bundle's Resources/Images (name@2x.png on a
  // screen with two pixels per point), the same object on every call; null
  // for a name without an image. Names ending in "Template" are template
  // images.
  static ui::Ref<Image> ImageNamed(const std::string& name);
  // A template image is a shape (its alpha only counts) that controls
  // draw in the colour of their state; drawn by itself it is black.
  bool IsTemplate() const { return template_; }
  void SetTemplate(bool isTemplate) { template_ = isTemplate; }
  // Null when the file or bytes are missing or not an image.
  static ui::Ref<Image> FromFile(const std::string& path);
  // name.png, or name@2x.png (as scale 2) when only that exists, from dir.
  static ui::Ref<Image> Named(const std::string& dir, const std::string& name);
  static ui::Ref<Image> FromBytes(const void* data, size_t size);
  static ui::Ref<Image> WithSize(Size size, double scale = 1);
  Size GetSize() const;
  int PixelWidth() const;
  int PixelHeight() const;
  uint32_t PixelAt(int x, int y) const;
  // Draws into the image: the context is current until UnlockFocus.
  bool LockFocus();
  void UnlockFocus();
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 protected:
  ~Image() override;

 private:
  Image();
  std::unique_ptr<Impl> impl_;
  bool template_ = false;
};

// The current drawing context (one per thread's drawing, nested by
// lock-focus calls).
class PK_API GraphicsContext {
 public:
  static GraphicsContext* Current();
  bool IsDrawingToScreen() const { return toScreen_; }
  double BackingScale() const { return scale_; }

  void SaveGraphicsState();
  void RestoreGraphicsState();
  void TranslateBy(double dx, double dy);
  void ScaleBy(double sx, double sy);
  void RotateByDegrees(double degrees);
  // The transformation, device = a*x + c*y + tx, b*x + d*y + ty.
  void GetTransform(double m[6]) const;
  void SetTransform(const double m[6]);
  void ClipToRect(Rect r);
  void SetCompositingOperation(CompositingOperation op);
  void SetImageInterpolation(ImageInterpolation interpolation);
  void SetFillColor(Color c);
  void SetStrokeColor(Color c);
  void SetLineWidth(double width);
  void FillRect(Rect r);
  void StrokeRect(Rect r);
  void StrokeLine(Point a, Point b);
  // A path of points: moved to the first, lines through the rest.
  void FillPolygon(const std::vector<Point>& points);
  void DrawImage(const Image* image, Rect into, Rect from, CompositingOperation op, double fraction);
  // The image's shape (its alpha) filled with tint, over what is there.
  void DrawTemplateImage(const Image* image, Rect into, Color tint);
  // The CG-shaped fill colour and rectangle.
  void CGSetFillColor(double r, double g, double b, double a) { SetFillColor({r, g, b, a}); }
  void CGFillRect(Rect r) { FillRect(r); }

  PainterHost* Host() const { return host_; }
  // Contexts are made by the kit's views, windows and images.
  GraphicsContext(PainterHost* host, bool toScreen, double scale);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

 private:
  PainterHost* host_;
  bool toScreen_;
  double scale_;
  GraphicsContext* previous_;
  Color fill_ = Color::Black();
  Color stroke_ = Color::Black();
  double lineWidth_ = 1;
};

}  // namespace pk
