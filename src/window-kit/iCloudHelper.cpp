// The cloud helper and the cloud data handler.
#include "ui/iCloudHelper.h"

#include <cctype>

#include "notice-hub/NotificationCenter.h"
#include "pk/Foundation.h"
#include "pk/Responder.h"
#include "pk/UserDefaults.h"

namespace UI {

namespace {

// The first foundation with the store's facilities, and the last kit
// before the one whose open panels show the cloud.
constexpr double kFirstFoundationWithCloudStore = 833.1;
constexpr double kLastKitBefore10_8 = 1138.0;
constexpr const char* kDocumentsFolderName = "Documents";
constexpr const char* kPdfExtension = "pdf";
// Arguments 0 and 1 of an invocation are the receiver and the selector, the "@:" in the type
// strings below, so the first argument of the message itself is number 2.
constexpr size_t kArgumentIndex = 2;
constexpr const char* kOneArgument = "v@:@";
constexpr const char* kNoArgument = "v@:";

ui::Selector Sel(const char* name) { return ui::Selector(name); }

// The caller owns the centre that comes back; both classes here hand theirs to
// ReleaseNotificationCenter in their destructors.
ui::NotificationCenter* CenterFor(const ui::Protocol* protocol) {
  auto protocols = ui::Array::WithObjects({const_cast<ui::Protocol*>(protocol)});
  return CreateNotificationCenterWithProtocols(protocols.get());
}

// A null `argument` is for the selectors declared with kNoArgument. The std::any must hold exactly
// the type that the receiving side reads with ArgumentOf, because std::any does not convert.
void NotifyWith(ui::NotificationCenter* center, const ui::Protocol* protocol, const char* selector,
                const std::any* argument) {
  if (!center) return;
  auto invocation = ui::Invocation::WithProtocol(protocol, Sel(selector));
  if (!invocation) return;
  if (argument) invocation->SetArgument(*argument, kArgumentIndex);
  center->NotifyObserversWith(invocation.get(), protocol);
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which the bytes of non-ASCII UTF-8 text can be where char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Compares b with the part of a that starts at `from`. Text left over in a after b is ignored, so
// a caller that needs a match up to the end must choose `from` accordingly.
bool EqualIgnoringCase(const std::string& a, size_t from, const std::string& b) {
  if (from + b.size() > a.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (Lower(a[from + i]) != Lower(b[i])) return false;
  return true;
}
bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return EqualIgnoringCase(text, 0, prefix);
}
bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix) {
  // The size test must come first: the sizes are unsigned, so a suffix longer than the text would
  // make the subtraction wrap round to a huge offset.
  return suffix.size() <= text.size() && EqualIgnoringCase(text, text.size() - suffix.size(), suffix);
}

// A name for an item in the same folder: no folder separator, and not one
// of the names that stand for folders.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::mutex& HelperClassLock() {
  static std::mutex lock;
  return lock;
}
// A reference to the pointer itself, so that callers can fill or empty it; they hold
// HelperClassLock() for as long as they use it.
iCloudHelper*& SharedHelper() {
  static iCloudHelper* helper = nullptr;
  return helper;
}
std::mutex& DataHandlerClassLock() {
  static std::mutex lock;
  return lock;
}
iCloudDataHandler*& SharedDataHandler() {
  static iCloudDataHandler* handler = nullptr;
  return handler;
}

pk::UserDefaults& Defaults() { return pk::UserDefaults::Standard(); }

// A flag that was never written reads as false.
bool ReadFlag(const char* suffix) { return Defaults().Bool(CloudDefaultsKey(suffix)).value_or(false); }
void WriteFlag(const char* suffix, bool value) {
  Defaults().SetBool(CloudDefaultsKey(suffix), value);
  Defaults().Synchronize();
}

// Wrongly typed arguments read as nothing.
template <class T>
T ArgumentOf(ui::Invocation& invocation) {
  // The pointer form of any_cast gives null on a mismatch instead of throwing. The match is exact:
  // a const char* sent where std::string is read arrives as an empty string.
  const T* value = std::any_cast<T>(&invocation.GetArgument(kArgumentIndex));
  return value ? *value : T();
}

// The cast is unchecked. It holds because only the iCloudDataHandler constructor passes
// DataHandlerClass() to its base.
iCloudDataHandler* AsHandler(ui::Object* self) { return static_cast<iCloudDataHandler*>(self); }

// Binds each message of the helper's delegate protocol to the handler's method, so that a handler
// added as an observer of the helper receives them. A message added to
// iCloudHelperDelegateProtocol() needs an entry here too, with the argument type that the helper
// sends. The class object is made once and stays for the life of the process.
const ui::Class* DataHandlerClass() {
  static const ui::Class* const cls = new ui::Class(
      "iCloudDataHandler", ui::Object::RootClass(),
      {{Sel(kFinishLoadUbiquityContainerIdentity), kOneArgument,
        [](ui::Object* self, ui::Invocation& inv) {
          AsHandler(self)->finishLoadUbiquityContainerIdentity(ArgumentOf<bool>(inv));
        }},
       {Sel(kMetadataQueryDidFinishGathering), kOneArgument,
        [](ui::Object* self, ui::Invocation& inv) {
          AsHandler(self)->metadataQueryDidFinishGathering(ArgumentOf<std::vector<std::string>>(inv));
        }},
       {Sel(kMetadataQueryDidUpdate), kOneArgument,
        [](ui::Object* self, ui::Invocation& inv) {
          AsHandler(self)->metadataQueryDidUpdate(ArgumentOf<std::vector<std::string>>(inv));
        }},
       {Sel(kFinishedDownloadItemAtURL), kOneArgument,
        [](ui::Object* self, ui::Invocation& inv) {
          AsHandler(self)->finishedDownloadItemAtURL(ArgumentOf<std::string>(inv));
        }},
       {Sel(kTimerExpiredOfDownloadItemAtURL), kOneArgument,
        [](ui::Object* self, ui::Invocation& inv) {
          AsHandler(self)->timerExpiredOfDownloadItemAtURL(ArgumentOf<std::string>(inv));
        }},
       {Sel(kItemHasUnresolvedConflicts), kOneArgument,
        [](ui::Object* self, ui::Invocation& inv) {
          AsHandler(self)->itemHasUnresolvedConflicts(ArgumentOf<std::string>(inv));
        }}},
      {iCloudHelperDelegateProtocol()});
  return cls;
}

}  // namespace

