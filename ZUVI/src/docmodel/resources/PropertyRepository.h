// The repository of optional-content property lists (resources of kind 6):
// dictionaries of /Type /OCG or /OCMD become memberships. The membership
// class needs the document's optional-content properties, so it lives above
// this library; its library installs the factory that makes one. Without a
// factory, property lists give empty.
#pragma once

#include <atomic>
#include <memory>

#include "resources/Resource.h"
#include "resources/ResourceRepository.h"

namespace Core {

class PropertyRepository : public ResourceRepository<Resource> {
 public:
  // A new, unloaded membership (a resource of kind 6).
  using MembershipFactory = std::shared_ptr<Resource> (*)();

  explicit PropertyRepository(Repository& repository) : ResourceRepository<Resource>(repository) {}
  // Process-wide; null removes it.
  static void SetMembershipFactory(MembershipFactory factory) { factory_.store(factory); }
  // A new membership from the installed factory; empty without one.
  static std::shared_ptr<Resource> NewMembership() {
    const MembershipFactory factory = factory_.load();
    return factory ? factory() : nullptr;
  }

  // An indirect membership loads from its reference, so that it records it
  // and finds its group by it; an inline one loads from the dictionary and
  // has no reference.
  std::shared_ptr<Resource> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                               std::shared_ptr<PageRepository> pages) override;

 private:
  static std::atomic<MembershipFactory> factory_;
};

}  // namespace Core
