// Patterns (resources of kind 2): tiling patterns (streams) and shading
// patterns (dictionaries), and the repository that makes them from
// /PatternType. A colour needs their pattern type (1 tiling, 2 shading) and
// paint type (1 coloured, 2 uncoloured). Patterns are read, never written:
// a pattern goes back as the reference it came from (or as a copy of its
// inline object), so whatever of it the model does not carry stays intact.
#pragma once

#include <memory>

#include "resources/KeptObject.h"
#include "resources/Resource.h"
#include "resources/ResourceRepository.h"
#include "util/Geometry.h"

namespace Core {

class CGraphics_State;
class PageElementSequence;
class PageRepository;
class Shading;

class Pattern : public Resource {
 public:
  Pattern() : Resource(kPattern, 0) {}
  virtual int GetPatternType() const = 0;
  virtual int GetPaintType() const = 0;

  const Math::Matrix& GetMatrix() const { return matrix_; }
  void SetMatrix(const Math::Matrix& matrix) { matrix_ = matrix; }

 protected:
  // Keeps the object for writing back and reads the pattern matrix; a Matrix
  // that is not six numbers fails the load ("Array not matrix").
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) override;
  PDFObject* DoSave(Repository& repository, ISaveContext*) const override { return kept_.Save(*this, repository); }
  void DoUnload() override { kept_.Drop(); }

 private:
  KeptObject kept_;
  Math::Matrix matrix_;
};

class PatternTiling : public Pattern {
 public:
  PatternTiling();
  ~PatternTiling() override;

  int GetPatternType() const override { return 1; }
  int GetPaintType() const override { return paintType_; }

  // Read and set directly by the content-element interface.
  int32_t GetTilingType() const { return tilingType_; }
  void SetTilingType(int32_t type) { tilingType_ = type; }
  void SetPaintType(int32_t type) { paintType_ = type; }
  const Math::Rectangle& GetBBox() const { return bbox_; }
  void SetBBox(const Math::Rectangle& box) { bbox_ = box; }
  float GetXStep() const { return xStep_; }
  float GetYStep() const { return yStep_; }
  void SetXStep(float step) { xStep_ = step; }
  void SetYStep(float step) { yStep_ = step; }
  const std::shared_ptr<PageRepository>& GetRepository() const { return resources_; }
  void SetRepository(std::shared_ptr<PageRepository> resources) { resources_ = std::move(resources); }
  // The cell's content, parsed with the pattern's own resources when the
  // pattern loads; empty when no content layer is linked in.
  const std::shared_ptr<PageElementSequence>& GetSequence() const { return content_; }
  void SetSequence(std::shared_ptr<PageElementSequence> content) { content_ = std::move(content); }

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  void DoUnload() override;

 private:
  int32_t paintType_ = 1;
  int32_t tilingType_ = 1;
  Math::Rectangle bbox_;
  float xStep_ = 0;
  float yStep_ = 0;
  std::shared_ptr<PageRepository> resources_;
  std::shared_ptr<PageElementSequence> content_;
};

class PatternShading : public Pattern {
 public:
  PatternShading();
  ~PatternShading() override;

  int GetPatternType() const override { return 2; }
  int GetPaintType() const override { return 1; }

  const std::shared_ptr<Shading>& GetShading() const { return shading_; }
  void SetShading(std::shared_ptr<Shading> shading) { shading_ = std::move(shading); }
  const std::shared_ptr<CGraphics_State>& GetGraphicsState() const { return graphicsState_; }

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  void DoUnload() override;

 private:
  std::shared_ptr<Shading> shading_;
  std::shared_ptr<CGraphics_State> graphicsState_;
};

class PatternRepository : public ResourceRepository<Pattern> {
 public:
  explicit PatternRepository(Repository& repository) : ResourceRepository<Pattern>(repository) {}
  std::shared_ptr<Pattern> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                              std::shared_ptr<PageRepository> pages) override;
};

}  // namespace Core