// What the helper tells its observers. The argument is a bool for the container result, a vector
// of URL strings for the two query messages and a single URL string for the other three.
const ui::Protocol* iCloudHelperDelegateProtocol() {
  static const ui::Protocol* const protocol = new ui::Protocol(
      "iCloudHelperDelegate", {},
      {{Sel(kFinishLoadUbiquityContainerIdentity), kOneArgument},
       {Sel(kMetadataQueryDidFinishGathering), kOneArgument},
       {Sel(kMetadataQueryDidUpdate), kOneArgument},
       {Sel(kFinishedDownloadItemAtURL), kOneArgument},
       {Sel(kTimerExpiredOfDownloadItemAtURL), kOneArgument},
       {Sel(kItemHasUnresolvedConflicts), kOneArgument}});
  return protocol;
}

// What the data handler tells its own observers. The first two messages carry no argument because
// the handler has already stored the new document list when it sends them; the others carry the
// file's URL.
const ui::Protocol* iCloudDataHandlerDelegateProtocol() {
  static const ui::Protocol* const protocol = new ui::Protocol(
      "iCloudDataHandlerDelegate", {},
      {{Sel(kDidFinishGatheringDocuments), kNoArgument},
       {Sel(kDidUpdateDocuments), kNoArgument},
       {Sel(kFinishedDownloadItemAtURL), kOneArgument},
       {Sel(kTimerExpiredOfDownloadItemAtURL), kOneArgument},
       {Sel(kNeedReopenFileAtURL), kOneArgument}});
  return protocol;
}

// Puts the application's identifier before the suffix: identifier "a.b" and suffix "c" give
// "a.b.c".
std::string CloudDefaultsKey(const char* suffix) { return pk::Application::BundleIdentifier() + "." + suffix; }

// ---------------------------------------------------------------- helper

bool iCloudHelper::canUseiCloudhelper() { return pk::kFoundationVersionNumber >= kFirstFoundationWithCloudStore; }

// The pointer is lent: no reference is added for the caller, and it is good only until
// releaseSharediCloudHelperInstance() drops the shared one. The constructor runs with the class
// lock held, so nothing in it may ask for the shared helper, or the thread would deadlock on a
// lock that is not recursive.
iCloudHelper* iCloudHelper::sharediCloudHelperInstance() {
  std::lock_guard<std::mutex> hold(HelperClassLock());
  iCloudHelper*& helper = SharedHelper();
  if (!helper) helper = new iCloudHelper();
  return helper;
}

