// The content handle and the handles that contents hand out: elements,
// marked-content property lists, the XObjects and shadings that elements
// place, and the optional-content handles that decide their visibility.
#pragma once

#include <memory>
#include <thread>

#include "content/GraphicsParams.h"
#include "content/PageElement.h"
#include "document/OCMembership.h"
#include "document/SequenceLocks.h"
#include "hft/HandleRecord.h"
#include "objects/PDFObject.h"

namespace Core {
class CClipping;
class Color;
class Function;
class ColorSpace;
class Pattern;
class Shading;
class SoftMask;
class XObject;
}  // namespace Core

struct _PDEContentRec : ::DazedIver::HandleRecord {
  // A content over a container's, a form's or a pattern's sequence: no page,
  // no lock.
  explicit _PDEContentRec(std::shared_ptr<::Core::PageElementSequence> s) : sequence(std::move(s)) {}
  // A page's content: holds the page handle and the lock until destroyed.
  _PDEContentRec(_PDPageRec* page, std::unique_ptr<::Core::ISequenceLock> lock);
  ~_PDEContentRec() override;

  std::shared_ptr<::Core::PageElementSequence> sequence;
  _PDPageRec* page = nullptr;
  std::shared_ptr<::Core::ISequenceLock> lock;
  // The thread that asked for the page's content, for the check that it
  // asks for no second one while it holds this.
  std::thread::id holder;
};

struct _PDEElementRec : ::DazedIver::HandleRecord {
  explicit _PDEElementRec(std::shared_ptr<::Core::PageElement> e = nullptr) : element(std::move(e)) {}
  const void* ModelObject() const override { return element ? static_cast<const void*>(element.get()) : this; }

  std::shared_ptr<::Core::PageElement> element;
};

// Not counted: made by PDECreateMarkedProps, destroyed by PDEDestroyMarkedProps.
struct _PDEMarkedPropsRec {
  std::unique_ptr<::Core::PDFObjectDict> dict = std::make_unique<::Core::PDFObjectDict>();
};

struct _PDEXObjectRec : ::DazedIver::HandleRecord {
  explicit _PDEXObjectRec(std::shared_ptr<::Core::XObject> x = nullptr) : xobject(std::move(x)) {}
  const void* ModelObject() const override { return xobject ? static_cast<const void*>(xobject.get()) : this; }

  std::shared_ptr<::Core::XObject> xobject;
  // For a form taken from its Do: its content as read in the text state
  // there, handed out as its content; null where the form's own serves.
  std::shared_ptr<::Core::PageElementSequence> contentAtDo;
};

struct _PDEShadingRec : ::DazedIver::HandleRecord {
  explicit _PDEShadingRec(std::shared_ptr<::Core::Shading> s = nullptr) : shading(std::move(s)) {}
  const void* ModelObject() const override { return shading ? static_cast<const void*>(shading.get()) : this; }

  std::shared_ptr<::Core::Shading> shading;
};

struct _PDOCConfigRec : ::DazedIver::HandleRecord {
  explicit _PDOCConfigRec(std::shared_ptr<::Core::OCConfig> c = nullptr) : config(std::move(c)) {}
  const void* ModelObject() const override { return config ? static_cast<const void*>(config.get()) : this; }

  std::shared_ptr<::Core::OCConfig> config;
  // The order tree's groups belong to the document; empty for a handle made
  // without one.
  std::weak_ptr<::DazedIver::DocumentLife> life;
};

struct _PDOCMDRec : ::DazedIver::HandleRecord {
  explicit _PDOCMDRec(std::shared_ptr<::Core::OCMembership> m = nullptr) : membership(std::move(m)) {}
  const void* ModelObject() const override { return membership ? static_cast<const void*>(membership.get()) : this; }

  std::shared_ptr<::Core::OCMembership> membership;
};

struct _PDEColorSpaceRec : ::DazedIver::HandleRecord {
  explicit _PDEColorSpaceRec(std::shared_ptr<::Core::ColorSpace> s = nullptr) : space(std::move(s)) {}
  const void* ModelObject() const override { return space ? static_cast<const void*>(space.get()) : this; }

  std::shared_ptr<::Core::ColorSpace> space;
};

struct _PDEColorRec : ::DazedIver::HandleRecord {
  explicit _PDEColorRec(std::shared_ptr<::Core::Color> c = nullptr) : color(std::move(c)) {}
  const void* ModelObject() const override { return color ? static_cast<const void*>(color.get()) : this; }

  std::shared_ptr<::Core::Color> color;
};

struct _PDEPatternRec : ::DazedIver::HandleRecord {
  explicit _PDEPatternRec(std::shared_ptr<::Core::Pattern> p = nullptr) : pattern(std::move(p)) {}
  const void* ModelObject() const override { return pattern ? static_cast<const void*>(pattern.get()) : this; }

  std::shared_ptr<::Core::Pattern> pattern;
};

struct _PDEClipRec : ::DazedIver::HandleRecord {
  explicit _PDEClipRec(std::shared_ptr<::Core::CClipping> c = nullptr) : clip(std::move(c)) {}
  const void* ModelObject() const override { return clip ? static_cast<const void*>(clip.get()) : this; }

  std::shared_ptr<::Core::CClipping> clip;
};

// Holds its own parameter set: numbers and dash copied, colours, soft mask
// and clip shared.
struct _PDEGStateRec : ::DazedIver::HandleRecord {
  _PDEGStateRec() = default;
  explicit _PDEGStateRec(const ::Core::GraphicsParams& p) : params(p) {}

  ::Core::GraphicsParams params;
};

struct _PDESoftMaskRec : ::DazedIver::HandleRecord {
  explicit _PDESoftMaskRec(std::shared_ptr<::Core::SoftMask> m = nullptr) : mask(std::move(m)) {}
  const void* ModelObject() const override { return mask ? static_cast<const void*>(mask.get()) : this; }

  std::shared_ptr<::Core::SoftMask> mask;
};

struct _PDEFunctionRec : ::DazedIver::HandleRecord {
  explicit _PDEFunctionRec(std::shared_ptr<::Core::Function> f = nullptr) : function(std::move(f)) {}
  const void* ModelObject() const override { return function ? static_cast<const void*>(function.get()) : this; }

  std::shared_ptr<::Core::Function> function;
};

// A transparency group's description, not a model object: the form that
// takes it copies the values.
struct _PDEXGroupRec : ::DazedIver::HandleRecord {
  static constexpr uint8_t kIsolated = 1;
  static constexpr uint8_t kKnockout = 2;
  _PDEXGroupRec(std::shared_ptr<::Core::ColorSpace> s, uint8_t f) : space(std::move(s)), flags(f) {}

  std::shared_ptr<::Core::ColorSpace> space;
  uint8_t flags = 0;
};
