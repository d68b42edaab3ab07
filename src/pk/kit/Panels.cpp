/*
 * Puts up the desktop's save and open dialogs, alone or as a sheet on a window, and decides which
 * paths the caller gets back. Begin resets the state of the run and opens a Qt dialog, whose OK
 * and cancel return through DialogAccepted and Cancel. Ok checks the choice and either leaves the
 * dialog up for another try or calls Finish, which takes it down. Finish then posts the completion
 * handler, or stops the main run loop when RunModal is waiting in it. These steps share running_
 * and done_, by which a late or second answer is ignored.
 */
#include "pk/Panels.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <algorithm>
#include <cctype>

#include "KitInternal.h"
#include "pk/Alert.h"
#include "pk/Foundation.h"
#include "pk/RunLoop.h"
#include "pk/Window.h"

namespace pk {

namespace {
std::map<int, std::function<void(SavePanel*)>> gShowHooks;
int gNextHook = 1;

std::u16string U16(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}
// Text after the last dot, in lower case: "a.tar.GZ" gives "gz". A leading dot or a final one
// doesn't count, so ".profile" and "notes." give an empty string.
std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  return Lower(name.substr(dot + 1));
}
bool Allowed(const std::vector<std::string>& types, const std::string& name) {
  if (types.empty()) return true;
  const std::string ext = Extension(name);
  return std::any_of(types.begin(), types.end(), [&](const std::string& t) { return Lower(t) == ext; });
}
std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}
bool IsDirectory(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool IsFile(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
// Whether a file can be made in dir: tried, as permissions, access lists
// and read-only mounts all have their say.
bool CanWriteIn(const std::string& dir) {
  // mkstemp replaces the X's in place, so the string must be writable and afterwards holds the
  // name that unlink needs.
  std::string probe = Join(dir, ".orlo-write-check-XXXXXX");
  const int fd = mkstemp(probe.data());
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}
// lstat looks at the link itself, so a link whose target is gone still counts as existing and Ok
// asks before replacing it.
bool Exists(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0;
}
}  // namespace

// The desktop's file dialog; its OK goes through the panel's checks.
struct SavePanelDialog : public QFileDialog {
  explicit SavePanelDialog(SavePanel* owner, QWidget* parent) : QFileDialog(parent), owner(owner) {}
  // The base class's accept is not called, so the dialog stays open until Finish hides it, and a
  // refused choice can be corrected in place.
  void accept() override {
    std::vector<std::string> chosen;
    for (const QString& f : selectedFiles()) chosen.push_back(f.toStdString());
    // A folder typed where only files are chosen is entered, as the dialog does.
    if (auto* open = dynamic_cast<OpenPanel*>(owner);
        open && chosen.size() == 1 && IsDirectory(chosen[0]) && !open->CanChooseDirectories()) {
      setDirectory(QString::fromStdString(chosen[0]));
      return;
    }
    ui::Ref<SavePanel> hold(owner);
    owner->DialogAccepted(chosen);
  }
  void reject() override {
    ui::Ref<SavePanel> hold(owner);
    owner->Cancel();
  }
  // Not a counted reference, so the dialog doesn't keep its panel alive. accept and reject take
  // one for the length of their call, as ending the run may drop the last other one.
  SavePanel* owner;
};

struct SavePanel::Impl {
  QPointer<SavePanelDialog> dialog;
  ui::Ref<Window> sheetOn;
};

SavePanel::SavePanel() : impl_(std::make_unique<Impl>()) {}
SavePanel::~SavePanel() {
  if (impl_->dialog) delete impl_->dialog.data();
}

ui::Ref<SavePanel> SavePanel::Create() { return ui::Ref<SavePanel>::Adopt(new SavePanel()); }
ui::Ref<OpenPanel> OpenPanel::Create() { return ui::Ref<OpenPanel>::Adopt(new OpenPanel()); }

int SavePanel::AddShowHook(std::function<void(SavePanel*)> hook) {
  const int id = gNextHook++;
  gShowHooks[id] = std::move(hook);
  return id;
}
void SavePanel::RemoveShowHook(int id) { gShowHooks.erase(id); }

// Gives the reason a name is refused, or an empty string when there is none. The first test
// catches both an empty name and one of spaces, since neither has a character other than a space.
std::string SavePanel::CheckFileName(const std::string& name) {
  constexpr unsigned char kFirstPrintable = 0x20;
  constexpr unsigned char kDelete = 0x7F;
  if (name.find_first_not_of(' ') == std::string::npos) return "The name can't be empty or only spaces.";
  if (name.find('/') != std::string::npos) return "The name can't contain \xE2\x80\x9C/\xE2\x80\x9D.";
  if (name == "." || name == "..") return "The name \xE2\x80\x9C" + name + "\xE2\x80\x9D is reserved.";
  // Read as unsigned, as the bytes of UTF-8 letters would be negative in a signed char and pass
  // for control characters.
  for (const unsigned char c : name)
    if (c < kFirstPrintable || c == kDelete) return "The name can't contain control characters.";
  return {};
}

void SavePanel::Refuse(const std::string& why) {
  refusal_ = why;
  auto alert = Alert::Create();
  alert->SetMessageText(U16(why));
  alert->SetAlertStyle(AlertStyle::Warning);
  alert->RunModal();
}

bool SavePanel::Begin(Window* sheetOn) {
  if (!IsMainThread()) {
    Log("a file panel run off the main thread is refused");
    return false;
  }
  if (running_) return false;
  running_ = true;
  done_ = false;
  code_ = kFileHandlingPanelCancelButton;
  path_.clear();
  refusal_.clear();
  impl_->sheetOn = ui::Ref<Window>(sheetOn);

  auto* d = new SavePanelDialog(this, sheetOn && sheetOn->Host() ? sheetOn->Host() : nullptr);
  d->setWindowTitle(QString::fromStdString(!title_.empty() ? title_ : IsOpenPanel() ? "Open" : "Save"));
  if (!prompt_.empty()) d->setLabelText(QFileDialog::Accept, QString::fromStdString(prompt_));
  // Ok asks about replacing a file itself, after it has settled the final name, so Qt's own
  // question is turned off.
  d->setOption(QFileDialog::DontConfirmOverwrite, true);
  if (auto* open = dynamic_cast<OpenPanel*>(this)) {
    d->setAcceptMode(QFileDialog::AcceptOpen);
    if (!open->CanChooseFiles() && open->CanChooseDirectories()) {
      d->setFileMode(QFileDialog::Directory);
      d->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
      d->setFileMode(open->AllowsMultipleSelection() ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
  } else {
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    d->setOption(QFileDialog::ReadOnly, !canCreateDirectories_);
  }
  if (!types_.empty()) {
    QStringList patterns;
    for (const std::string& t : types_) {
      patterns << QString::fromStdString("*." + Lower(t));
      patterns << QString::fromStdString("*." + Lower(t)).toUpper();
    }
    d->setNameFilter(QStringLiteral("Documents (") + patterns.join(' ') + QStringLiteral(")"));
  }
  if (!directory_.empty()) d->setDirectory(QString::fromStdString(directory_));
  if (!name_.empty()) d->selectFile(QString::fromStdString(name_));
  impl_->dialog = d;
  d->setWindowModality(sheetOn ? Qt::WindowModal : Qt::ApplicationModal);
  d->open();
  ui::Ref<SavePanel> hold(this);
  // The hooks run inside the run, once the panel shows.
  PostToMainThread([this, hold] {
    if (!running_ || done_) return;
    // A copy, so that a hook may add or remove hooks while they run. The state is tested again
    // before each one, as an earlier hook may have ended the run.
    const auto hooks = gShowHooks;
    for (const auto& [id, hook] : hooks)
      if (hook && running_ && !done_) hook(this);
  });
  return true;
}

// Clearing the handler makes Finish stop the run loop instead of posting a completion. The loop
// may return for other reasons, so it is entered again until done_ is set.
int SavePanel::RunModal() {
  ui::Ref<SavePanel> hold(this);
  completion_ = nullptr;
  if (!Begin(nullptr)) return kFileHandlingPanelCancelButton;
  while (!done_) RunLoop::Main().Run(kModalPanelMode);
  return code_;
}

void SavePanel::BeginSheetModalForWindow(Window* window, std::function<void(int)> completion) {
  // A refused sheet still answers its handler with a cancel, posted rather than called, so the
  // caller isn't re-entered from inside this call.
  if (!window || window->IsClosed() || running_) {
    if (completion) PostToMainThread([completion] { completion(kFileHandlingPanelCancelButton); });
    return;
  }
  completion_ = std::move(completion);
  if (!Begin(window)) {
    auto once = std::move(completion_);
    completion_ = nullptr;
    if (once) PostToMainThread([once] { once(kFileHandlingPanelCancelButton); });
  }
}

void SavePanel::Finish(int code) {
  if (!running_ || done_) return;
  done_ = true;
  running_ = false;
  code_ = code;
  if (code != kFileHandlingPanelOKButton) path_.clear();
  if (impl_->dialog) {
    SavePanelDialog* d = impl_->dialog.data();
    d->hide();
    // Finish can be running inside the dialog's own accept or reject, so the dialog is deleted
    // only once control is back in the event loop.
    d->deleteLater();
    impl_->dialog = nullptr;
  }
  impl_->sheetOn = nullptr;
  if (completion_) {
    // Once, on the main thread, after the dialog's own handling unwound.
    auto once = std::move(completion_);
    completion_ = nullptr;
    ui::Ref<SavePanel> hold(this);
    PostToMainThread([once, hold, code] { once(code); });
  } else {
    RunLoop::Main().Stop();
  }
}

void SavePanel::Cancel() { Finish(kFileHandlingPanelCancelButton); }

// Splits a saved path into the folder and name that Ok checks: "/a/x.pdf" gives "/a" and "x.pdf",
// "/x.pdf" gives "/" and "x.pdf".
void SavePanel::DialogAccepted(const std::vector<std::string>& chosen) {
  if (auto* open = dynamic_cast<OpenPanel*>(this)) {
    open->SetChosenPaths(chosen);
  } else if (!chosen.empty()) {
    const std::string& p = chosen.front();
    const size_t slash = p.rfind('/');
    if (slash != std::string::npos) {
      directory_ = slash == 0 ? "/" : p.substr(0, slash);
      name_ = p.substr(slash + 1);
    } else {
      name_ = p;
    }
  }
  Ok();
}

bool SavePanel::Ok() {
  if (!running_ || done_) return false;
  ui::Ref<SavePanel> hold(this);
  refusal_.clear();
  if (const std::string why = CheckFileName(name_); !why.empty()) {
    Refuse(why);
    return false;
  }
  std::string dir = directory_.empty() ? QDir::currentPath().toStdString() : directory_;
  if (!IsDirectory(dir)) {
    Refuse("The folder \xE2\x80\x9C" + dir + "\xE2\x80\x9D doesn't exist.");
    return false;
  }
  if (!CanWriteIn(dir)) {
    Refuse("You don't have permission to save in the folder \xE2\x80\x9C" + dir + "\xE2\x80\x9D.");
    return false;
  }
  // With "pdf" as the only type, "report" becomes "report.pdf" and "report.txt" becomes
  // "report.txt.pdf", while "report.PDF" stays. The change is made to a copy, so name_ keeps what
  // the user typed if the question below is declined.
  std::string name = name_;
  if (!types_.empty() && !Allowed(types_, name)) name += "." + types_.front();
  const std::string path = Join(dir, name);
  if (Exists(path)) {
    if (IsDirectory(path)) {
      Refuse("\xE2\x80\x9C" + name + "\xE2\x80\x9D is a folder.");
      return false;
    }
    auto ask = Alert::Create();
    ask->SetMessageText(U16("\xE2\x80\x9C" + name + "\xE2\x80\x9D already exists. Do you want to replace it?"));
    ask->SetInformativeText(U16("Replacing it will overwrite its current contents."));
    ask->AddButtonWithTitle(u"Replace");
    ask->AddButtonWithTitle(Alert::CancelButtonTitle());
    if (ask->RunModal() != kAlertFirstButtonReturn) return false;
  }
  directory_ = dir;
  name_ = name;
  path_ = path;
  Finish(kFileHandlingPanelOKButton);
  return true;
}

// Folders are judged by folders_ alone and skip the type list. For files only the last part of the
// path is matched, so the dot in "/a.b/c" is not taken for an extension.
bool OpenPanel::Accepts(const std::string& path) const {
  if (IsDirectory(path)) return folders_;
  if (!IsFile(path)) return false;
  const size_t slash = path.rfind('/');
  return files_ && Allowed(types_, slash == std::string::npos ? path : path.substr(slash + 1));
}

bool OpenPanel::Ok() {
  if (!running_ || done_) return false;
  ui::Ref<OpenPanel> hold(this);
  refusal_.clear();
  if (chosen_.empty()) {
    refusal_ = "Nothing is chosen.";
    return false;
  }
  std::vector<std::string> take = chosen_;
  if (!multiple_) take.resize(1);
  for (const std::string& p : take)
    if (!Accepts(p)) {
      Refuse("\xE2\x80\x9C" + p + "\xE2\x80\x9D can't be chosen here.");
      return false;
    }
  paths_ = take;
  path_ = take.front();
  const size_t slash = path_.rfind('/');
  if (slash != std::string::npos) directory_ = slash == 0 ? "/" : path_.substr(0, slash);
  Finish(kFileHandlingPanelOKButton);
  return true;
}

// ---- Documents ----

DocumentController& DocumentController::Shared() {
  static DocumentController shared;
  return shared;
}

void DocumentController::BeginOpenPanelWithCompletionHandler(
    std::function<void(int, const std::vector<std::string>&)> completion) {
  // Copied now, as the posted block runs later and shouldn't depend on the controller's list at
  // that time. The handler gets an empty list unless the panel ended with OK.
  const std::vector<std::string> types = types_;
  PostToMainThread([types, completion = std::move(completion)] {
    ui::Ref<OpenPanel> panel = OpenPanel::Create();
    panel->SetAllowedFileTypes(types);
    panel->SetAllowsMultipleSelection(true);
    panel->SetCanChooseFiles(true);
    panel->SetCanChooseDirectories(false);
    const int code = panel->RunModal();
    if (completion) completion(code, code == kFileHandlingPanelOKButton ? panel->Paths() : std::vector<std::string>());
  });
}

}  // namespace pk