void iCloudHelper::releaseSharediCloudHelperInstance() {
  iCloudHelper* helper = nullptr;
  {
    std::lock_guard<std::mutex> hold(HelperClassLock());
    // Emptying the shared pointer under the lock means that two releases at once cannot both get
    // the helper, and that a later request builds a new one.
    std::swap(helper, SharedHelper());
  }
  // Released outside the lock: the last release may run work that asks for
  // the shared instance.
  if (helper) helper->Release();
}

// Lets a caller find out whether there is a helper without creating one, which
// sharediCloudHelperInstance() would do.
bool iCloudHelper::sharediCloudHelperInstanceIsNULL() {
  std::lock_guard<std::mutex> hold(HelperClassLock());
  return SharedHelper() == nullptr;
}

bool iCloudHelper::getUserPreferenceUsediCloud() { return ReadFlag(kWantToUseKeySuffix); }
void iCloudHelper::setUserPreferenceUsediCloud(bool use) { WriteFlag(kWantToUseKeySuffix, use); }
bool iCloudHelper::getShowedMessageUsediCloudAtFirst() { return ReadFlag(kShowedMessageKeySuffix); }
void iCloudHelper::setShowedMessageUsediCloudAtFirst(bool showed) { WriteFlag(kShowedMessageKeySuffix, showed); }
bool iCloudHelper::isAppKitVersionNumberLower10_8() {
  // Both versions are cut to whole numbers, so the minor part does not count: 1138.51 becomes 1138
  // and still passes as lower, while 1139.0 does not.
  return static_cast<long>(pk::kAppKitVersionNumber) <= static_cast<long>(kLastKitBefore10_8);
}

iCloudHelper::iCloudHelper()
    : store_(CurrentCloudStore()), _notificationCenter(CenterFor(iCloudHelperDelegateProtocol())) {
  // The member starts as a copy of the saved preference and then goes its own way.
  // setUserPreferenceUsediCloud() changes only the saved value, which isEnabled() reads;
  // setUserWantToUseiCloud() changes only the member, which the query and the file operations
  // test.
  _userWantToUseiCloud = getUserPreferenceUsediCloud();
}

iCloudHelper::~iCloudHelper() {
  // The store calls back into this object while its query runs.
  if (_queryCreated && store_->IsQueryStarted()) store_->StopQuery();
  // Comes after the query is stopped, since a query notice is passed on through this centre.
  ReleaseNotificationCenter(_notificationCenter);
}

void iCloudHelper::setUserWantToUseiCloud(bool want) { _userWantToUseiCloud = want; }
void iCloudHelper::addObserver(ui::Object* observer) { _notificationCenter->AddObserver(observer); }
void iCloudHelper::removeObserver(ui::Object* observer) { _notificationCenter->RemoveObserver(observer); }

void iCloudHelper::Notify(const char* selector, std::any argument) {
  NotifyWith(_notificationCenter, iCloudHelperDelegateProtocol(), selector, &argument);
}

void iCloudHelper::loadUbiquityContainerIdentity() {
  // The reference held by the block keeps the helper alive until the background work has run, even
  // if the shared instance is released meanwhile.
  ui::Ref<iCloudHelper> self(this);
  pk::GlobalQueue::Default().Async([self] { self->_loadUbiquityContainerIdentityInBackground(); });
}

// Looks up the container off the main thread and reports the result on it. Observers are told in
// either case, with false when no container was found or the foundation is too old for the lookup.
void iCloudHelper::_loadUbiquityContainerIdentityInBackground() {
  bool enabled = false;
  {
    std::lock_guard<std::mutex> hold(state_);
    if (canUseiCloudhelper()) _urlUbiquityContainerIdentifier = FileUrlFromPath(store_->ContainerPath());
    _isEnabled = !_urlUbiquityContainerIdentifier.empty();
    // Copied while the lock is held, so that the notice carries the result of this lookup even if
    // another one changes the member before the main thread gets to it.
    enabled = _isEnabled;
  }
  ui::Ref<iCloudHelper> self(this);
  pk::PostToMainThread([self, enabled] { self->Notify(kFinishLoadUbiquityContainerIdentity, enabled); });
}

