// Shadings (resources of kind 3) of the seven shading types and the
// repository that makes them from /ShadingType: the three defined by
// functions, and the four meshes decoded from their stream when loaded.
// Shadings are written back as their reference, an inline one as a copy of
// its object.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "resources/KeptObject.h"
#include "resources/Resource.h"
#include "resources/ResourceRepository.h"
#include "util/Geometry.h"

namespace Core {

class Color;
class ColorSpace;
class Function;
class InputStream;
class PDFFile;
class PDFObjectStream;

// Code of every shading that cannot be read.
constexpr int kShadingErrorCode = 23;

class Shading : public Resource {
 public:
  Shading() : Resource(kShading, 0) {}

  // The shading type, 1 to 7 (hides the resource kind, which Resource::GetType gives).
  virtual int GetType() const = 0;
  virtual Math::Rectangle GetBound() const;

  void SetBackground(std::shared_ptr<Color> background) { m_Background = std::move(background); }

  std::shared_ptr<ColorSpace> m_ColorSpace;
  std::shared_ptr<Color> m_Background;
  bool m_BBoxGiven = false;
  Math::Rectangle m_BBox;
  bool m_AntiAlias = false;

 protected:
  // The common entries; the object resolved must be a dictionary or a stream.
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  PDFObject* DoSave(Repository& repository, ISaveContext*) const override { return kept_.Save(*this, repository); }
  void DoUnload() override {}
  // The dictionary of the resolved object (a stream's own), or a code-23 error.
  static const PDFObjectDict& DictionaryOf(const PDFObject* object, PDFFile& file);

 private:
  KeptObject kept_;
};

class ShadingFunction : public Shading {
 public:
  int GetType() const override { return 1; }
  Math::Rectangle GetBound() const override;
  void SetFunction(std::shared_ptr<Function> function) { m_Function = std::move(function); }

  std::array<float, 4> m_Domain{0, 1, 0, 1};  // x0, x1, y0, y1
  Math::Matrix m_Matrix;
  std::shared_ptr<Function> m_Function;

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  void DoUnload() override { m_Function.reset(); }
};

class ShadingAxial : public Shading {
 public:
  int GetType() const override { return 2; }
  void SetFunction(std::shared_ptr<Function> function) { m_Function = std::move(function); }
  // The matrix that maps (0, 0)-(1, 0) onto the axis.
  void CalcDomainMatrix();

  Math::Matrix m_DomainMatrix;
  std::array<float, 4> m_Coords{};  // x0, y0, x1, y1
  std::array<float, 2> m_Domain{0, 1};
  bool m_ExtendStart = false;
  bool m_ExtendEnd = false;
  std::shared_ptr<Function> m_Function;

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  void DoUnload() override { m_Function.reset(); }
};

class ShadingRadial : public Shading {
 public:
  int GetType() const override { return 3; }
  void SetFunction(std::shared_ptr<Function> function) { m_Function = std::move(function); }

  std::array<float, 6> m_Coords{};  // x0, y0, r0, x1, y1, r1
  std::array<float, 2> m_Domain{0, 1};
  bool m_ExtendStart = false;
  bool m_ExtendEnd = false;
  std::shared_ptr<Function> m_Function;

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  void DoUnload() override { m_Function.reset(); }
};

// Reads the packed values of a mesh stream, most significant bit first.
class ShadingBitBuffer {
 public:
  explicit ShadingBitBuffer(std::shared_ptr<InputStream> source);
  // The next n bits (0 to 32) into out; 0 at the end of the data (out untouched).
  int Read(int n, unsigned* out);
  bool AtEnd() const { return m_LookAhead < 0; }
  // Drops the rest of the current byte.
  void Align() {
    m_Current = 0;
    m_Pending = 0;
  }

  std::shared_ptr<InputStream> m_Source;
  int16_t m_LookAhead = -1;
  int32_t m_Current = 0;
  int32_t m_Pending = 0;

