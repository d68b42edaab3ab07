// Optional content at document level (ISO 32000-1, 8.11.4): the groups, the
// default and alternative configurations with their states, radio-button and
// locked groups, and the presentation order tree.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "file/PDFFile.h"
#include "objects/PDFObject.h"

namespace Core {

class OCProperties;

using OCRefLess = PDFFile::RefLess;
using OCRefSet = std::set<PDFObjectReference, OCRefLess>;

class OCG {
 public:
  // A reference or a dictionary; anything else gives an empty group.
  // Malformed Type, Intent and Usage are read as absent, with a log line.
  OCG(PDFFile& file, const PDFObject* object);
  const PDFObjectReference* GetSelfRef() const { return self_.get(); }
  const std::wstring& GetName() const { return name_; }
  void SetName(const std::wstring& name) { name_ = name; }
  std::shared_ptr<PDFObject> GetIntent() const { return intent_; }
  std::shared_ptr<PDFObject> GetUsage() const { return usage_; }
  // Written under its own number when it has one; an empty name is written
  // as an empty string.
  std::shared_ptr<PDFObjectReference> Save();

 private:
  PDFFile& file_;
  std::unique_ptr<PDFObjectReference> self_;
  std::wstring name_;
  std::shared_ptr<PDFObject> intent_;
  std::shared_ptr<PDFObject> usage_;
  std::map<std::string, std::unique_ptr<PDFObject>> others_;
};

class OCGTreeNode {
 public:
  enum ElementType : int { Collection = 0, TextLeaf = 1, OCLeaf = 2 };
  explicit OCGTreeNode(ElementType type) : type_(type) {}
  virtual ~OCGTreeNode() = default;
  // Null when the node writes nothing.
  virtual std::shared_ptr<PDFObject> Save() = 0;
  virtual void BuildCollections(PDFFile& file, const PDFObject* object, OCProperties* properties) = 0;
  ElementType GetType() const { return type_; }

 private:
  ElementType type_;
};

class OCG;

class OCGCollections : public OCGTreeNode {
 public:
  OCGCollections() : OCGTreeNode(Collection) {}
  std::shared_ptr<PDFObject> Save() override;
  // Nested arrays deeper than a bound, or met again, are skipped with a log
  // line.
  void BuildCollections(PDFFile& file, const PDFObject* object, OCProperties* properties) override;
  int GetCount() const { return int(children_.size()); }
  std::shared_ptr<OCGTreeNode> GetChild(int index) const { return children_[size_t(index)]; }
  void AddChild(std::shared_ptr<OCGTreeNode> node) { children_.push_back(std::move(node)); }
  void InsertChild(int index, std::shared_ptr<OCGTreeNode> node);

 private:
  std::vector<std::shared_ptr<OCGTreeNode>> children_;
};

class OCGTreeOCLeaf : public OCGTreeNode {
 public:
  explicit OCGTreeOCLeaf(OCG* group) : OCGTreeNode(OCLeaf), group_(group) {}
  std::shared_ptr<PDFObject> Save() override;
  void BuildCollections(PDFFile&, const PDFObject*, OCProperties*) override {}
  OCG* GetOCG() const { return group_; }
  void SetOCG(OCG* group) { group_ = group; }
  std::wstring GetName() const { return group_ ? group_->GetName() : std::wstring(); }

 private:
  OCG* group_;
};

class OCGTreeTextLeaf : public OCGTreeNode {
 public:
  explicit OCGTreeTextLeaf(const std::wstring& text) : OCGTreeNode(TextLeaf), text_(text) {}
  std::shared_ptr<PDFObject> Save() override { return std::make_shared<PDFObjectLiteral>(text_); }
  void BuildCollections(PDFFile&, const PDFObject*, OCProperties*) override {}
  const std::wstring& GetText() const { return text_; }
  void SetText(const std::wstring& text) { text_ = text; }

 private:
  std::wstring text_;
};

class OCConfig {
 public:
  enum OCState : int { Off = 0, On = 1 };

  // Malformed Intent, ON and OFF (and their elements) are read as absent,
  // with a log line.
  OCConfig(PDFFile& file, const PDFObject* object, OCProperties* properties);
  std::shared_ptr<OCGCollections> GetOrderCollection() const { return order_; }
  bool GetBaseState() const { return baseState_ != "OFF"; }
  static bool GetState(OCState state) { return state == On; }
  bool GetOCGVisibleState(const OCG* group) const;
  void SetOCGVisibleState(const OCG* group, bool on);
  void SetState(const PDFObjectReference& reference, bool on) { states_[reference] = on ? On : Off; }
  bool IsLocked(const OCG* group) const;
  const std::wstring& GetName() const { return name_; }
  const std::wstring& GetCreator() const { return creator_; }
  const std::string& GetBaseStateName() const { return baseState_; }
  const std::map<PDFObjectReference, OCState, OCRefLess>& GetStates() const { return states_; }
  const std::vector<OCRefSet>& GetRBGroups() const { return rbGroups_; }
  const OCRefSet& GetLocked() const { return locked_; }
  std::shared_ptr<PDFObjectReference> Save();
  OCProperties* GetProperties() const { return properties_; }

 private:
  PDFFile& file_;
  OCProperties* properties_;
  std::unique_ptr<PDFObjectReference> self_;
  std::wstring name_, creator_;
  std::shared_ptr<OCGCollections> order_;
  std::map<PDFObjectReference, OCState, OCRefLess> states_;
  std::string baseState_;
  std::vector<OCRefSet> rbGroups_;
  OCRefSet locked_;
  std::shared_ptr<PDFObject> intent_, as_, listMode_;
  std::map<std::string, std::unique_ptr<PDFObject>> others_;
};

class OCProperties {
 public:
  // Throws Core::Exception code 23 without a dictionary, OCGs or D.
  OCProperties(PDFFile& file, const PDFObject* object);
  std::shared_ptr<OCG> GetOCGByReference(const PDFObject* reference) const;
  std::shared_ptr<OCConfig> GetConfig() const { return d_; }
  const std::vector<std::shared_ptr<OCConfig>>& GetConfigs() const { return configs_; }
  int GetCountOCG() const { return int(groups_.size()); }
  std::shared_ptr<OCG> GetFirstOCG() const;
  std::shared_ptr<OCG> GetNextOCG(const OCG* group) const;
  std::shared_ptr<PDFObjectReference> Save();

 private:
  PDFFile& file_;
  std::map<PDFObjectReference, std::shared_ptr<OCG>, OCRefLess> groups_;
  std::shared_ptr<OCConfig> d_;
  std::vector<std::shared_ptr<OCConfig>> configs_;
  std::map<std::string, std::unique_ptr<PDFObject>> others_;
};

}  // namespace Core