std::string iCloudHelper::iCloudURL() const {
  std::lock_guard<std::mutex> hold(state_);
  return _urlUbiquityContainerIdentifier;
}

std::string iCloudHelper::iCloudDocumentsURL() const {
  // Goes through iCloudURL(), which takes state_ itself; holding state_ here as well would
  // deadlock.
  const std::string container = iCloudURL();
  return container.empty() ? std::string() : AppendingPathComponent(container, kDocumentsFolderName);
}

// True only if the last lookup found a container and the saved preference allows its use. The
// preference is read afresh on each call, so a change to it counts at once.
bool iCloudHelper::isEnabled() const {
  bool found = false;
  {
    std::lock_guard<std::mutex> hold(state_);
    found = _isEnabled;
  }
  return found && getUserPreferenceUsediCloud();
}

// A null token removes the stored one. The result says whether a token is now stored, not whether
// anything changed.
bool iCloudHelper::_setCurrentiCloudContainerToUserDefaults(const std::string* token) {
  const std::string key = CloudDefaultsKey(kIdentityTokenKeySuffix);
  if (token)
    Defaults().SetString(key, *token);
  else
    Defaults().Remove(key);
  return token != nullptr;
}

void iCloudHelper::setupAndStartQuery() {
  ui::Ref<iCloudHelper> self(this);
  pk::GlobalQueue::Default().Async([self] { self->_setupAndStartQueryInBackground(); });
}

void iCloudHelper::_setupAndStartQueryInBackground() {
  std::lock_guard<std::mutex> hold(queryLock_);
  // Tested when the block runs, not when it was queued, so switching the cloud off in between
  // cancels the start.
  if (!_userWantToUseiCloud) return;
  // Tells the destructor that this helper asked for a query and has to stop it; without the mark
  // the destructor leaves a running query alone.
  _queryCreated = true;
  startQuery();
}

void iCloudHelper::startQuery() {
  if (store_->IsQueryStarted()) return;
  ui::Ref<iCloudHelper> self(this);
  pk::PostToMainThread([self] {
    // Tested again because two calls can both pass the first test and post their blocks before
    // either block has run.
    if (self->store_->IsQueryStarted()) return;
    // The callback gets a plain pointer on purpose of lifetime: a counted reference kept by the
    // running query would keep the helper alive, and its destructor, which stops the query, would
    // not run.
    iCloudHelper* helper = self.get();
    self->store_->StartQuery([helper](CloudStore::QueryNotice notice, const std::vector<std::string>& urls) {
      helper->_onQueryNotice(notice, urls);
    });
  });
}

void iCloudHelper::stopQuery() {
  std::lock_guard<std::mutex> hold(queryLock_);
  if (!_userWantToUseiCloud) return;
  if (store_->IsQueryStarted()) store_->StopQuery();
  // Without this reset the next query's finished-gathering notice would be taken for a repeat and
  // dropped in _onQueryNotice().
  observingUpdates_ = false;
}

// Handles the query in two phases, kept apart by observingUpdates_. The first finished-gathering
// notice delivers the full list and opens the update phase; later ones are ignored until
// stopQuery(). Updates that come before that point are dropped, as the full list will cover them.
void iCloudHelper::_onQueryNotice(CloudStore::QueryNotice notice, const std::vector<std::string>& urls) {
  // Observers are told during this call and may release the shared helper; the extra reference
  // keeps the object valid up to the last line.
  ui::Ref<iCloudHelper> keep(this);
  if (notice == CloudStore::QueryNotice::kFinishedGathering) {
    if (observingUpdates_) return;
    // Updates are held off while the list is walked and the observers take it in, and are let
    // through again only once observingUpdates_ is set.
    store_->DisableUpdates();
    std::vector<std::string> list = _processFiles(urls);
    Notify(kMetadataQueryDidFinishGathering, std::move(list));
    observingUpdates_ = true;
    store_->EnableUpdates();
    return;
  }
  if (!observingUpdates_) return;
  store_->DisableUpdates();
  std::vector<std::string> list = _processFiles(urls);
  store_->EnableUpdates();
  // An update in which a watched download has finished is announced by the finished message alone;
  // the list goes out only when none has.
  if (!_checkDownloadIsFinished()) Notify(kMetadataQueryDidUpdate, std::move(list));
}

