// Graphics-state parameter dictionaries (resources of kind 0) and their
// repository. The class keeps the dictionary as read and writes it back
// unchanged; the graphics-state layer replaces it, under this name.
#pragma once

#include <memory>

#include "resources/KeptObject.h"
#include "resources/Resource.h"
#include "resources/ResourceRepository.h"

namespace Core {

class CGraphics_State : public Resource {
 public:
  CGraphics_State() : Resource(kExtGState, 0) {}

 protected:
  void DoLoad(const PDFObject* object, Repository&, std::shared_ptr<PageRepository>) override {
    kept_.Keep(*this, object);
  }
  PDFObject* DoSave(Repository& repository, ISaveContext*) const override { return kept_.Save(*this, repository); }
  void DoUnload() override { kept_.Drop(); }

 private:
  KeptObject kept_;
};

class GraphicsStateRepository : public ResourceRepository<CGraphics_State> {
 public:
  explicit GraphicsStateRepository(Repository& repository) : ResourceRepository<CGraphics_State>(repository) {}
  std::shared_ptr<CGraphics_State> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                                      std::shared_ptr<PageRepository> pages) override;
};

}  // namespace Core
