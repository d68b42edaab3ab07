// What the page's annotation list needs of the document's interactive form:
// the widget a field binds to an annotation dictionary, and the form's
// default appearance (DA) and resources (DR). The form library answers it.
#pragma once

#include <memory>
#include <string>

namespace Core {

class Annotation;
class PDFObjectDict;
class PDFObjectReference;
class PageRepository;

class IAnnotationForm {
 public:
  virtual ~IAnnotationForm() = default;
  // The widget of the field that the dictionary belongs to; null when no
  // field takes it (the element is then kept as read).
  virtual std::shared_ptr<Annotation> BindWidget(const PDFObjectDict& dict, const PDFObjectReference* reference) = 0;
  // The bytes of the form's DA; empty without one.
  virtual std::string GetDefaultAppearance() const = 0;
  // The form's DR; null without one.
  virtual const PDFObjectDict* GetDefaultResources() const = 0;
  // The repository DR loads into, shared by the appearances that name its
  // fonts; null without a DR.
  virtual std::shared_ptr<PageRepository> GetDefaultRepository() const = 0;
};

}  // namespace Core
