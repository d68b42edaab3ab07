// The document outline (ISO 32000-1, 12.3.3): a tree whose root stands for the
// outline dictionary and whose nodes hold the references of the item
// dictionaries. Queries read the item dictionaries each time; every change is
// an undoable action that edits them in place, so there is no save step.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "document-structure/Destination.h"
#include "structure/edits/ChangeDictionaryEntryAction.h"
#include "structure/edits/MultipleAction.h"
#include "document-structure/PDFAction.h"
#include "objects/PDFObject.h"
#include "structure/edits/Tree.h"

namespace Core {

class CPDF_Root;
class PDFFile;

class PDFOutlineHierarchy {
 public:
  using OutlineTree = Tree<std::shared_ptr<PDFObjectReference>>;
  using Node = OutlineTree::Node;

  // Reads the whole outline without recursion. Malformed links are read as
  // absent with a log line; an item reached twice (a cycle) throws
  // Core::Exception code 38, as does an outline dictionary that is none.
  PDFOutlineHierarchy(PDFFile& file, CPDF_Root& root, const PDFObjectReference& outlines);

  OutlineTree& GetTree() { return tree_; }
  CPDF_Root& GetCPDF_Root() const { return root_; }
  Node* GetRootNode() { return tree_.GetRoot(); }

  // Null for a top-level item.
  Node* GetParentNode(Node* node) const;
  // Null reads the outline dictionary's children.
  Node* GetFirstChild(Node* node);
  Node* GetLastChild(Node* node);
  Node* GetPrevNode(Node* node) const { return node ? node->prev : nullptr; }
  Node* GetNextNode(Node* node) const { return node ? node->next : nullptr; }

  std::wstring GetNodeTitle(Node* node) const;
  int GetCount(Node* node) const;
  bool IsExpanded(Node* node) const { return GetCount(node) > 0; }
  std::shared_ptr<CPDF_Destination> GetDestination(Node* node) const;
  std::shared_ptr<PDFActionTree> GetActionTree(Node* node) const;
  uint32_t GetColor(Node* node) const;
  // Whether the item has a colour of its own (a C entry of three numbers).
  bool HasColor(Node* node) const;
  int GetStyle(Node* node) const;

  // Each returns a new action that the caller runs with Do and owns.
  RollableAction* CreateChangeTitleAction(Node* node, const std::wstring& title);
  RollableAction* CreateChangeDestinationAction(Node* node, const CPDF_Destination& destination);
  RollableAction* CreateChangeActionTree(Node* node, const PDFActionTree& actions);
  RollableAction* CreateRemoveDestinationAction(Node* node);
  RollableAction* CreateChangeColorAction(Node* node, uint32_t argb);
  RollableAction* CreateChangeStyleAction(Node* node, int style);
  RollableAction* CreateChangeCountAction(Node* node, int count);
  RollableAction* CreateChangeParentAction(Node* node, Node* target);
  RollableAction* CreateChangePrevAction(Node* node, Node* target);
  RollableAction* CreateChangeNextAction(Node* node, Node* target);
  RollableAction* CreateChangeFirstAction(Node* node, Node* target);
  RollableAction* CreateChangeLastAction(Node* node, Node* target);
  MultipleAction* CreateInsertAction(Node* parent, Node* after);
  MultipleAction* CreateRemoveAction(Node* node);
  // An empty action (no change) when the move would break the tree: after
  // is the item itself or no child of the new parent, the new parent lies in
  // the item's subtree, or the item is already there.
  MultipleAction* CreateMoveAction(Node* newParent, Node* after, Node* node);
  MultipleAction* IncreaseParentsCountAction(Node* node, int delta);

  void ExpandNode(Node* node);
  void CollapseNode(Node* node);

 private:
  // The counts an action under construction has already set.
  using Overlay = std::map<const Node*, int>;

  void Load(const PDFObjectReference& outlines);
  Node* Real(Node* node) { return node ? node : tree_.GetRoot(); }
  PDFObjectDict* Dict(const Node* node) const;
  RollableAction* Change(Node* node, const char* key, PDFObject* value);
  RollableAction* ChangeLink(Node* node, const char* key, Node* target);
  int CountOf(const Node* node, const Overlay& overlay) const;
  void AddCountWalk(MultipleAction& action, Node* start, int delta, Overlay& overlay);
  void AddUnlink(MultipleAction& action, Node* node);

  PDFFile& file_;
  CPDF_Root& root_;
  OutlineTree tree_;
};

}  // namespace Core
