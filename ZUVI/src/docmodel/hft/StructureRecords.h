// The handles of the document's structures: bookmarks, file specifications,
// optional-content groups and order nodes. Each one that points into the
// document holds the document's life link, never a counted reference: once
// the document is gone the handle only answers that it is.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document-structure/FileReference.h"
#include "document-structure/OCProperties.h"
#include "document-structure/PDFOutlineHierarchy.h"
#include "hft/DocumentRecords.h"

struct _PDBookmarkRec : ::DazedIver::HandleRecord {
  using Node = ::Core::PDFOutlineHierarchy::Node;
  _PDBookmarkRec() = default;
  _PDBookmarkRec(std::weak_ptr<::DazedIver::DocumentLife> l, ::Core::PDFOutlineHierarchy* o, Node* n,
                 uint64_t seen)
      : life(std::move(l)), outline(o), node(n), generation(seen) {}
  const void* ModelObject() const override { return node ? static_cast<const void*>(node) : outline; }

  std::weak_ptr<::DazedIver::DocumentLife> life;
  ::Core::PDFOutlineHierarchy* outline = nullptr;
  // Null for the root handle.
  Node* node = nullptr;
  // The outline generation at which the node was last seen in the outline.
  uint64_t generation = 0;
};

struct _PDFileSpecRec : ::DazedIver::HandleRecord {
  explicit _PDFileSpecRec(std::shared_ptr<::Core::PDFFileSpecification> s = nullptr) : spec(std::move(s)) {}
  const void* ModelObject() const override { return spec ? static_cast<const void*>(spec.get()) : this; }

  std::shared_ptr<::Core::PDFFileSpecification> spec;
};

struct _PDOCGRec : ::DazedIver::HandleRecord {
  _PDOCGRec() = default;
  _PDOCGRec(std::weak_ptr<::DazedIver::DocumentLife> l, ::Core::OCG* g) : life(std::move(l)), group(g) {}
  const void* ModelObject() const override { return group ? static_cast<const void*>(group) : this; }

  std::weak_ptr<::DazedIver::DocumentLife> life;
  // Belongs to the document's optional-content properties.
  ::Core::OCG* group = nullptr;
};

struct _PDOCOrderNodeRec : ::DazedIver::HandleRecord {
  _PDOCOrderNodeRec() = default;
  _PDOCOrderNodeRec(std::shared_ptr<::Core::OCGTreeNode> n, std::weak_ptr<::DazedIver::DocumentLife> l, bool b)
      : node(std::move(n)), life(std::move(l)), bound(b) {}
  const void* ModelObject() const override { return node ? static_cast<const void*>(node.get()) : this; }

  std::shared_ptr<::Core::OCGTreeNode> node;
  // A node made on its own, without a document, is bound to none.
  std::weak_ptr<::DazedIver::DocumentLife> life;
  bool bound = false;
};