// Returns the URLs to show, in the order given, and tells observers about conflicts and files to
// reopen on the way. An item counts as visible only if the store says so: of three items reported
// as not hidden, hidden and unknown, only the first is kept. Conflicts are reported for hidden
// items too.
std::vector<std::string> iCloudHelper::_processFiles(const std::vector<std::string>& urls) {
  std::vector<std::string> list;
  list.reserve(urls.size());
  for (const std::string& url : urls) {
    const std::optional<bool> hidden = store_->IsHidden(url);
    if (hidden && !*hidden) list.push_back(url);
    if (store_->HasUnresolvedConflicts(url).value_or(false)) Notify(kItemHasUnresolvedConflicts, url);
  }
  _checkIsNeedReopendFile();
  return list;
}

// Tells observers once each time an open file loses its local copy. If the file is missing in
// passes 1 and 2 and back in pass 3, pass 1 marks it and sends the notice, pass 2 finds the mark
// and stays silent, and pass 3 clears the mark, so that a later loss is announced again.
bool iCloudHelper::_checkIsNeedReopendFile() {
  iCloudDataHandler* handler = iCloudDataHandler::sharediCloudDataHandlerInstance();
  bool flagged = false;
  // A copy: the observers may open or close files while they are told.
  const std::map<std::string, std::string> opened = handler->openedFileAtURL();
  for (const auto& [name, url] : opened) {
    const bool downloaded = isDownloaded(url);
    const bool marked = handler->getNeedReopen(url);
    if (downloaded && marked) handler->setNeedReopen(false, url);
    if (!downloaded && !marked) {
      // Marked before the observers hear of it, so that one that closes
      // the file leaves no mark behind it.
      handler->setNeedReopen(true, url);
      handler->notifyObserversOnNeedReopenFileAtURL(url);
      flagged = true;
    }
  }
  return flagged;
}

// Goes through the watched downloads at each query update: finished ones are reported and dropped,
// the rest get a new timer. The timeout therefore runs from the latest update, not from the start
// of the download. Returns true if at least one has finished.
bool iCloudHelper::_checkDownloadIsFinished() {
  iCloudDataHandler* handler = iCloudDataHandler::sharediCloudDataHandlerInstance();
  bool finished = false;
  // A copy, because finished items are erased from the handler's map inside the loop.
  const std::map<std::string, std::string> watched = handler->downloadingItemsAtURL();
  for (const auto& entry : watched) {
    const std::string& url = entry.second;
    // The old timer has to go first: addTimeOutOfDownloadingItem() does not replace an entry that
    // is already there, so the new timer would not be kept.
    handler->removeTimeOutOfDownloadingItemAtURL(url);
    if (isDownloaded(url)) {
      // Told after this update is over, on the main thread, where the
      // observers' centres live.
      ui::Ref<iCloudHelper> self(this);
      pk::PostToMainThread([self, url] { self->Notify(kFinishedDownloadItemAtURL, url); });
      handler->removeDownloadingItemAtURL(url);
      finished = true;
      continue;
    }
    ui::Ref<iCloudHelper> self(this);
    ui::Ref<pk::Timer> timer =
        pk::Timer::Schedule(_timeOut, false, [self, url](pk::Timer&) { self->_timerExpired(url); });
    handler->addTimeOutOfDownloadingItem(timer.get(), url);
  }
  return finished;
}

void iCloudHelper::_timerExpired(const std::string& url) {
  // Only the timer entry goes. The item stays among the watched downloads, so a later update can
  // still report it as finished or give it a new timer.
  iCloudDataHandler::sharediCloudDataHandlerInstance()->removeTimeOutOfDownloadingItemAtURL(url);
  Notify(kTimerExpiredOfDownloadItemAtURL, url);
}

// `url` is the local place in both directions: the source on the way to the cloud, the destination
// on the way back. The cloud side is always the item of the same name in the container's Documents
// folder, so a local "/x/a.pdf" pairs with "Documents/a.pdf".
bool iCloudHelper::_moveToOrFromiCloudItem(const std::string& url, Direction direction) {
  if (!_userWantToUseiCloud || PathFromFileUrl(url).empty()) return false;
  const std::string documents = iCloudDocumentsURL();
  if (documents.empty()) return false;
  if (!store_->FolderExists(documents)) store_->CreateFolder(documents);
  const std::string name = LastPathComponent(url);
  if (!IsPlainFileName(name)) return false;
  const std::string cloudUrl = AppendingPathComponent(documents, name);
  if (direction == Direction::kToCloud) {
    // An item already in the cloud under this name counts as success, and nothing is moved.
    if (store_->IsUbiquitousItem(cloudUrl)) return true;
    return store_->SetUbiquitous(true, url, cloudUrl);
  }
  return store_->SetUbiquitous(false, cloudUrl, url);
}

