// The widgets of the field kinds, each building its own appearance in the
// frame every widget shares: buttons (push buttons with captions and icons,
// check boxes and radio buttons with their marks in each state), text
// widgets (the value laid out as variable text), choice widgets (a list
// of options with the selected one highlighted, or a combo box's edit text)
// and signature widgets (the signer and date, and an icon above them).
#pragma once

#include <memory>
#include <set>
#include <string>

#include "forms/VariableText.h"
#include "forms/WidgetAnnotation.h"

namespace Core {

class ChoiceFormField;
class RasterImage;
class SignatureFormField;
class TextFormField;
class TextObject;
class XObjectForm;

// The widest the combo button strip and the list scroll strip get.
inline constexpr float kButtonStripWidth = 12.0f;

class ButtonWidgetAnnotation : public WidgetAnnotation {
 public:
  ButtonWidgetAnnotation(Repository& repository, CPDF_Root& root) : WidgetAnnotation(repository, root) {}

  bool IsPush() const;
  bool IsRadio() const;
  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  void SetState(State state) override;
  void SetValue(const std::string& name);
  std::string GetValue() const;
  const std::set<std::string>& GetStateNames() const { return names_; }
  void SetCaptionText(const std::wstring& caption);
  void ToggleState();
  // A widget whose file appearance held no streams (states named with
  // empty dictionaries) draws nothing: a commit gives the states it names
  // appearances of its own.
  void EnsureStateAppearances();
  void Rebuild() override;
  using WidgetAnnotation::RebuildAppearance;
  std::shared_ptr<RasterImage> RebuildAppearance(std::shared_ptr<RasterImage> image, const std::string& name,
                                                 const std::wstring& caption, const std::shared_ptr<XObject>& icon);
  void ApplyBorder(const std::shared_ptr<XObjectForm>& form) override;

 private:
  unsigned Flags() const;
  void PlaceCaption(const std::shared_ptr<XObjectForm>& form, const std::string& name, const std::wstring& caption,
                    const Math::Rectangle& box);
  void PlaceIcon(const std::shared_ptr<XObjectForm>& form, const std::shared_ptr<XObject>& icon,
                 const Math::Rectangle& box);
  std::shared_ptr<class CClipping> BuildClipping() const;

  std::set<std::string> names_;
};

class TextWidgetAnnotation : public WidgetAnnotation, public VariableText {
 public:
  TextWidgetAnnotation(Repository& repository, CPDF_Root& root)
      : WidgetAnnotation(repository, root), VariableText(repository) {}

  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  void Rebuild() override;
  void SetText(const std::wstring& text) override;
  void SetMaxLen(unsigned n) override;
  bool NeedRebuild() const { return !HasTextObject(); }
  bool IsMultiline() const;
  bool IsPasswordField() const;
  bool IsCombField() const;
  VariableText::Quadding GetQuadding() const;
  // The field's flag or quadding, then a rebuild; the widget is marked changed.
  void SetMultiline(bool on);
  void SetPasswordField(bool on);
  void SetQuadding(VariableText::Quadding quadding);

  // Page points in, page geometry out.
  void SetCaretPosition(const Math::Point& p);
  unsigned SetSelectorPosition(const Math::Point& p);
  Math::Rectangle GetCaretRect() const;
  unsigned GetSymbolAtPoint(const Math::Point& p) const;
  Math::Tetragon GetCharQuad(unsigned i) const;
  using VariableText::SetCaretPosition;
  using VariableText::SetSelectorPosition;

 private:
  void BuildVariableText(const std::shared_ptr<XObjectForm>& form);
  TextFormField* Field() const;
};

class ChoiceWidgetAnnotation : public WidgetAnnotation, public VariableText {
 public:
  class SelChangeCommand;

