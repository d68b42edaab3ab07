// Images and shadings as page elements (inline images, XObjects drawn with
// Do, shadings painted with sh) and the soft mask of a graphics state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/VectorImage.h"
#include "filters/bytestreams/ByteStreams.h"
#include "resources/ColorSpace.h"
#include "resources/GraphicsState.h"

namespace Core {

class Color;
class Function;
class Image;
class PDFObject;
class PDFObjectDict;
class Shading;
class XObject;
class XObjectForm;

class InlineImage : public GraphicsObject {
 public:
  // Reads the image from the data after ID; the stream is left after the
  // image data (after its EI when the image could not be decoded).
  InlineImage(const PDFObjectDict& dict, std::shared_ptr<InputStream> data, std::shared_ptr<PageRepository> resources,
              const GraphicsParams& params, PDFFile& file);
  InlineImage(std::shared_ptr<Image> image, const GraphicsParams& params);
  ~InlineImage() override;

  void Load(const PDFObjectDict& dict, std::shared_ptr<InputStream> data, std::shared_ptr<PageRepository> resources,
            PDFFile& file);
  // False when the image is too large to hold; the samples not read stay 0.
  bool LoadImageData(InputStream& data, int width, int height, std::shared_ptr<ColorSpace> space, int bits,
                     RenderingIntent intent, bool mask, std::vector<Range> decode, bool interpolate);

  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) override;
  Math::Rectangle GetRect() const override { return Math::Rectangle(0.0f, 1.0f, 1.0f, 0.0f); }
  int GetType() const override { return kElementInlineImage; }
  bool IsNeedInterpolation(const Math::Matrix& m) const;

  // Whether the image is kept as read because it could not be decoded.
  bool IsRaw() const { return m_RawDict != nullptr; }

  std::shared_ptr<Image> m_Image;

 private:
  void SaveRaw(OutputBuffer& out, const std::shared_ptr<PageRepository>& resources) const;

  // An image that could not be decoded: its dictionary and data as read, and
  // the colour space its name gave, if any.
  std::unique_ptr<PDFObjectDict> m_RawDict;
  std::vector<uint8_t> m_RawData;
  std::shared_ptr<ColorSpace> m_RawSpace;
};

class RasterImage : public GraphicsObject {
 public:
  RasterImage(std::string name, std::shared_ptr<XObject> xobject, const GraphicsParams& params)
      : GraphicsObject(params), m_ResourceName(std::move(name)), m_XObject(std::move(xobject)) {}

  const std::shared_ptr<XObject>& GetXObject() const { return m_XObject; }
  void Load(const std::shared_ptr<PageRepository>& resources);
  void Unload(const std::shared_ptr<PageRepository>& resources);
  bool IsSelected() const { return m_Selected; }
  void SetSelected(bool value) { m_Selected = value; }

  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) override;
  Math::Rectangle GetRect() const override;
  int GetType() const override { return kElementRasterImage; }

  std::string m_ResourceName;
  std::shared_ptr<XObject> m_XObject;
  // A form's content as read in the text state at this Do, which its text
  // takes parameters from; drawn in place of the form's own. Null when the
  // form's own serves.
  std::shared_ptr<PageElementSequence> m_ContentAtDo;
  bool m_Selected = false;
};

// A shading painted with sh, filling the clip in force.
class ShadingImage : public GraphicsObject {
 public:
  ShadingImage(std::string name, std::shared_ptr<Shading> shading, const GraphicsParams& params)
      : GraphicsObject(params), m_ResourceName(std::move(name)), m_Shading(std::move(shading)) {}

  void Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack, PDFFile& file) override;
  // The shading's bounding box, all zero when it has none (or no shading).
  Math::Rectangle GetRect() const override;
  int GetType() const override { return kElementShading; }

  std::string m_ResourceName;
  std::shared_ptr<Shading> m_Shading;
};

class SoftMask : public SoftMaskObject {
 public:
  enum Subtype : int { kAlpha = 0, kLuminosity = 1 };

  void Load(const PDFObject* object, Repository& repository);
  PDFObject* Save(Repository& repository, ISaveContext* context) const override;
  void SetSource(std::shared_ptr<XObject> source) { m_Source = std::move(source); }
  void SetBackdrop(std::shared_ptr<Color> backdrop) { m_Backdrop = std::move(backdrop); }
  void SetTransfer(std::shared_ptr<Function> transfer) { m_Transfer = std::move(transfer); }

  // A mask without /S reads as a luminosity mask, the kind content most often uses.
  int m_Subtype = kLuminosity;
  std::shared_ptr<XObject> m_Source;
  std::shared_ptr<Color> m_Backdrop;
  std::shared_ptr<Function> m_Transfer;
  Math::Matrix m_Matrix;
};

}  // namespace Core