bool iCloudHelper::moveToiCloudItem(const std::string& url) { return _moveToOrFromiCloudItem(url, Direction::kToCloud); }
bool iCloudHelper::moveFromiCloudItem(const std::string& url) {
  return _moveToOrFromiCloudItem(url, Direction::kFromCloud);
}

bool iCloudHelper::_copyRenameiCloudItem(const std::string& url, const std::string& newFileName, bool move) {
  if (!_userWantToUseiCloud || PathFromFileUrl(url).empty() || newFileName.empty()) return false;
  std::string name = newFileName;
  const std::string sourceExtension = PathExtension(url);
  // The source's extension is added unless the new name already ends in "pdf" as its extension.
  // For a source "a.pdf", the name "b" becomes "b.pdf", "b.txt" becomes "b.txt.pdf" and "b.pdf"
  // stays as it is.
  if (PathExtension(name) != kPdfExtension && !sourceExtension.empty()) name += "." + sourceExtension;
  // The item already has this name, so the call succeeds without asking the store for anything.
  // The test has to follow the extension step to compare complete names.
  if (LastPathComponent(url) == name) return true;
  // The new name names an item of the same folder, nothing elsewhere.
  if (!IsPlainFileName(name)) return false;
  const std::string destination = AppendingPathComponent(DeletingLastPathComponent(url), name);
  return move ? store_->MoveItem(url, destination) : store_->CopyItem(url, destination);
}

bool iCloudHelper::copyiCloudItem(const std::string& url, const std::string& copyFileName) {
  return _copyRenameiCloudItem(url, copyFileName, false);
}
bool iCloudHelper::renameiCloudItem(const std::string& url, const std::string& newFileName) {
  return _copyRenameiCloudItem(url, newFileName, true);
}

bool iCloudHelper::deleteiCloudItem(const std::string& url) {
  if (!_userWantToUseiCloud || url.empty()) return false;
  return store_->RemoveItem(url);
}

bool iCloudHelper::evictFile(const std::string& url) {
  // Evicting removes the local copy and relies on the one in the cloud, so an item that is not in
  // the cloud is refused.
  if (!_userWantToUseiCloud || url.empty() || !store_->IsUbiquitousItem(url)) return false;
  return store_->Evict(url);
}

bool iCloudHelper::startDownload(const std::string& url) {
  iCloudDataHandler* handler = iCloudDataHandler::sharediCloudDataHandlerInstance();
  // Registered before the request, so that a query update arriving soon after it already finds the
  // item in the list; the entry is taken back if the request fails.
  handler->addDownloadingItemAtURL(url);
  const bool started = synchronizeLocalItemWithiCloud(url);
  if (!started) handler->removeDownloadingItemAtURL(url);
  return started;
}

// The download is requested only if the eviction worked. False can therefore also mean that the
// local copy is gone but the download did not start.
bool iCloudHelper::forceDownload(const std::string& url) { return evictFile(url) && startDownload(url); }

bool iCloudHelper::isDownloaded(const std::string& url) {
  if (url.empty() || !store_->FileExists(url)) return false;
  // A state that the store cannot tell counts as not downloaded.
  return store_->IsDownloaded(url).value_or(false);
}

bool iCloudHelper::synchronizeLocalItemWithiCloud(const std::string& url) {
  if (!_userWantToUseiCloud || url.empty()) return false;
  return store_->StartDownloading(url);
}

// ---------------------------------------------------------------- data handler

iCloudDataHandler* iCloudDataHandler::sharediCloudDataHandlerInstance() {
  std::lock_guard<std::mutex> hold(DataHandlerClassLock());
  iCloudDataHandler*& handler = SharedDataHandler();
  if (!handler) handler = new iCloudDataHandler();
  return handler;
}

void iCloudDataHandler::releaseSharediCloudDataHandlerInstance() {
  iCloudDataHandler* handler = nullptr;
  {
    std::lock_guard<std::mutex> hold(DataHandlerClassLock());
    // The same order as for the helper: the pointer is emptied under the lock and the reference
    // dropped outside it, because the destructor invalidates timers and releases the centre.
    std::swap(handler, SharedDataHandler());
  }
  if (handler) handler->Release();
}

