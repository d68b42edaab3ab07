// One node of a document's field tree: its names, flags, default appearance,
// field-level trigger actions, child fields and the widgets that show it.
// A field reads itself from its dictionary, writes itself back (into its
// widget's dictionary when it has exactly one widget) and carries a changed
// mark that climbs to the top-level field. The dictionary as read is kept:
// a rewrite carries over the entries the field neither took nor writes.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Core {

class AcroForm;
class CPDF_Root;
class PDFActionTree;
class PDFFile;
class PDFObject;
class PDFObjectArray;
class PDFObjectDict;
class PDFObjectReference;
class WidgetAnnotation;

struct FieldEvents {
  std::shared_ptr<PDFActionTree> m_Modify;
  std::shared_ptr<PDFActionTree> m_Format;
  std::shared_ptr<PDFActionTree> m_Validate;
  std::shared_ptr<PDFActionTree> m_Calculate;
};

class FormField : public std::enable_shared_from_this<FormField> {
 public:
  enum FieldType : uint32_t { None = 0, Button = 1, Text = 2, Choice = 3, Signature = 4 };

  static constexpr unsigned kReadOnly = 0x1;
  static constexpr unsigned kRequired = 0x2;
  static constexpr unsigned kNoExport = 0x4;
  static constexpr unsigned kPassword = 0x2000;
  static constexpr unsigned kRadio = 0x8000;
  static constexpr unsigned kPushbutton = 0x10000;
  static constexpr unsigned kCombo = 0x20000;

  // Deeper fields are not loaded: the tree's walks recurse once per level.
  static constexpr int kMaxDepth = 256;

  FormField(FormField* parent, AcroForm* form);
  FormField(FormField* parent, const std::wstring& name, unsigned flags, AcroForm* form);
  virtual ~FormField();
  FormField(const FormField&) = delete;
  FormField& operator=(const FormField&) = delete;

  virtual void Commit(const std::wstring& value, std::shared_ptr<WidgetAnnotation> widget);
  virtual void SetValue(const std::wstring& value);
  virtual std::wstring GetValue() const { return std::wstring(); }
  virtual bool Load(const PDFObjectReference& reference, CPDF_Root& root);
  virtual std::shared_ptr<FormField> LoadChild(const PDFObjectReference& reference, CPDF_Root& root);
  virtual std::shared_ptr<WidgetAnnotation> LoadWidget(const PDFObjectDict& dict, PDFObjectReference* reference,
                                                       CPDF_Root& root);
  virtual void Reset();
  virtual void SaveInternal(PDFObjectDict* dict);

  unsigned GetType() const { return m_Type; }
  unsigned GetFlags() const { return m_Flags; }
  void SetFlags(unsigned flags);
  const std::wstring& GetName() const { return m_Name; }
  void SetName(const std::wstring& name);
  const std::wstring& GetUIName() const { return m_UIName; }
  void SetUIName(const std::wstring& name);
  const std::wstring& GetSubmitName() const { return m_SubmitName; }
  void SetSubmitName(const std::wstring& name);
  const std::string& GetDefaultAppearance() const { return m_DefaultAppearance; }
  void SetDefaultAppearance(const std::string& da);
  FieldEvents* GetTriggerEvents() { return &m_Events; }
  std::wstring GetFullName() const;
  bool IsChanged() const { return m_Changed; }
  void SetChanged(bool changed);
  PDFObjectReference* GetReference();
  // The reference without reserving one; null for a field never written.
  const PDFObjectReference* PeekReference() const { return m_Reference.get(); }
  bool IsTypeEqual(const std::shared_ptr<FormField>& other) const;
  bool IsEmpty() const { return m_Kids.empty() && m_Widgets.empty(); }
  // Every widget of the field and of its kids was deleted or went with its
  // page: the field is left out of its parent's Kids and of the form's
  // Fields, and comes back with a widget. False for a field that never had
  // widgets, for one whose Kids as read name widgets of pages never loaded,
  // and for a signature field, whose signature is written with it.
  bool IsLeftWithoutWidgets() const;
  FormField* GetParent() const { return m_Parent; }
  AcroForm* GetForm() const { return m_Form; }
  int GetDepth() const { return m_Depth; }

  std::shared_ptr<FormField> FirstChild() const;
  std::shared_ptr<FormField> NextChild(const std::shared_ptr<FormField>& child) const;
  std::shared_ptr<FormField> GetChild(const std::wstring& name) const;
  std::shared_ptr<FormField> GetChild(PDFObjectReference* reference) const;
  void AddChild(std::shared_ptr<FormField> child);
  std::shared_ptr<FormField> RemoveChild(const std::wstring& name);
  std::shared_ptr<FormField> RemoveChild(const PDFObjectReference& reference);
  std::shared_ptr<FormField> RemoveChild(const std::shared_ptr<FormField>& child);
  const std::vector<std::shared_ptr<FormField>>& GetKids() const { return m_Kids; }

