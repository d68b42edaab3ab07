// Patterns (resources of kind 2): tiling patterns (streams) and shading
// patterns (dictionaries), and the repository that makes them from
// /PatternType. A colour needs their pattern type (1 tiling, 2 shading) and
// paint type (1 coloured, 2 uncoloured). An unchanged pattern goes back as
// the reference it came from (or as a copy of its inline object), so whatever
// of it the model does not carry stays intact. A changed one is written over
// its own object (every page and form naming it sees the change), from the
// object as read with the changed entries put in.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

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
  void SetMatrix(const Math::Matrix& matrix) {
    matrix_ = matrix;
    modified_ = true;
  }

  // Whether the next save writes the pattern anew: a value was set, or (for a
  // tiling pattern) its cell was edited since it was handed out.
  virtual bool IsChanged() const { return modified_; }
  void MarkModified() { modified_ = true; }

 protected:
  // Keeps the object for writing back and reads the pattern matrix; a Matrix
  // that is not six numbers fails the load ("Array not matrix").
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) override;
  // A changed pattern's object as its writer makes it; otherwise, or when
  // there is nothing to write from, the object as read.
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;
  void DoUnload() override { kept_.Drop(); }

  // The object the pattern was read from: the file's, or the kept inline
  // copy; null when there is none.
  const PDFObject* ObjectAsRead(Repository& repository) const;
  // The pattern's object with its current values, owned by the caller; null
  // when it cannot be made (the pattern is then written as read).
  virtual std::unique_ptr<PDFObject> Write(Repository&, ISaveContext*) const { return nullptr; }
  // The pattern matrix into dict: left out when it is the identity.
  void PutMatrix(PDFObjectDict& dict) const;
  // What the next save should see as unchanged.
  virtual void SavedAsIs() const { modified_ = false; }

 private:
  KeptObject kept_;
  Math::Matrix matrix_;
  mutable bool modified_ = false;
};

class PatternTiling : public Pattern {
 public:
  PatternTiling();
  ~PatternTiling() override;

  int GetPatternType() const override { return 1; }
  int GetPaintType() const override { return paintType_; }

  // Read and set directly by the content-element interface.
  int32_t GetTilingType() const { return tilingType_; }
  void SetTilingType(int32_t type) { Set(tilingType_, type); }
  void SetPaintType(int32_t type) { Set(paintType_, type); }
  const Math::Rectangle& GetBBox() const { return bbox_; }
  void SetBBox(const Math::Rectangle& box) { Set(bbox_, box); }
  float GetXStep() const { return xStep_; }
  float GetYStep() const { return yStep_; }
  void SetXStep(float step) { Set(xStep_, step); }
  void SetYStep(float step) { Set(yStep_, step); }
  const std::shared_ptr<PageRepository>& GetRepository() const { return resources_; }
  void SetRepository(std::shared_ptr<PageRepository> resources) { resources_ = std::move(resources); }
  // The cell's content, parsed with the pattern's own resources when the
  // pattern loads; empty when no content layer is linked in.
  const std::shared_ptr<PageElementSequence>& GetSequence() const { return content_; }
  void SetSequence(std::shared_ptr<PageElementSequence> content) { content_ = std::move(content); }

  // The cell is handed out for reading and editing: what it writes now is
  // noted, so that a save can tell an edited cell from one only read.
  void NoteCellHandedOut();
  bool IsChanged() const override;

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  void DoUnload() override;
  std::unique_ptr<PDFObject> Write(Repository& repository, ISaveContext* context) const override;
  void SavedAsIs() const override;

 private:
  template <class V>
  void Set(V& field, const V& value) {
    field = value;
    MarkModified();
  }
  // The cell's content as the writer writes it; empty when there is no
  // complete tree or no writer.
  std::optional<std::string> WriteCell() const;

  int32_t paintType_ = 1;
  int32_t tilingType_ = 1;
  Math::Rectangle bbox_;
  float xStep_ = 0;
  float yStep_ = 0;
  std::shared_ptr<PageRepository> resources_;
  std::shared_ptr<PageElementSequence> content_;
  // What the cell wrote when it was first handed out (or last saved).
  mutable std::mutex cellLock_;
  mutable std::optional<std::string> cellHandedOut_;
};

class PatternShading : public Pattern {
 public:
  PatternShading();
  ~PatternShading() override;

  int GetPatternType() const override { return 2; }
  int GetPaintType() const override { return 1; }

  const std::shared_ptr<Shading>& GetShading() const { return shading_; }
  void SetShading(std::shared_ptr<Shading> shading) {
    shading_ = std::move(shading);
    MarkModified();
  }
  const std::shared_ptr<CGraphics_State>& GetGraphicsState() const { return graphicsState_; }

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  void DoUnload() override;
  std::unique_ptr<PDFObject> Write(Repository& repository, ISaveContext* context) const override;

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
