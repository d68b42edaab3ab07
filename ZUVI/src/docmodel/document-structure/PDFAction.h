// Actions (ISO 32000-1, 12.6): one object per action dictionary, the chains
// that Next makes of them, and the catalog's older named destinations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "document-structure/ActionForm.h"
#include "document-structure/Destination.h"
#include "objects/PDFObject.h"
#include "structure/edits/Tree.h"

namespace Core {

class CPDF_Root;
class PDFFile;
class PDFFileSpecification;

class PDFAction {
 public:
  enum Type : int {
    Other = 0,
    GoTo = 1,
    GoToR = 2,
    GoToE = 3,
    Launch = 4,
    Thread = 5,
    URI = 6,
    Sound = 7,
    Movie = 8,
    Hide = 9,
    Named = 10,
    ResetForm = 11,
    SubmitForm = 12,
    ImportData = 13,
    JavaScript = 14,
    SetOCGState = 15,
    Rendition = 16,
    Trans = 17,
    GoTo3DView = 18,
  };

  // Keeps a copy of the object (a dictionary or a reference to one).
  PDFAction(CPDF_Root& root, const PDFObject& object, Type type);
  PDFAction(CPDF_Root& root, Type type);
  virtual ~PDFAction() = default;
  PDFAction(const PDFAction&) = delete;
  PDFAction& operator=(const PDFAction&) = delete;

  // Writes SaveToDictionary (next) as a new indirect object; the caller owns
  // the returned reference.
  virtual PDFObjectReference* Save(const PDFObjectReference* next) const;
  virtual bool HasProperties() const { return true; }
  // Type /Action, Next = next when given, every entry of the dictionary the
  // action was loaded from (but Type and Next), then the kind's own entries.
  virtual PDFObjectDict* SaveToDictionary(const PDFObjectReference* next) const;
  // A copy of the loaded dictionary, unchanged, as a new object; null for an
  // action made from values.
  PDFObjectReference* Save() const;

  Type GetType() const { return type_; }
  // The dictionary the action was loaded from, resolved; null when made from
  // values.
  const PDFObjectDict* GetSourceDict() const;
  CPDF_Root& GetRoot() const { return root_; }
  PDFFile& GetFile() const;

 protected:
  // The dictionary being loaded; throws Core::Exception 23 when the object
  // is none.
  const PDFObjectDict& LoadedDict() const;

  Type type_;
  std::shared_ptr<PDFObject> source_;
  CPDF_Root& root_;
};

// A recognised kind kept without looking inside.
class PDFActionStub : public PDFAction {
 public:
  PDFActionStub(CPDF_Root& root, const PDFObject& object, Type type) : PDFAction(root, object, type) {}
};

class PDFActionGoTo : public PDFAction {
 public:
  // Throws Core::Exception: 41 without D, 91 when D names no destination, 40
  // for a malformed destination.
  PDFActionGoTo(CPDF_Root& root, const PDFObject& object);
  PDFActionGoTo(CPDF_Root& root, std::shared_ptr<CPDF_Destination> destination);
  PDFObjectDict* SaveToDictionary(const PDFObjectReference* next) const override;
  std::shared_ptr<CPDF_Destination> GetDestination() const { return destination_; }

 private:
  std::shared_ptr<CPDF_Destination> destination_;
};

class PDFActionGoToR : public PDFAction {
 public:
  // Throws Core::Exception 41 without D or F. A destination given by a name
  // or a string belongs to the target file: it is kept as written.
  PDFActionGoToR(CPDF_Root& root, const PDFObject& object);
  PDFActionGoToR(CPDF_Root& root, std::shared_ptr<CPDF_Destination> destination, const std::string& fileName);
  PDFObjectDict* SaveToDictionary(const PDFObjectReference* next) const override;
  std::shared_ptr<CPDF_Destination> GetDestination() const { return destination_; }
  std::shared_ptr<PDFFileSpecification> GetFileSpec() const { return fileSpec_; }

 private:
  std::shared_ptr<CPDF_Destination> destination_;
  std::shared_ptr<PDFFileSpecification> fileSpec_;
  bool specMade_ = false;
};

class PDFActionGoToE : public PDFAction {
 public:
  enum Relation : int { Parent = 0, Child = 1 };
  // Throws Core::Exception 41 without D.
  PDFActionGoToE(CPDF_Root& root, const PDFObject& object);
  std::shared_ptr<CPDF_Destination> GetDestination() const { return destination_; }
  // The target's N string when the target is a child; null otherwise.
  const PDFObjectString* GetFileName() const { return fileName_.get(); }
  int GetRelation() const { return relation_; }

