/*
 * Runs commands on cloud documents: the parameter becomes a file URL, the item is downloaded if it
 * is not present locally, and the command's action follows. The base command drives the run and
 * owns a download helper, which watches the data handler's notices and calls back through a plain
 * target pointer. A posted task can keep the helper alive longer than the command, so forgetTarget
 * clears that pointer whenever the command lets go of the helper.
 */
#include "CloudCommands.h"

#include "notice-hub/NotificationCenter.h"
#include "pk/RunLoop.h"
#include "support-proxy/atom_of.h"
#include "ui/AppDocuments.h"
#include "ui/CloudStore.h"
#include "ui/CommandManagerMac.h"
#include "ui/ModuleKeepers.h"
#include "ui/iCloudHelper.h"

namespace UI {

namespace {

constexpr double kHalf = 0.5;
constexpr size_t kArgumentIndex = 2;
constexpr const char* kOneArgument = "v@:@";
constexpr const char* kFileScheme = "file://";

CommandDownloadDocumentFromiCloud* AsDownload(ui::Object* self) {
  return static_cast<CommandDownloadDocumentFromiCloud*>(self);
}
std::string UrlArgument(ui::Invocation& invocation) {
  const auto* url = std::any_cast<std::string>(&invocation.GetArgument(kArgumentIndex));
  return url ? *url : std::string();
}

const ui::Class* DownloadClass() {
  // Made once and never deleted, so helpers still alive at exit keep a valid class.
  static const ui::Class* const cls = new ui::Class(
      "CommandDownloadDocumentFromiCloud", ui::Object::RootClass(),
      {{ui::Selector(kFinishedDownloadItemAtURL), kOneArgument,
        [](ui::Object* self, ui::Invocation& inv) { AsDownload(self)->finishedDownloadItemAtURL(UrlArgument(inv)); }},
       {ui::Selector(kTimerExpiredOfDownloadItemAtURL), kOneArgument,
        [](ui::Object* self, ui::Invocation& inv) {
          AsDownload(self)->timerExpiredOfDownloadItemAtURL(UrlArgument(inv));
        }}},
      {iCloudDataHandlerDelegateProtocol()});
  return cls;
}

// The helper when one was made: a program that never set the store up has
// nothing enabled.
iCloudHelper* ExistingHelper() {
  return iCloudHelper::sharediCloudHelperInstanceIsNULL() ? nullptr : iCloudHelper::sharediCloudHelperInstance();
}
bool StoreIsEnabled() {
  iCloudHelper* helper = ExistingHelper();
  return helper && helper->isEnabled();
}

// A file URL, or a path made one; anything else is none.
std::string FileUrlOf(const std::string& text) {
  // With start 0, rfind is a prefix test. "/tmp/a.pdf" becomes a file URL, "a.pdf" gives an empty
  // string and so a false result, and a file URL passes unchanged unless no path can be taken from
  // it.
  if (text.rfind(kFileScheme, 0) == 0) return PathFromFileUrl(text).empty() ? std::string() : text;
  if (!text.empty() && text.front() == '/') return FileUrlFromPath(text);
  return {};
}

using SL::AtomOf;

}  // namespace

// ------------------------------------------------------------ download helper

ui::Ref<CommandDownloadDocumentFromiCloud> CommandDownloadDocumentFromiCloud::initWithiCloudView(
    pk::View* view, iCloudBaseCommand* target) {
  return ui::Ref<CommandDownloadDocumentFromiCloud>::Adopt(new CommandDownloadDocumentFromiCloud(view, target));
}

// View and target are plain pointers: the view has to outlive its use here, and the target has to
// call forgetTarget before it goes.
CommandDownloadDocumentFromiCloud::CommandDownloadDocumentFromiCloud(pk::View* view, iCloudBaseCommand* target)
    : ui::Object(DownloadClass()), _spinningProgress(SpinningProgress::Create()), _target(target), _iCloudView(view) {}

CommandDownloadDocumentFromiCloud::~CommandDownloadDocumentFromiCloud() {
  StopWatching();
  _hideProgressController();
}

void CommandDownloadDocumentFromiCloud::startDownloadDocument(const std::string& url) {
  _filePath = url;
  if (!StoreIsEnabled()) return;
  _showProgressController();
  _startDownloadDocument();
}

// On the main thread: the data handler's centre and bookkeeping live there.
void CommandDownloadDocumentFromiCloud::_startDownloadDocument() {
  // Watching begins before the request, so a notice sent from within startDownload is not lost;
  // watching_ has to be set as well, because IsMine refuses notices without it.
  iCloudDataHandler::sharediCloudDataHandlerInstance()->notificationCenter()->AddObserver(this);
  watching_ = true;
  iCloudHelper* helper = ExistingHelper();
  if (helper && helper->startDownload(_filePath)) return;
  StopWatching();
  ui::Ref<CommandDownloadDocumentFromiCloud> self(this);
  pk::PostToMainThread([self] { self->_showErrorMessage(); });
}

void CommandDownloadDocumentFromiCloud::StopWatching() {
  // The flag lets the finish, the time-out, a refused start and the destructor all come here, with
  // the observer removed once per registration.
  if (!watching_) return;
  watching_ = false;
  iCloudDataHandler::sharediCloudDataHandlerInstance()->notificationCenter()->RemoveObserver(this);
}

bool CommandDownloadDocumentFromiCloud::IsMine(const std::string& url) const {
  // Compared as paths, not as URL text. Once watching_ is cleared nothing matches, so of a finish
  // and a time-out for one download only the first is acted on.
  return watching_ && !url.empty() && PathFromFileUrl(url) == PathFromFileUrl(_filePath);
}

void CommandDownloadDocumentFromiCloud::finishedDownloadItemAtURL(const std::string& url) {
  if (!IsMine(url)) return;
  StopWatching();
  _hideProgressController();
  ui::Ref<CommandDownloadDocumentFromiCloud> self(this);
  // The task's reference keeps the helper alive after the command drops it. _target is read when
  // the task runs, not now, so a forgetTarget in between silences the callback.
  pk::PostToMainThread([self] {
    if (self->_target) self->_target->finishedDownloadItem();
  });
}

void CommandDownloadDocumentFromiCloud::timerExpiredOfDownloadItemAtURL(const std::string& url) {
  if (!IsMine(url)) return;
  StopWatching();
  pk::RunOnMainThread([this] { _showErrorMessage(); });
  ui::Ref<CommandDownloadDocumentFromiCloud> self(this);
  pk::PostToMainThread([self] {
    if (self->_target) self->_target->timerExpiredOfDownloadItem();
  });
}

// The user is told nothing beyond the spinner stopping.
void CommandDownloadDocumentFromiCloud::_showErrorMessage() { _hideProgressController(); }

void CommandDownloadDocumentFromiCloud::_showProgressController() {
  if (!_iCloudView || !_spinningProgress) return;
  // The spinner stands in the view itself, at the middle of it.
  const pk::Rect bounds = _iCloudView->Bounds();
  // The origin counts too, as bounds need not start at zero: an origin of (0, 100) and a size of
  // 600 by 400 give (300, 300).
  const pk::Point centre{bounds.origin.x + bounds.size.width * kHalf, bounds.origin.y + bounds.size.height * kHalf};
  _iCloudView->AddSubview(_spinningProgress->Indicator());
  _spinningProgress->StartAnimationOnView(_iCloudView, centre);
}

void CommandDownloadDocumentFromiCloud::_hideProgressController() {
  if (!_iCloudView || !_spinningProgress) return;
  // The task holds the spinner and not this object, because the destructor comes here too and an
  // object being destroyed cannot be kept alive by a new reference.
  ui::Ref<SpinningProgress> spinner = _spinningProgress;
  pk::RunOnMainThread([spinner] {
    spinner->StopAnimation();
    if (pk::ProgressIndicator* indicator = spinner->Indicator()) indicator->RemoveFromSuperview();
  });
}

// ------------------------------------------------------------ base command

iCloudBaseCommand::iCloudBaseCommand(const ui::Class* cls, pk::View* view) : CommandBaseMac(cls), _iCloudView(view) {}

iCloudBaseCommand::~iCloudBaseCommand() { ReleaseDownloadHelper(); }

void iCloudBaseCommand::InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) {
  // Only the manager: the base's other defaults do not apply.
  CommandBaseMac::InitializeWithContext(context, parent);
}

