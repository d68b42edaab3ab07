// The nine form-field creation tools, each an instance of the creation
// template with its default size and the look of its new field.
#pragma once

#include <string>

#include "AddWidgetParams.h"
#include "Scripts.h"
#include "WidgetCreateInputHandlerBase.h"
#include "bl/FormFieldTools.h"

#define FORMS_DECLARE_TOOL(Class, Name)                                     \
  class Class : public WidgetCreateInputHandlerBase<Class> {                \
   public:                                                                 \
    static constexpr const char kToolName[] = Name;                         \
    BL::FrameSize GetDefaultWidgetSize() const;                             \
    void OnCreateWidget(uint32_t page, const SL::RectF& rect);              \
  };

FORMS_DECLARE_TOOL(CheckBoxCreateInputHandler, "CheckBoxCreate")
FORMS_DECLARE_TOOL(ComboBoxCreateInputHandler, "ComboBoxCreate")
FORMS_DECLARE_TOOL(ListBoxCreateInputHandler, "ListBoxCreate")
FORMS_DECLARE_TOOL(PrintButtonCreateInputHandler, "PrintButtonCreate")
FORMS_DECLARE_TOOL(PushButtonCreateInputHandler, "PushButtonCreate")
FORMS_DECLARE_TOOL(TextFieldCreateInputHandler, "TextFieldCreate")

#undef FORMS_DECLARE_TOOL

class EmailButtonCreateInputHandler : public WidgetCreateInputHandlerBase<EmailButtonCreateInputHandler> {
 public:
  static constexpr const char kToolName[] = "EmailButtonCreate";
  BL::FrameSize GetDefaultWidgetSize() const;
  void OnCreateWidget(uint32_t page, const SL::RectF& rect);
  // Without a record the tool starts with five empty values.
  void OnInitialize(void* data);

 private:
  forms::MailValues values_;
};

class SubmitButtonCreateInputHandler : public WidgetCreateInputHandlerBase<SubmitButtonCreateInputHandler> {
 public:
  static constexpr const char kToolName[] = "SubmitButtonCreate";
  BL::FrameSize GetDefaultWidgetSize() const;
  void OnCreateWidget(uint32_t page, const SL::RectF& rect);
  // data: the address as a null-terminated wide string, or null for none.
  void OnInitialize(void* data);

 private:
  std::wstring address_;
};

// Every widget placed in one activation joins one radio field, with the
// on-states 1, 2, 3 and so on; a new activation makes a new field.
class RadioGroupCreateInputHandler : public WidgetCreateInputHandlerBase<RadioGroupCreateInputHandler> {
 public:
  static constexpr const char kToolName[] = "RadioGroupCreate";
  BL::FrameSize GetDefaultWidgetSize() const;
  void OnCreateWidget(uint32_t page, const SL::RectF& rect);

 private:
  forms::FieldHolder group_;
  uint32_t next_ = 0;
};