iCloudDataHandler::iCloudDataHandler()
    : ui::Object(DataHandlerClass()), _notificationCenter(CenterFor(iCloudDataHandlerDelegateProtocol())) {}

iCloudDataHandler::~iCloudDataHandler() {
  // Timers still waiting belong to downloads nobody watches any more.
  for (auto& [name, timer] : _timeOutOfDownloadingItemsAtURL) timer->Invalidate();
  ReleaseNotificationCenter(_notificationCenter);
}

void iCloudDataHandler::Notify(const char* selector, const std::string* url) {
  if (!url) {
    NotifyWith(_notificationCenter, iCloudDataHandlerDelegateProtocol(), selector, nullptr);
    return;
  }
  // Wrapped as a std::string, not as a pointer, because receivers look for exactly that type.
  const std::any argument = *url;
  NotifyWith(_notificationCenter, iCloudDataHandlerDelegateProtocol(), selector, &argument);
}

std::vector<std::string> iCloudDataHandler::getDocumentsForName(const std::string& name) const {
  std::vector<std::string> found;
  // The leading "/" makes the whole file name count: "a.pdf" finds "/x/A.pdf" but not "/x/ba.pdf".
  const std::string suffix = "/" + name;
  for (const std::string& document : _documents)
    if (EndsWithIgnoringCase(document, suffix)) found.push_back(document);
  return found;
}

bool iCloudDataHandler::isUbiquitousItemAtFileName(const std::string& name) const {
  return !getDocumentsForName(name).empty();
}

std::vector<std::string> iCloudDataHandler::getFilesForContainer(const std::string& url) const {
  std::vector<std::string> found;
  // An empty prefix would match every document, so an empty container is answered with none.
  if (url.empty()) return found;
  for (const std::string& document : _documents)
    if (StartsWithIgnoringCase(document, url)) found.push_back(document);
  return found;
}

std::string iCloudDataHandler::getFileAtName(const std::string& name) const { return getFileAtName(name, {}); }

// Returns the first match in the order of _documents. An empty container falls back to the known
// cloud URL, and if that is empty too, the name alone decides.
std::string iCloudDataHandler::getFileAtName(const std::string& name, const std::string& container) const {
  if (name.empty()) return {};
  const std::vector<std::string> candidates = getDocumentsForName(name);
  if (candidates.empty()) return {};
  if (container.empty() && _iCloudURL.empty()) return candidates.front();
  const std::string& prefix = container.empty() ? _iCloudURL : container;
  // The prefix, then anything, then "/" and the name.
  const size_t shortest = prefix.size() + 1 + name.size();
  for (const std::string& candidate : candidates)
    if (candidate.size() >= shortest && StartsWithIgnoringCase(candidate, prefix)) return candidate;
  return {};
}

// Cuts the path after the first occurrence of the name of the folder that holds the container.
// With the container at "/m/Fold/C", the path "/m/Fold/C/a.pdf" gives "/C/a.pdf". A path without
// that name comes back whole.
std::string iCloudDataHandler::docPathRelatingToiCloudDirRange(const std::string& path) const {
  if (_iCloudURL.empty()) return path;
  const std::string folder = LastPathComponent(DeletingLastPathComponent(_iCloudURL));
  if (folder.empty()) return path;
  const size_t at = path.find(folder);
  if (at == std::string::npos) return path;
  return path.substr(at + folder.size());
}

std::string iCloudDataHandler::getiCloudPath() const { return PathFromFileUrl(_iCloudURL); }

bool iCloudDataHandler::isiCloudPath(const std::string& path) const {
  const std::string container = getiCloudPath();
  // The empty container has to be ruled out, since find() reports an empty string as present in
  // any path.
  if (path.empty() || container.empty()) return false;
  return path.find(container) != std::string::npos;
}

void iCloudDataHandler::addDownloadingItemAtURL(const std::string& url) {
  if (url.empty()) return;
  // Entries are keyed by file name alone, and emplace keeps an existing one: while "/x/a.pdf" is
  // listed, adding "/y/a.pdf" changes nothing. Removal goes by name in the same way.
  _downloadingItemsAtURL.emplace(LastPathComponent(url), url);
}

