// The terminal fields that hold values: buttons (push buttons, check boxes,
// radio buttons), text fields and choice fields (list and combo boxes).
#pragma once

#include <string>
#include <vector>

#include "forms/FormField.h"
#include "forms/VariableText.h"

namespace Core {

class ButtonFormField : public FormField {
 public:
  ButtonFormField(FormField* parent, AcroForm* form);
  ButtonFormField(FormField* parent, const std::wstring& name, unsigned flags, AcroForm* form);

  std::wstring GetValue() const override { return m_Value; }
  void SetValue(const std::wstring& value) override;
  std::wstring GetDefaultValue() const { return m_DefaultValue; }
  void SetDefaultValue(const std::wstring& value);
  // The state names as stored: a name read from the file is written back
  // byte for byte while nobody changes it.
  const std::string& GetValueName() const { return m_ValueName; }
  const std::string& GetDefaultValueName() const { return m_DefaultValueName; }

  bool Load(const PDFObjectReference& reference, CPDF_Root& root) override;
  std::shared_ptr<FormField> LoadChild(const PDFObjectReference& reference, CPDF_Root& root) override;
  std::shared_ptr<WidgetAnnotation> LoadWidget(const PDFObjectDict& dict, PDFObjectReference* reference,
                                               CPDF_Root& root) override;
  void Commit(const std::wstring& value, std::shared_ptr<WidgetAnnotation> widget) override;
  // A commit of a state name as its bytes: V and the widgets' AS take them
  // unchanged.
  void CommitState(const std::string& name, const std::shared_ptr<WidgetAnnotation>& widget);
  void Reset() override;
  void SaveInternal(PDFObjectDict* dict) override;

 private:
  std::wstring m_Value;
  std::wstring m_DefaultValue;
  std::string m_ValueName;
  std::string m_DefaultValueName;
};

// What text and choice fields share: a value shown as variable text, with
// its default, alignment, default style and rich value.
class VariableTextFormField : public FormField {
 public:
  using FormField::FormField;

  std::wstring GetValue() const override { return m_Value; }
  std::wstring GetDefaultValue() const { return m_DefaultValue; }
  void SetDefaultValue(const std::wstring& value);
  VariableText::Quadding GetQuadding() const { return m_Quadding; }
  void SetQuadding(VariableText::Quadding quadding);
  const std::string& GetDefaultStyle() const { return m_DefaultStyle; }
  const std::string& GetRichValue() const { return m_RichValue; }

 protected:
  // FT, DV, V, Q, DS and RV, each taken when read.
  void LoadVariableText(PDFFile& file, const PDFObjectDict& dict);
  // V and DV, when not empty.
  void SaveValues(PDFObjectDict* dict) const;
  // Q and DS, when set or read.
  void SaveQuaddingAndStyle(PDFObjectDict* dict) const;
  // RV, when set or read.
  void SaveRichValue(PDFObjectDict* dict) const;

  std::wstring m_Value;
  std::wstring m_DefaultValue;
  VariableText::Quadding m_Quadding = VariableText::Left;
  std::string m_DefaultStyle;
  std::string m_RichValue;
};

class TextFormField : public VariableTextFormField {
 public:
  TextFormField(FormField* parent, AcroForm* form);
  TextFormField(FormField* parent, const std::wstring& name, unsigned flags, AcroForm* form);

  void SetValue(const std::wstring& value) override;
  // A negative limit is none: no /MaxLen is written.
  static constexpr int kNoMaxLen = -1;
  int GetMaxLen() const { return m_MaxLen; }
  void SetMaxLen(int maxLen);

  bool Load(const PDFObjectReference& reference, CPDF_Root& root) override;
  std::shared_ptr<FormField> LoadChild(const PDFObjectReference& reference, CPDF_Root& root) override;
  std::shared_ptr<WidgetAnnotation> LoadWidget(const PDFObjectDict& dict, PDFObjectReference* reference,
                                               CPDF_Root& root) override;
  void Commit(const std::wstring& value, std::shared_ptr<WidgetAnnotation> widget) override;
  void Reset() override;
  void SaveInternal(PDFObjectDict* dict) override;

 private:
  int m_MaxLen = 0;
};

class ChoiceFormField : public VariableTextFormField {
 public:
  struct Option {
    std::wstring exportValue;
    std::wstring value;
    bool selected = false;
  };
  static constexpr unsigned kNoSelection = 0xFFFFFFFFu;

  ChoiceFormField(FormField* parent, AcroForm* form);
  ChoiceFormField(FormField* parent, const std::wstring& name, unsigned flags, AcroForm* form);

  void SetValue(const std::wstring& value) override;
  int GetTopIndex() const { return m_TopIndex; }
  void SetTopIndex(int index);
  unsigned long GetOptionsCount() const { return m_Options.size(); }
  Option GetOption(unsigned long index) const { return m_Options[index]; }
  Option GetOption(const std::wstring& value) const;
  void AddOption(const Option& option);
  void InsertOption(unsigned long index, const Option& option);
  void RemoveOption(unsigned long index);
  void RemoveOption(const std::wstring& value);
  unsigned GetSelection() const;
  void SetSelection(unsigned index);

  bool Load(const PDFObjectReference& reference, CPDF_Root& root) override;
  std::shared_ptr<FormField> LoadChild(const PDFObjectReference& reference, CPDF_Root& root) override;
  std::shared_ptr<WidgetAnnotation> LoadWidget(const PDFObjectDict& dict, PDFObjectReference* reference,
                                               CPDF_Root& root) override;
  void Commit(const std::wstring& value, std::shared_ptr<WidgetAnnotation> widget) override;
  void Reset() override;
  void SaveInternal(PDFObjectDict* dict) override;

 private:
  std::vector<Option> m_Options;
  int m_TopIndex = 0;
  std::vector<unsigned> m_Selection;
};

}  // namespace Core