 private:
  std::shared_ptr<CPDF_Destination> destination_;
  int relation_ = Parent;
  std::unique_ptr<PDFObjectString> fileName_;
};

class PDFActionLaunch : public PDFAction {
 public:
  // Throws Core::Exception 41 without Win and F.
  PDFActionLaunch(CPDF_Root& root, const PDFObject& object);
  PDFActionLaunch(CPDF_Root& root, const std::wstring& path);
  PDFObjectDict* SaveToDictionary(const PDFObjectReference* next) const override;
  std::shared_ptr<PDFFileSpecification> GetFileSpec() const { return fileSpec_; }
  void SetFileSpec(std::shared_ptr<PDFFileSpecification> spec) {
    fileSpec_ = std::move(spec);
    specMade_ = true;
  }

 private:
  std::shared_ptr<PDFFileSpecification> fileSpec_;
  bool specMade_ = false;
};

class PDFActionURI : public PDFAction {
 public:
  // An action without URI has an empty one.
  PDFActionURI(CPDF_Root& root, const PDFObject& object);
  PDFActionURI(CPDF_Root& root, const std::string& uri);
  PDFObjectDict* SaveToDictionary(const PDFObjectReference* next) const override;
  // The bytes of the string, as read.
  const std::string& Get_URI() const { return uri_; }
  void SetURI(const std::string& uri) { uri_ = uri; }

 private:
  std::string uri_;
};

class PDFActionHide : public PDFAction {
 public:
  // Throws Core::Exception 41 without T.
  PDFActionHide(CPDF_Root& root, const PDFObject& object);
  bool IsHide() const { return hide_; }
  std::vector<std::wstring>& GetAnnotationsNames() { return names_; }

 private:
  bool hide_ = true;
  std::vector<std::wstring> names_;
};

class PDFActionNamed : public PDFAction {
 public:
  // Throws Core::Exception 41 without N; an N that is no name gives an
  // empty name.
  PDFActionNamed(CPDF_Root& root, const PDFObject& object);
  PDFObjectDict* SaveToDictionary(const PDFObjectReference* next) const override;
  const std::string& GetActionName() const { return name_; }
  void SetActionName(const std::string& name) { name_ = name; }

 private:
  std::string name_;
};

// The field list and flags that the reset and submit actions share.
class PDFActionFieldList : public PDFAction {
 public:
  // Bit 1 of the flags: the list names the fields left out.
  static constexpr int kExclude = 1;

  PDFActionFieldList(CPDF_Root& root, const PDFObject& object, Type type);
  PDFActionFieldList(CPDF_Root& root, Type type, int flags) : PDFAction(root, type), flags_(flags) {}
  int GetFlags() const { return flags_; }
  std::vector<IActionForm::FieldDesc>& GetFieldDesc() { return fields_; }
  const std::vector<IActionForm::FieldDesc>& GetFieldDesc() const { return fields_; }

 protected:
  // Fields (when the list is not empty) and Flags (when not 0).
  void SaveFields(PDFObjectDict& dict) const;

  std::vector<IActionForm::FieldDesc> fields_;
  int flags_ = 0;
};

class PDFActionResetForm : public PDFActionFieldList {
 public:
  PDFActionResetForm(CPDF_Root& root, const PDFObject& object) : PDFActionFieldList(root, object, ResetForm) {}
  // Resets every field.
  explicit PDFActionResetForm(CPDF_Root& root) : PDFActionFieldList(root, ResetForm, kExclude) {}
  PDFObjectDict* SaveToDictionary(const PDFObjectReference* next) const override;
  void Execute(IActionForm& form) const;
};

class PDFActionSubmitForm : public PDFActionFieldList {
 public:
  PDFActionSubmitForm(CPDF_Root& root, const PDFObject& object);
  // The URL becomes a file specification of the URL file system.
  PDFActionSubmitForm(CPDF_Root& root, const std::string& url);
  PDFObjectDict* SaveToDictionary(const PDFObjectReference* next) const override;
  std::shared_ptr<PDFFileSpecification> GetFileSpec() const { return fileSpec_; }
  // A URL as it stands; a path made absolute against the document's folder;
  // empty without a file specification.
  std::wstring GetServerURL() const;
  static constexpr int kExportFormat = 0x4;
  static constexpr int kSubmitXFDF = 0x20;
  static constexpr int kSubmitPDF = 0x100;
  enum Format : int { kFormatHTML = 0, kFormatFDF = 1, kFormatXFDF = 2, kFormatPDF = 3 };
  int GetFormat() const;
  // Submitting is not done here: 0, nothing changes.
  int Execute(const IActionForm& form) const;