  std::shared_ptr<WidgetAnnotation> FirstWidget() const;
  std::shared_ptr<WidgetAnnotation> NextWidget(const std::shared_ptr<WidgetAnnotation>& widget) const;
  std::shared_ptr<WidgetAnnotation> GetWidget(const PDFObjectReference* reference) const;
  void AddWidget(std::shared_ptr<WidgetAnnotation> widget);
  std::shared_ptr<WidgetAnnotation> RemoveWidget(const PDFObjectReference* reference);
  void RemoveWidget(const std::shared_ptr<WidgetAnnotation>& widget);
  const std::vector<std::shared_ptr<WidgetAnnotation>>& GetWidgets() const { return m_Widgets; }

  std::shared_ptr<FormField> FindField(const PDFObjectReference* reference);

  void LoadKids(const PDFObjectDict* dict, CPDF_Root& root);
  PDFObjectReference* Save();
  PDFObjectDict* SaveTriggerEvents() const;
  PDFObjectArray* SaveKids();

  // The dictionary as read; null for a field never loaded.
  const PDFObjectDict* GetLoadedDictionary() const { return m_Loaded.get(); }
  // Whether the field's keys share one dictionary with its only widget.
  bool IsMergedWithWidget() const;
  // Whether the Kids as read name a widget or field that is not bound here.
  bool HasUnboundKids() const;

 protected:
  // The dictionary behind a reference, or null.
  static const PDFObjectDict* ResolveDict(PDFFile& file, const PDFObject* object);
  // Records that a reader took a key into a member: a rewrite that does not
  // write it leaves it out.
  void Take(const char* key) { m_Taken.insert(key); }
  bool Took(const char* key) const { return m_Taken.count(key) > 0; }
  PDFFile* GetFile() const;
  // The Kids array as read; null for a field that had none.
  const PDFObjectArray* LoadedKids() const;

  // The child of the class T for a Kids element with Kids or FT; the kinds
  // inherit their kind down the tree.
  template <class T>
  std::shared_ptr<FormField> LoadChildOfKind(const PDFObjectReference& reference, CPDF_Root& root) {
    const PDFObjectDict* dict = ResolveKidDict(reference, root);
    if (!dict || !HasKidsOrType(*dict)) return nullptr;
    auto child = std::make_shared<T>(this, m_Form);
    child->Load(reference, root);
    return child;
  }
  static bool HasKidsOrType(const PDFObjectDict& dict);
  const PDFObjectDict* ResolveKidDict(const PDFObjectReference& reference, CPDF_Root& root) const;
  // Attaches a widget as it was read: no rebuild, no changed mark.
  void AttachLoadedWidget(const std::shared_ptr<WidgetAnnotation>& widget);

  FieldType m_Type = None;
  FormField* m_Parent = nullptr;
  std::vector<std::shared_ptr<FormField>> m_Kids;
  std::wstring m_Name;
  std::wstring m_UIName;
  std::wstring m_SubmitName;
  unsigned m_Flags = 0;
  std::string m_DefaultAppearance;
  FieldEvents m_Events;
  std::unique_ptr<PDFObjectReference> m_Reference;
  AcroForm* m_Form = nullptr;
  std::vector<std::shared_ptr<WidgetAnnotation>> m_Widgets;
  bool m_Changed = false;

 private:
  void LoadName(const PDFObjectDict& dict, PDFFile& file);
  void LoadUiName(const PDFObjectDict& dict, PDFFile& file);
  void LoadMappingName(const PDFObjectDict& dict, PDFFile& file);
  void LoadFieldFlags(const PDFObjectDict& dict, PDFFile& file);
  void LoadTriggerEvents(const PDFObjectDict& dict, PDFFile& file, CPDF_Root& root);
  void LoadDefaultAppearance(const PDFObjectDict& dict, PDFFile& file);
  // Copies into the written dictionary the loaded entries this field
  // neither took nor wrote, leaving out the keys of the other side of a
  // dictionary it no longer shares with its widget.
  void KeepUntaken(PDFObjectDict& written, bool separate) const;

  int m_Depth = 0;
  std::unique_ptr<PDFObjectDict> m_Loaded;
  std::set<std::string> m_Taken;
  // Widgets taken out of the field: their Kids entries are not kept.
  std::set<unsigned> m_RemovedWidgets;
};

// Keys that belong to a field, not to its widget, in a dictionary they share.
bool IsFieldKey(const std::string& key);

}  // namespace Core
