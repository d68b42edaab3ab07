// The application delegate's document entry points, as the command set
// reaches them: the shared application's delegate answers them when it
// derives from AppDocumentsOwner. Main thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "notice-hub/ObjectModel.h"

// Type identity must hold across modules: this is cast to at run time.
#define ORLO_APP_DOCUMENTS_API __attribute__((visibility("default")))

namespace UI {

// A path as a command's result (the open panel's choice). Commands that take
// a path take a const std::string* as their parameter.
class ORLO_APP_DOCUMENTS_API PathString : public ui::Object {
 public:
  static ui::Ref<PathString> Make(std::string path) { return ui::Ref<PathString>::Adopt(new PathString(std::move(path))); }
  const std::string& Path() const { return path_; }

 private:
  explicit PathString(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The open panel's allowed extensions, as CommandChooseFileToOpen's
// parameter; any other object restricts nothing.
class ORLO_APP_DOCUMENTS_API ExtensionList : public ui::Object {
 public:
  static ui::Ref<ExtensionList> Make(std::vector<std::string> types) {
    return ui::Ref<ExtensionList>::Adopt(new ExtensionList(std::move(types)));
  }
  const std::vector<std::string>& Types() const { return types_; }

 private:
  explicit ExtensionList(std::vector<std::string> types) : types_(std::move(types)) {}
  std::vector<std::string> types_;
};

// A command's answer kept in the command: the same object, pointing at the
// same flag, on every run; the flag holds the last run's answer.
class ORLO_APP_DOCUMENTS_API FlagAnswer : public ui::Object {
 public:
  static ui::Ref<FlagAnswer> Make(const bool* flag) { return ui::Ref<FlagAnswer>::Adopt(new FlagAnswer(flag)); }
  const bool* Flag() const { return flag_; }

 private:
  explicit FlagAnswer(const bool* flag) : flag_(flag) {}
  const bool* flag_;
};

class ORLO_APP_DOCUMENTS_API AppDocumentsOwner {
 public:
  virtual ~AppDocumentsOwner() = default;
  // The main window controller that shows the document afterwards, or null.
  // A null path asks the user first (the global open-panel command).
  virtual ui::Object* openDocumentByPath(const std::string* path) = 0;
  virtual ui::Object* openDocumentByPath(const std::string& path, bool isRecent) = 0;
  // Whether a main window shows that file.
  virtual bool isFileOpened(const std::string& path) const = 0;
};

}  // namespace UI