 private:
  int16_t NextByte();
};

// Value helpers of the shading loaders.
struct PDFObjectLoad {
  static std::vector<float> LoadDecodeData(const PDFObject* object, PDFFile& file);
  static int32_t GetPDFObjectInt(const PDFObject* object, PDFFile& file);
  static float GetPDFObjectReal(const PDFObject* object, PDFFile& file);
  static std::vector<std::shared_ptr<Function>> LoadFunctionsData(const PDFObject* object, PDFFile& file);
  static std::shared_ptr<Function> LoadFunctionData(const PDFObject* object, PDFFile& file);
};

// Triangle meshes (types 4 and 5): free-form ones decoded into whole triangles
// (three vertices each, shared edges resolved), lattices into rows of vertices.
class ShadingGouraud : public Shading {
 public:
  struct Vertex {
    Math::Point point;
    std::vector<float> values;
  };

  void SetFunction(std::shared_ptr<Function> function) { m_Function = std::move(function); }

  int m_BitsPerCoordinate = 0;
  int m_BitsPerComponent = 0;
  int m_BitsPerFlag = 0;
  std::vector<float> m_Decode;
  std::vector<Vertex> m_Vertices;
  int m_ColorValuesPerVertex = 0;
  float m_CoordinateMax = 0;
  float m_ComponentMax = 0;
  std::shared_ptr<Function> m_Function;

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  void DoUnload() override {}
  void LoadAllVertices(PDFObjectStream* stream, PDFFile& file);
  // False when the data ends inside the vertex.
  bool LoadVertex(ShadingBitBuffer* bits, Vertex* vertex);
  // One record (type 4) or one row (type 5).
  virtual void LoadVertices(ShadingBitBuffer* bits) = 0;
  // Type 5 has no flags.
  virtual bool HasFlags() const { return true; }
};

class ShadingFreeGouraud : public ShadingGouraud {
 public:
  int GetType() const override { return 4; }

 protected:
  void LoadVertices(ShadingBitBuffer* bits) override;

 private:
  // The last triangle (va, vb, vc); none before the first flag-0 record.
  bool haveTriangle_ = false;
  Vertex va_, vb_, vc_;
};

class ShadingLatticeGouraud : public ShadingGouraud {
 public:
  int GetType() const override { return 5; }

  int m_VerticesPerRow = 0;

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  void LoadVertices(ShadingBitBuffer* bits) override;
  bool HasFlags() const override { return false; }
};

// Patch meshes (types 6 and 7).
class ShadingPatch : public Shading {
 public:
  struct Patch {
    // p_ij at 4 i + j.
    std::array<Math::Point, 16> points{};
    // c0 at p00, c1 at p03, c2 at p33, c3 at p30.
    std::array<std::vector<float>, 4> colors;
  };

  void SetFunction(std::shared_ptr<Function> function) { m_Function = std::move(function); }

  int m_BitsPerCoordinate = 0;
  int m_BitsPerComponent = 0;
  int m_BitsPerFlag = 0;
  float m_CoordinateMax = 0;
  float m_ComponentMax = 0;
  int m_ColorValuesPerVertex = 0;
  std::vector<std::shared_ptr<Patch>> m_Patches;
  std::vector<float> m_Decode;
  std::shared_ptr<Function> m_Function;

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  void DoUnload() override {
    m_Function.reset();
    m_Decode.clear();
  }
  void LoadAllPatches(PDFObjectStream* stream, PDFFile& file);
  bool LoadCoord(ShadingBitBuffer* bits, Math::Point* point);
  bool LoadColor(ShadingBitBuffer* bits, std::vector<float>* color);
  // The next patch, or null when it is dropped (no edge to share, or cut off).
  std::shared_ptr<Patch> LoadPatch(ShadingBitBuffer* bits);
  virtual bool IsTensor() const = 0;
};

class ShadingCoonsPatch : public ShadingPatch {
 public:
  int GetType() const override { return 6; }

 protected:
  bool IsTensor() const override { return false; }
};

class ShadingTensorPatch : public ShadingPatch {
 public:
  int GetType() const override { return 7; }

 protected:
  bool IsTensor() const override { return true; }
};

class ShadingRepository : public ResourceRepository<Shading> {
 public:
  explicit ShadingRepository(Repository& repository) : ResourceRepository<Shading>(repository) {}
  std::shared_ptr<Shading> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                              std::shared_ptr<PageRepository> pages) override;
};

}  // namespace Core