  ChoiceWidgetAnnotation(Repository& repository, CPDF_Root& root)
      : WidgetAnnotation(repository, root), VariableText(repository) {}
  // The drop-down list of a combo box: the source's field, selection,
  // colours and border width, laid out as a list that hangs from the top
  // edge of its rectangle (listOnly: whatever the field's Combo flag says).
  // Its rectangle, rotation and font are the caller's to set.
  ChoiceWidgetAnnotation(ChoiceWidgetAnnotation& source, bool listOnly);

  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  void Rebuild() override;
  void UpdateValue() override;
  void SetText(const std::wstring& text) override;
  bool IsComboBox() const;
  bool IsEditable() const;
  void SetEditable(bool on);
  bool IsDropDown() const { return dropDown_; }
  bool NeedRebuild() const;
  VariableText::Quadding GetQuadding() const;
  void SetQuadding(VariableText::Quadding quadding);
  unsigned long GetOptionsCount() const;

  int GetSelection() const { return selection_; }
  std::wstring GetSelectionText() const;
  void SetSel(int index);
  void SetSel(const std::wstring& text);
  void SetSelInternal(int index);
  void SetSelInternal(const std::wstring& text);
  // Undoable: the change goes into the widget's history.
  void SetSelection(int index);
  // The option under a page point, selected undoably; its index, or a
  // negative number (nothing changed) when there is none.
  int SetSelection(const Math::Point& p);
  // The option row under a page point, -1 for none (always for a combo box).
  int GetOptionAtPoint(const Math::Point& p);
  // Whether a page point lies over the strip a combo box keeps at its right.
  bool HitTestComboButton(const Math::Point& p) const;
  void SetCaretPosition(const Math::Point& p);
  unsigned SetSelectorPosition(const Math::Point& p);
  Math::Rectangle GetCaretRect() const;
  unsigned GetSymbolAtPoint(const Math::Point& p) const;
  Math::Tetragon GetCharQuad(unsigned i) const;
  using VariableText::SetCaretPosition;
  using VariableText::SetSelectorPosition;
  int GetTopIndex() const { return topIndex_; }
  void SetTopIndex(int index);
  int GetVisibleCount() const { return visibleCount_; }
  bool HasListScroll() const;
  const Math::Rectangle& GetSelectionRect() const { return selectionRect_; }
  const std::shared_ptr<TextObject>& GetOptions() const { return options_; }

 private:
  ChoiceFormField* Field() const;
  void BuildVariableText(const std::shared_ptr<XObjectForm>& form);
  std::shared_ptr<TextObject> BuildOptions(const std::shared_ptr<XObjectForm>& form);
  // A drop-down list keeps its top edge and takes the height of its rows.
  void FitDropDown(const std::shared_ptr<XObjectForm>& form, float inset, float total);
  // A list's top row moved so that the chosen row is among the shown ones.
  void ScrollToSelection();

  bool listOnly_ = false;
  bool dropDown_ = false;
  int selection_ = -1;
  Math::Rectangle selectionRect_;
  std::shared_ptr<TextObject> options_;
  bool needScroll_ = false;
  int visibleCount_ = 0;
  int topIndex_ = 0;
};

class SignatureWidgetAnnotation : public WidgetAnnotation, public VariableText {
 public:
  SignatureWidgetAnnotation(Repository& repository, CPDF_Root& root)
      : WidgetAnnotation(repository, root), VariableText(repository) {}

  bool Load(const PDFObjectDict& dict, const PDFObjectReference* reference) override;
  void Rebuild() override;
  // The parent when it is a signature field.
  SignatureFormField* GetSignatureField() const;
  // Draws the signer and date at the bottom of box and raises box.bottom
  // above them.
  void AddTextToAppearance(const std::shared_ptr<XObjectForm>& form, Math::Rectangle& box);
  // The icon scaled to fill box one way, keeping its aspect, and centred
  // the other way.
  void AddImageToAppearance(const std::shared_ptr<XObjectForm>& form, const Math::Rectangle& box,
                            const std::shared_ptr<XObject>& icon);
  std::wstring GetSignerAndDate() const;
  void AlignSignerAndDate(const std::shared_ptr<TextObject>& text, Math::Rectangle& box);
  bool GetShowSignerText() const { return showSignerText_; }
  // The icon (or none) and whether the signer text shows, then a rebuild.
  void SetAppearanceParams(const std::shared_ptr<XObject>& icon, bool showSignerText);

 private:
  bool showSignerText_ = true;
};

}  // namespace Core