void iCloudDataHandler::removeDownloadingItemAtURL(const std::string& url) {
  if (url.empty()) return;
  _downloadingItemsAtURL.erase(LastPathComponent(url));
}

void iCloudDataHandler::addTimeOutOfDownloadingItem(pk::Timer* timer, const std::string& url) {
  if (!timer || url.empty()) return;
  _timeOutOfDownloadingItemsAtURL.emplace(LastPathComponent(url), ui::Ref<pk::Timer>(timer));
}

void iCloudDataHandler::removeTimeOutOfDownloadingItemAtURL(const std::string& url) {
  if (url.empty()) return;
  auto it = _timeOutOfDownloadingItemsAtURL.find(LastPathComponent(url));
  if (it == _timeOutOfDownloadingItemsAtURL.end()) return;
  // This reference keeps the timer alive once its map entry is erased, so that it can still be
  // invalidated.
  const ui::Ref<pk::Timer> timer = it->second;
  _timeOutOfDownloadingItemsAtURL.erase(it);
  timer->Invalidate();
}

void iCloudDataHandler::addOpenedFileAtURL(const std::string& url) {
  if (url.empty()) return;
  const std::string name = LastPathComponent(url);
  _openedFileAtURL.emplace(name, url);
  // Opening a file, or opening it again, clears an earlier reopen mark.
  _needReopen[name] = false;
}

void iCloudDataHandler::removeOpenedFileAtURL(const std::string& url) {
  if (url.empty()) return;
  const std::string name = LastPathComponent(url);
  _openedFileAtURL.erase(name);
  _needReopen.erase(name);
}

bool iCloudDataHandler::getNeedReopen(const std::string& url) const {
  auto it = _needReopen.find(LastPathComponent(url));
  return it != _needReopen.end() && it->second;
}

void iCloudDataHandler::setNeedReopen(bool flag, const std::string& url) {
  if (url.empty()) return;
  // Creates the entry if there is none, even for a file that is not listed as open. That is why
  // _checkIsNeedReopendFile() sets the mark before it tells observers, who may close the file and
  // so erase it.
  _needReopen[LastPathComponent(url)] = flag;
}

void iCloudDataHandler::notifyObserversOnNeedReopenFileAtURL(const std::string& url) {
  Notify(kNeedReopenFileAtURL, &url);
}

void iCloudDataHandler::freeOpenedFilesAndNeedReopen() {
  _openedFileAtURL.clear();
  _needReopen.clear();
}

void iCloudDataHandler::finishLoadUbiquityContainerIdentity(bool found) {
  // The test for null comes first so that a late notice does not build a new helper just to ask
  // for its URL.
  if (!found || iCloudHelper::sharediCloudHelperInstanceIsNULL()) return;
  const std::string url = iCloudHelper::sharediCloudHelperInstance()->iCloudURL();
  // The same container found again keeps the document list; only a different one discards it, as
  // the old URLs belong to the former container.
  if (url.empty() || url == _iCloudURL) return;
  _iCloudURL.clear();
  _documents.clear();
  _iCloudURL = url;
}

void iCloudDataHandler::metadataQueryDidFinishGathering(const std::vector<std::string>& urls) {
  // Stored before observers are told, because the message has no argument and they come back to
  // the handler for the list.
  _documents = urls;
  Notify(kDidFinishGatheringDocuments, nullptr);
}

void iCloudDataHandler::metadataQueryDidUpdate(const std::vector<std::string>& urls) {
  _documents = urls;
  Notify(kDidUpdateDocuments, nullptr);
}

// Passes the helper's message on to the handler's own observers, who need not register with the
// helper.
void iCloudDataHandler::finishedDownloadItemAtURL(const std::string& url) { Notify(kFinishedDownloadItemAtURL, &url); }

void iCloudDataHandler::timerExpiredOfDownloadItemAtURL(const std::string& url) {
  Notify(kTimerExpiredOfDownloadItemAtURL, &url);
}

void iCloudDataHandler::itemHasUnresolvedConflicts(const std::string& url) {
  if (url.empty()) return;
  std::shared_ptr<CloudStore> store = CurrentCloudStore();
  store->ResolveConflictVersions(url);
  // The versions are marked as resolved first, and the others are then removed in the background.
  // The block shares ownership of the store and does not touch the handler, which may be released
  // before it runs.
  pk::GlobalQueue::Default().Async([store, url] { store->RemoveOtherVersions(url); });
}

}  // namespace UI
