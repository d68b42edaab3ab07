// What the resource classes that do not interpret their object yet keep of
// it: nothing for an indirect resource (the file holds the object and the
// resource is written back as its reference), a copy for an inline one
// (written back as that copy; a stream, which cannot stand inline, as a new
// indirect object).
#pragma once

#include <memory>

#include "objects/PDFObject.h"

namespace Core {

class Repository;
class Resource;

class KeptObject {
 public:
  // object is the direct object the resource loads from; the resource's
  // reference is already set when it came from one.
  void Keep(const Resource& resource, const PDFObject* object);
  void Drop() { copy_.reset(); }
  // The resource's reference, else the kept copy; null when there is nothing
  // to write. The caller owns the result.
  PDFObject* Save(const Resource& resource, Repository& repository) const;
  const PDFObject* Get() const { return copy_.get(); }

 private:
  std::unique_ptr<PDFObject> copy_;
};

}  // namespace Core