 private:
  std::shared_ptr<PDFFileSpecification> fileSpec_;
  bool specMade_ = false;
};

class PDFActionImportData : public PDFAction {
 public:
  PDFActionImportData(CPDF_Root& root, const PDFObject& object);
  // The path becomes a file specification of the file system.
  PDFActionImportData(CPDF_Root& root, const std::string& path);
  PDFObjectDict* SaveToDictionary(const PDFObjectReference* next) const override;
  std::shared_ptr<PDFFileSpecification> GetFileSpec() const { return fileSpec_; }
  // The path made absolute against the document's folder; empty without a
  // file specification.
  std::wstring GetFilePath() const;
  // Importing is not done here: 0, the form stays as it is.
  int Execute(IActionForm& form) const;

 private:
  std::shared_ptr<PDFFileSpecification> fileSpec_;
  bool specMade_ = false;
};

class PDFActionJavaScript : public PDFAction {
 public:
  // An action without JS has an empty script.
  PDFActionJavaScript(CPDF_Root& root, const PDFObject& object);
  PDFActionJavaScript(CPDF_Root& root, const std::wstring& script);
  PDFObjectDict* SaveToDictionary(const PDFObjectReference* next) const override;
  const std::wstring& GetScript() const { return script_; }
  void SetScript(const std::wstring& script) {
    script_ = script;
    changed_ = true;
  }

 private:
  std::wstring script_;
  bool changed_ = false;
};

// The destination a D or Dest value names: an array, a name looked up among
// the catalogue's named destinations, a string looked up in its Dests name
// tree; null when it names none. Throws Core::Exception 40 for a malformed
// destination.
std::shared_ptr<CPDF_Destination> LookupDestination(CPDF_Root& root, const PDFObject* dest);
// The same, null for a malformed one.
std::shared_ptr<CPDF_Destination> FindDestination(CPDF_Root& root, const PDFObject* dest);

// The text of a string, or of a stream's decoded data, as a PDF text string;
// empty for anything else.
std::wstring ReadTextOrStream(PDFFile& file, const PDFObject* object);

class PDFActionTree {
 public:
  using ActionTree = Tree<std::shared_ptr<PDFAction>>;
  using Node = ActionTree::Node;

  explicit PDFActionTree(CPDF_Root& root) : root_(root) {}

  // A dictionary or a reference to one; anything else gives an empty tree.
  // A Next that leads back to an action of the chain ends that branch.
  static std::shared_ptr<PDFActionTree> CreateTree(CPDF_Root& root, const PDFObject* object);
  // Throws Core::Exception "Invalid Action object" (23) for a non-dictionary.
  static std::shared_ptr<PDFAction> CreateAction(PDFActionTree& tree, const PDFObject& object);

  ActionTree& GetTree() { return tree_; }
  const ActionTree& GetTree() const { return tree_; }
  std::shared_ptr<PDFAction> GetTopAction() const;
  // The reference of the first action as written (the caller owns it); null
  // when the tree is empty.
  PDFObjectReference* Save() const;

  boost::signals2::connection AddChangeHandler(const std::function<void()>& handler) {
    return changed_.connect(handler);
  }

  void AddGoTo(std::shared_ptr<CPDF_Destination> destination);
  void AddGoToR(std::shared_ptr<CPDF_Destination> destination, const std::string& fileName);
  void AddUri(const std::string& uri);
  void AddLaunch(const std::wstring& path);
  void AddJavaScript(const std::wstring& script);
  void MoveNodeAfter(Node* ref, Node* node);
  void MoveNodeBefore(Node* ref, Node* node);
  // The next sibling of the deleted node.
  Node* DeleteNode(Node* node);
  void Clear();
  // Every change counts one generation, so a holder of a node can tell
  // whether the tree may have dropped it since it last looked.
  void ApplyChanges() {
    ++generation_;
    changed_();
  }
  uint64_t GetGeneration() const { return generation_; }

  CPDF_Root& GetRoot() const { return root_; }

 private:
  void Append(std::shared_ptr<PDFAction> action);
  void Load(const PDFObject* object);

  CPDF_Root& root_;
  ActionTree tree_;
  boost::signals2::signal<void()> changed_;
  uint64_t generation_ = 0;
};

class CPDF_Named_Destinations {
 public:
  CPDF_Named_Destinations(PDFFile& file, const PDFObject& dests);
  // A new destination the caller owns, or null. Throws Core::Exception
  // "Destination Wrong Structure" (40) for a dictionary without D.
  CPDF_Destination* Find(const std::string& name) const;
  const PDFObject* GetValue() const { return dests_.get(); }

 private:
  PDFFile& file_;
  std::shared_ptr<PDFObject> dests_;
};

}  // namespace Core
