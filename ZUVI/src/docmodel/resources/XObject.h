// XObjects (resources of kind 4) and the repository that makes them from a
// stream's /Subtype. The classes keep the stream as read and write it back
// unchanged; the image and form layers replace them, under these names.
#pragma once

#include <memory>

#include "resources/KeptObject.h"
#include "resources/Resource.h"
#include "resources/ResourceRepository.h"
#include "util/Geometry.h"

namespace Core {

class XObject : public Resource {
 public:
  enum Family : int { kImage = 0, kForm = 1, kPostScript = 2 };

  XObject() : Resource(kXObject, 0) {}
  virtual int GetFamily() const = 0;
  // What the XObject covers in the space it is drawn in: the unit square for
  // an image, the bounding box through the matrix for a form.
  virtual Math::Rectangle GetBound() const { return Math::Rectangle(); }

 protected:
  void DoLoad(const PDFObject* object, Repository&, std::shared_ptr<PageRepository>) override {
    kept_.Keep(*this, object);
  }
  PDFObject* DoSave(Repository& repository, ISaveContext*) const override { return kept_.Save(*this, repository); }
  void DoUnload() override { kept_.Drop(); }

 private:
  KeptObject kept_;
};

class XObjectImage : public XObject {
 public:
  int GetFamily() const override { return kImage; }
  Math::Rectangle GetBound() const override { return Math::Rectangle(0.0f, 1.0f, 1.0f, 0.0f); }
};

class XObjectForm : public XObject {
 public:
  int GetFamily() const override { return kForm; }
  Math::Rectangle GetBound() const override;

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;

 private:
  Math::Rectangle bbox_;
  Math::Matrix matrix_;
};

class XObjectPostScript : public XObject {
 public:
  int GetFamily() const override { return kPostScript; }
};

class XObjectRepository : public ResourceRepository<XObject> {
 public:
  explicit XObjectRepository(Repository& repository) : ResourceRepository<XObject>(repository) {}
  std::shared_ptr<XObject> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                              std::shared_ptr<PageRepository> pages) override;
};

}  // namespace Core
