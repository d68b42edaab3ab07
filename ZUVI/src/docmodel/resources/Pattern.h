// Patterns (resources of kind 2): tiling patterns (streams) and shading
// patterns (dictionaries), and the repository that makes them from
// /PatternType. A colour needs their pattern type (1 tiling, 2 shading) and
// paint type (1 coloured, 2 uncoloured). The two classes keep the pattern as
// read and write it back unchanged; the pattern layer replaces them, under
// these names.
#pragma once

#include <memory>

#include "resources/KeptObject.h"
#include "resources/Resource.h"
#include "resources/ResourceRepository.h"

namespace Core {

class Pattern : public Resource {
 public:
  Pattern() : Resource(kPattern, 0) {}
  virtual int GetPatternType() const = 0;
  virtual int GetPaintType() const = 0;

 protected:
  void DoLoad(const PDFObject* object, Repository&, std::shared_ptr<PageRepository>) override {
    kept_.Keep(*this, object);
  }
  PDFObject* DoSave(Repository& repository, ISaveContext*) const override { return kept_.Save(*this, repository); }
  void DoUnload() override { kept_.Drop(); }

 private:
  KeptObject kept_;
};

class PatternTiling : public Pattern {
 public:
  int GetPatternType() const override { return 1; }
  int GetPaintType() const override { return paintType_; }

 protected:
  // Reads PaintType (1 when absent or not an integer), which decides whether
  // a colour of the pattern carries components of an underlying space.
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;

 private:
  int paintType_ = 1;
};

class PatternShading : public Pattern {
 public:
  int GetPatternType() const override { return 2; }
  int GetPaintType() const override { return 1; }
};

class PatternRepository : public ResourceRepository<Pattern> {
 public:
  explicit PatternRepository(Repository& repository) : ResourceRepository<Pattern>(repository) {}
  std::shared_ptr<Pattern> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                              std::shared_ptr<PageRepository> pages) override;
};

}  // namespace Core
