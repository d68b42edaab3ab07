// Shadings (resources of kind 3) of the seven shading types and the
// repository that makes them from /ShadingType. The classes keep the shading
// as read and write it back unchanged; the shading layer replaces them, under
// these names.
#pragma once

#include <memory>

#include "resources/KeptObject.h"
#include "resources/Resource.h"
#include "resources/ResourceRepository.h"

namespace Core {

class Shading : public Resource {
 public:
  Shading() : Resource(kShading, 0) {}

 protected:
  void DoLoad(const PDFObject* object, Repository&, std::shared_ptr<PageRepository>) override {
    kept_.Keep(*this, object);
  }
  PDFObject* DoSave(Repository& repository, ISaveContext*) const override { return kept_.Save(*this, repository); }
  void DoUnload() override { kept_.Drop(); }

 private:
  KeptObject kept_;
};

class ShadingFunction : public Shading {};
class ShadingAxial : public Shading {};
class ShadingRadial : public Shading {};
class ShadingFreeGouraud : public Shading {};
class ShadingLatticeGouraud : public Shading {};
class ShadingCoonsPatch : public Shading {};
class ShadingTensorPatch : public Shading {};

class ShadingRepository : public ResourceRepository<Shading> {
 public:
  explicit ShadingRepository(Repository& repository) : ResourceRepository<Shading>(repository) {}
  std::shared_ptr<Shading> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                              std::shared_ptr<PageRepository> pages) override;
};

}  // namespace Core