ui::Ref<ui::Object> iCloudBaseCommand::ExecuteCommandWithParam(void* param) {
  // Cleared first, so null or unusable input answers false and not the last run's result.
  _result = false;
  if (const auto* text = static_cast<const std::string*>(param)) {
    const std::string url = FileUrlOf(*text);
    if (!url.empty()) _result = _executeCommandWithParam(url);
  }
  if (!answer_) answer_ = ui::Ref<ui::Object>(FlagAnswer::Make(&_result).get());
  return answer_;
}

// Overrides call this first: it records _srcPath, which the download and the action read. True
// means the run was accepted, not that the document was opened.
bool iCloudBaseCommand::_executeCommandWithParam(const std::string& url) {
  if (url.empty() || !StoreIsEnabled()) return false;
  _srcPath = url;
  return true;
}

void iCloudBaseCommand::startExecuteCommandiCloudBase() {
  // A helper left from an earlier run is made to forget this command, so its late finish cannot
  // run the action on the new _srcPath.
  ReleaseDownloadHelper();
  _commandDownloadDocumentFromiCloud = CommandDownloadDocumentFromiCloud::initWithiCloudView(_iCloudView, this);
  iCloudHelper* helper = ExistingHelper();
  // An item already here takes the short way: the action runs before this method returns, and no
  // download or spinner is started.
  if (helper && helper->isDownloaded(_srcPath)) {
    helper->synchronizeLocalItemWithiCloud(_srcPath);
    ReleaseDownloadHelper();
    executeCommandiCloudBase();
    return;
  }
  _commandDownloadDocumentFromiCloud->startDownloadDocument(_srcPath);
}

void iCloudBaseCommand::ReleaseDownloadHelper() {
  if (!_commandDownloadDocumentFromiCloud) return;
  _commandDownloadDocumentFromiCloud->forgetTarget();
  _commandDownloadDocumentFromiCloud = {};
}

void iCloudBaseCommand::finishedDownloadItem() {
  ReleaseDownloadHelper();
  executeCommandiCloudBase();
}

void iCloudBaseCommand::timerExpiredOfDownloadItem() { ReleaseDownloadHelper(); }

// ------------------------------------------------------------ open

bool CommandOpenDocumentFromiCloud::_executeCommandWithParam(const std::string& url) {
  if (!iCloudBaseCommand::_executeCommandWithParam(url)) return false;
  startExecuteCommandiCloudBase();
  return true;
}

void CommandOpenDocumentFromiCloud::executeCommandiCloudBase() {
  static const uint32_t openRecent = AtomOf("CommandAppOpenDocumentByPathIsRecentTrue");
  CommandManagerMac* global = GetGlobalCommandManager();
  if (!global) return;
  std::string path = PathFromFileUrl(_srcPath);
  // The parameter points at the local string, so it is valid only during this call.
  global->ExecuteCommandByClassName(openRecent, &path);
}

}  // namespace UI
