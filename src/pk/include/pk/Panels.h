// Open and save panels over the desktop's file dialog, and the about panel.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"

namespace pk {

class Window;

// What the panels' runs answer.
inline constexpr int kFileHandlingPanelCancelButton = 0;
inline constexpr int kFileHandlingPanelOKButton = 1;

class PK_API SavePanel : public ui::Object {
 public:
  static ui::Ref<SavePanel> Create();

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  const std::string& Prompt() const { return prompt_; }
  void SetPrompt(const std::string& prompt) { prompt_ = prompt; }
  // The folder shown first (and the one chosen from after a run).
  const std::string& Directory() const { return directory_; }
  void SetDirectory(const std::string& dir) { directory_ = dir; }
  // The name typed (a save panel's preset name).
  const std::string& NameFieldStringValue() const { return name_; }
  void SetNameFieldStringValue(const std::string& name) { name_ = name; }
  // Extensions without the dot, compared without regard to case; empty
  // allows every file. A save panel appends the first when the name has none of them.
  const std::vector<std::string>& AllowedFileTypes() const { return types_; }
  void SetAllowedFileTypes(std::vector<std::string> types) { types_ = std::move(types); }
  bool CanCreateDirectories() const { return canCreateDirectories_; }
  void SetCanCreateDirectories(bool on) { canCreateDirectories_ = on; }

  // Application-modal: kFileHandlingPanelOKButton with the path in Path(),
  // or kFileHandlingPanelCancelButton. Main thread only.
  int RunModal();
  // As a sheet on window; completion runs once on the main thread.
  void BeginSheetModalForWindow(Window* window, std::function<void(int)> completion);
  bool IsVisible() const { return running_; }
  // The chosen file after OK; empty otherwise.
  const std::string& Path() const { return path_; }

  // As the dialog's buttons: Ok() takes the directory and name typed (an
  // open panel its chosen paths), checks them and may ask before
  // replacing a file; false when it refused them (the panel stays).
  virtual bool Ok();
  void Cancel();
  // Why the last Ok() refused ("" when it did not).
  const std::string& Refusal() const { return refusal_; }

  // Called once each time an open or save panel shows, on the main thread,
  // inside its run. Answers an id for RemoveShowHook.
  static int AddShowHook(std::function<void(SavePanel*)> hook);
  static void RemoveShowHook(int id);

  // The check of a name typed to save as: empty when it may be used, else
  // why not (a separator, "." or "..", control characters, only spaces).
  static std::string CheckFileName(const std::string& name);

  struct Impl;

 protected:
  SavePanel();
  ~SavePanel() override;
  virtual bool IsOpenPanel() const { return false; }
  // A refusal shown to the user (and kept in Refusal()).
  void Refuse(const std::string& why);
  void Finish(int code);
  bool Begin(Window* sheetOn);

  std::string title_;
  std::string prompt_;
  std::string directory_;
  std::string name_;
  std::vector<std::string> types_;
  bool canCreateDirectories_ = true;
  bool running_ = false;
  bool done_ = false;
  int code_ = kFileHandlingPanelCancelButton;
  std::string path_;
  std::string refusal_;
  std::function<void(int)> completion_;
  std::unique_ptr<Impl> impl_;

 private:
  friend struct SavePanelDialog;
  void DialogAccepted(const std::vector<std::string>& chosen);
};

class PK_API OpenPanel : public SavePanel {
 public:
  static ui::Ref<OpenPanel> Create();
  bool CanChooseFiles() const { return files_; }
  void SetCanChooseFiles(bool on) { files_ = on; }
  bool CanChooseDirectories() const { return folders_; }
  void SetCanChooseDirectories(bool on) { folders_ = on; }
  bool AllowsMultipleSelection() const { return multiple_; }
  void SetAllowsMultipleSelection(bool on) { multiple_ = on; }
  // The paths selected in the panel, taken by Ok().
  void SetChosenPaths(std::vector<std::string> paths) { chosen_ = std::move(paths); }
  // After OK: every chosen path (Path() is the first).
  const std::vector<std::string>& Paths() const { return paths_; }
  bool Ok() override;

  // Whether a path may be chosen: an existing file with an allowed
  // extension, or a folder when folders may be chosen.
  bool Accepts(const std::string& path) const;

 protected:
  OpenPanel() = default;
  bool IsOpenPanel() const override { return true; }

 private:
  bool files_ = true;
  bool folders_ = false;
  bool multiple_ = false;
  std::vector<std::string> chosen_;
  std::vector<std::string> paths_;
};

// The application's documents: their types, and the open panel for them.
class PK_API DocumentController {
 public:
  static DocumentController& Shared();
  // Extensions of the documents the application opens ("pdf").
  const std::vector<std::string>& DocumentTypes() const { return types_; }
  void SetDocumentTypes(std::vector<std::string> types) { types_ = std::move(types); }
  // An application-modal open panel for the document types, several files
  // at once, begun from the main queue (the call returns at once);
  // completion runs once on the main thread with the panel's answer and
  // its paths. The panel's show hooks see it like any other.
  void BeginOpenPanelWithCompletionHandler(std::function<void(int, const std::vector<std::string>&)> completion);

 private:
  std::vector<std::string> types_{"pdf"};
};

// The application's about panel: the name, version and short version from
// the bundle's information, the "icon" image, the copyright line and the
// credits read from an RTF file.
class PK_API AboutPanel {
 public:
  struct Info {
    std::string displayName;    // CFBundleDisplayName
    std::string shortVersion;   // CFBundleShortVersionString
    std::string version;        // CFBundleVersion
    std::string copyright;      // NSHumanReadableCopyright
    std::string iconPath;       // the "icon" image's file
    std::string creditsPath;    // Credits.rtf
    // The version line's text before the build's version; empty: "Version"
    // and the short version.
    std::string applicationVersion;
  };
  // The bundle's information: the build's version and names, the icon and
  // credits from the resources folder.
  static Info BundleInfo();
  // Shows the panel (not modal); the window stays until closed. Null info
  // fields keep the bundle's.
  static Window* Show(const Info& info);
  static Window* Show() { return Show(BundleInfo()); }
  // The panel shown now, else null.
  static Window* Current();
};

// Credits: text with bold and italic runs, as read from RTF.
struct PK_API RichRun {
  std::u16string text;
  bool bold = false;
  bool italic = false;
};
// Plain text and paragraphs (as "\n") with bold and italic; groups,
// destinations and other control words are dropped. Input above a few
// megabytes, or that is not RTF, is read as plain text; truncated groups
// end where the input ends.
PK_API std::vector<RichRun> ReadRtf(const std::string& bytes);
PK_API std::u16string RichText(const std::vector<RichRun>& runs);

}  // namespace pk
