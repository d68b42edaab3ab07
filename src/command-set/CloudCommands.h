// Commands on documents of the cloud document store: the base downloads the
// item when it is not present locally (a spinner over the command's view
// while it waits, a time-out when the store stalls) and then runs its
// action; the open command's action opens the document as a recent one.
#pragma once

#include <string>

#include "SpinningProgress.h"
#include "notice-hub/ObjectModel.h"
#include "pk/View.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

class iCloudBaseCommand;

// Starts one download and watches it through the cloud data handler; tells
// its target on the main thread how it ended.
class CommandDownloadDocumentFromiCloud : public ui::Object {
 public:
  static ui::Ref<CommandDownloadDocumentFromiCloud> initWithiCloudView(pk::View* view, iCloudBaseCommand* target);

  void startDownloadDocument(const std::string& url);
  // iCloudDataHandlerDelegate
  void finishedDownloadItemAtURL(const std::string& url);
  void timerExpiredOfDownloadItemAtURL(const std::string& url);
  // The target went: nothing more is told to it.
  void forgetTarget() { _target = nullptr; }

  SpinningProgress* spinningProgress() const { return _spinningProgress.get(); }
  bool IsWatching() const { return watching_; }

 protected:
  CommandDownloadDocumentFromiCloud(pk::View* view, iCloudBaseCommand* target);
  ~CommandDownloadDocumentFromiCloud() override;

 private:
  bool IsMine(const std::string& url) const;
  void StopWatching();
  void _startDownloadDocument();
  void _showErrorMessage();
  void _showProgressController();
  void _hideProgressController();

  ui::Ref<SpinningProgress> _spinningProgress;
  std::string _filePath;
  iCloudBaseCommand* _target = nullptr;
  pk::View* _iCloudView = nullptr;
  bool watching_ = false;
};

class iCloudBaseCommand : public CommandBaseMac {
 public:
  explicit iCloudBaseCommand(const ui::Class* cls, pk::View* view = nullptr);

  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override;
  void Initialize() override {}
  void Deinitialize() override {}
  void OnCommandExecutingFinished(CommandMac*) override {}
  bool IsOnOff() const override { return false; }
  bool IsEnabled() const override { return true; }
  bool IsDominating() const override { return false; }
  // A file URL string or a path (std::string*); the answer is a flag that
  // stays in the command until the next run.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override;

  void startExecuteCommandiCloudBase();
  virtual void executeCommandiCloudBase() {}
  // CommandDownloadDocumentFromiCloudDelegate
  void finishedDownloadItem();
  void timerExpiredOfDownloadItem();

  CommandDownloadDocumentFromiCloud* downloadHelper() const { return _commandDownloadDocumentFromiCloud.get(); }
  const std::string& sourceURL() const { return _srcPath; }

 protected:
  ~iCloudBaseCommand() override;
  virtual bool _executeCommandWithParam(const std::string& url);
  void ReleaseDownloadHelper();

  std::string _srcPath;
  ui::Ref<CommandDownloadDocumentFromiCloud> _commandDownloadDocumentFromiCloud;
  pk::View* _iCloudView = nullptr;
  bool _result = false;
  ui::Ref<ui::Object> answer_;
};

class CommandOpenDocumentFromiCloud : public iCloudBaseCommand {
 public:
  using iCloudBaseCommand::iCloudBaseCommand;
  void executeCommandiCloudBase() override;

 protected:
  bool _executeCommandWithParam(const std::string& url) override;
};

}  // namespace UI
