// orlo-stamps: the user's stamp library from the command line, through the
// stamp store's operations and events.
//
//   orlo-stamps list
//   orlo-stamps add-custom FILE [--page N] [--name NAME]
//   orlo-stamps add-dynamic CAPTION [--author A] [--no-date] [--color RRGGBB] [--opacity X] [--size PT]
//   orlo-stamps delete ID
//
// list prints one line a stamp: identifier, category, file-name stem and the
// display name (a business stamp's true name, a user stamp's Title). --page
// counts from 1. Exit codes: 0 done; 1 the services are missing or the store
// did not take the stamp; 2 bad arguments, a file that does not open, no
// such page or no such stamp.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "BaseReviewInputHandler.h"
#include "DriverArgs.h"
#include "DriverStartup.h"
#include "bl/AnnotService.h"
#include "bl/BLDocument.h"
#include "bl/BLService.h"
#include "bl/DocManager.h"
#include "bl/InitService.h"
#include "render-service/GBitmap.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

namespace {

// Holds a service interface and gives up its reference at the end of its scope. The raw out
// pointers below go into Attach straight after the call that fills them, so an early return still
// releases what was obtained.
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using driver::kExitFailed;
using driver::kExitOk;
using driver::kExitUnusable;

constexpr const char* kProgram = "orlo-stamps";
constexpr const char* kHelp =
    "usage: orlo-stamps list\n"
    "       orlo-stamps add-custom FILE [--page N] [--name NAME]\n"
    "       orlo-stamps add-dynamic CAPTION [--author A] [--no-date] [--color RRGGBB] [--opacity X] [--size PT]\n"
    "       orlo-stamps delete ID\n"
    "\n"
    "The user's stamp library (custom stamps from a page of a file, dynamic text\n"
    "stamps) under ~/.orlopdf/StampsStore. list prints identifier, category,\n"
    "file-name stem and display name; the add commands print the new identifier.\n"
    "Identifiers hold for one run: 0 to 17 are the business stamps.\n"
    "Exit codes: 0 done; 1 the services are missing or the store did not take the\n"
    "stamp; 2 bad arguments, a file that does not open, no such page or no such stamp.\n";
// The limit holds for one Wait, not for a whole command: add-dynamic waits for the library, for
// the appearance and for the new stamp, up to 60 seconds each.
constexpr auto kWait = std::chrono::seconds(60);
constexpr int kMaxPage = 1000000;
constexpr int kMaxId = 0x7FFFFFFF;
constexpr int kMaxColor = 0xFFFFFF;
constexpr float kMaxOpacity = 1.0f;
constexpr float kMaxFontSize = 1000.0f;
constexpr float kDefaultFontSize = 18.0f;
// The dynamic stamp's rectangle (left, top, right, bottom); the document
// model lays the text out inside it.
constexpr SLRectF kDynamicRect{0.0f, 60.0f, 200.0f, 0.0f};
// Packed as 0x00RRGGBB, the form ParseColor returns, so this is the colour that --color AA2200
// would give.
constexpr uint32_t kDefaultColor = 0x00AA2200u;
constexpr int kHexBase = 16;
constexpr std::size_t kHexDigits = 6;

// List indexes this by the BLStampCategory value, so the order must follow that enumeration.
const char* const kCategories[] = {"business", "custom", "dynamic"};

std::wstring W(const std::string& s) { return conv::details::utf2w_conv(s).str(); }
// A null pointer becomes an empty string, so callers can pass on out pointers that a service left
// unset.
std::string U(const wchar_t* w) { return w ? conv::details::w2utf_conv(w).str() : std::string(); }

// Waits for the first value an event brings.
class Signal {
 public:
  // The flag and the value change under the same lock, so a waiter cannot see the one without the
  // other. A second Set before the wait is over replaces the value.
  void Set(uint32_t value = 0) {
    std::lock_guard lock(mutex_);
    value_ = value;
    set_ = true;
    changed_.notify_all();
  }
  // The flag is tested as a predicate: a Set that came before the Wait is not lost, and a spurious
  // wake-up does not end the wait. On a timeout it returns false and leaves *value as it was. The
  // flag stays set afterwards, so a further Wait returns at once until Reset is called.
  bool Wait(uint32_t* value = nullptr) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kWait, [&] { return set_; })) return false;
    if (value) *value = value_;
    return true;
  }
  // Only the flag is cleared; the old value stays but cannot be read through Wait until the next
  // Set.
  void Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
  uint32_t value_ = 0;
};

// Returns the code it was given, so that a caller can report and leave in one statement. Messages
// go to stderr, which keeps stdout to the identifiers and the list that a script would read.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return code;
}

// The stamp file's Title, read through the document manager.
std::string TitleOf(BLDocManager* manager, const std::wstring& path) {
  // Stays null when the open fails without an exception. That case and the exception both give an
  // empty title, so one unreadable stamp file does not end the listing.
  BLDocument* raw = nullptr;
  const _BLDocManagerOpenDocumentExCtx request{path.c_str(), L"", BLDocOpen_NoProgress, nullptr, nullptr, &raw,
                                               nullptr};
  try {
    manager->OpenDocumentEx(&request);
  } catch (const ServiceObjectException&) {
    return "";
  }
  const auto document = Ptr<BLDocument>::Attach(raw);
  if (!document) return "";
  PDDocInfo info{};
  document->GetInfo(&info);
  // The text is copied into a string of its own before the document is closed, so the result does
  // not depend on the pointer in info.
  const std::string title = U(info.title);
  manager->CloseDocument(false, document.get());
  return title;
}

int List(BLStampAnnotationStore* store, BLDocManager* manager) {
  // Indexed by category. The business entry stays null, and it is not read, because business
  // stamps take their name from the store instead of from a file's Title.
  const wchar_t* folders[3] = {nullptr, nullptr, nullptr};
  store->GetCustomStampSourcesDir(&folders[BLStampCategory_Custom]);
  store->GetDynamicStampSourcesDir(&folders[BLStampCategory_Dynamic]);
  // A store just loaded numbers its stamps without gaps.
  for (uint32_t id = 0;; ++id) {
    const wchar_t* name = nullptr;
    // An exception leaves this value in place, so an identifier past the end finishes the loop
    // whether the store reports it by a code, by an exception or by a null name.
    int32_t found = SOResult::kNotFound;
    try {
      found = store->GetStampFileNameByStampId(id, &name);
    } catch (const ServiceObjectException&) {
    }
    if (found != SOResult::kOk || !name) break;
    // Copied at once, because the store is called again before the name is last used.
    const std::wstring stem = name;
    BLStampCategory category = BLStampCategory_Business;
    store->GetStampCategoryByStampId(id, &category);
    std::string shown;
    if (category == BLStampCategory_Business) {
      const wchar_t* trueName = nullptr;
      store->GetTrueBussinesStampName(stem.c_str(), &trueName);
      shown = U(trueName);
    } else {
      // The store gives only the stem; the path is folder, slash, stem and .pdf. The folder comes
      // from the entry filled above for this category.
      shown = TitleOf(manager, std::wstring(folders[category]) + L"/" + stem + L".pdf");
    }
    std::printf("%u\t%s\t%s\t%s\n", id, kCategories[category], U(stem.c_str()).c_str(), shown.c_str());
  }
  return kExitOk;
}

// Reads the arguments, loads the source file, waits for the chosen page's preview and only then
// hands the creator to the store. Each wait is for an event that was subscribed to before the call
// that leads to it.
int AddCustom(BLStampAnnotationStore* store, const std::vector<std::string>& args) {
  std::string file;
  int page = 1;
  bool named = false;
  std::string name;
  for (std::size_t k = 0; k < args.size(); ++k) {
    // An option in last place has no value, fails this test and also the file test because of its
    // dashes, and so ends as an unexpected argument: "add-custom --page" gives exit code 2. A
    // second file name ends the same way.
    if (args[k] == "--page" && k + 1 < args.size()) {
      if (!driver::ParseInt(args[++k].c_str(), 1, kMaxPage, &page)) return Fail(kExitUnusable, "bad --page");
    } else if (args[k] == "--name" && k + 1 < args.size()) {
      named = true;
      name = args[++k];
    } else if (file.empty() && args[k].rfind("--", 0) != 0) {
      file = args[k];
    } else {
      return Fail(kExitUnusable, "unexpected argument " + args[k]);
    }
  }
  if (file.empty()) return Fail(kExitUnusable, "add-custom needs a FILE");
  // An empty name and one of spaces only are both refused, but only when --name was given; without
  // the option SetStampName is not called at all.
  if (named && name.find_first_not_of(' ') == std::string::npos) return Fail(kExitUnusable, "the name is empty");
  BLCustomStampAnnotationCreator* raw = nullptr;
  const std::wstring wide = W(file);
  store->CreateCustomStampAnnotationCreator(wide.c_str(), &raw);
  const auto creator = Ptr<BLCustomStampAnnotationCreator>::Attach(raw);
  if (!creator) return Fail(kExitFailed, "no custom stamp creator");
  Signal preview;
  // The callback refers to preview, so the subscription has to end first. Being declared after
  // both preview and creator, it is destroyed before them on every return. The same order is kept
  // for the other signals in this program.
  const auto previewSub = creator->SubscribeEvent_PageThumbnailComplete([&](GBitmap*) { preview.Set(); });
  // A returned code and an exception both mean that the file is unusable. Catching it here gives
  // exit code 2; left to the handler in main, the exception would give 1.
  try {
    if (creator->Load() != SOResult::kOk) return Fail(kExitUnusable, file + " does not open as a document");
  } catch (const ServiceObjectException& e) {
    return Fail(kExitUnusable, file + " does not open: " + U(e.GetMessage().c_str()));
  }
  BLDocument* rawSource = nullptr;
  creator->GetSourceDocument(&rawSource);
  const auto source = Ptr<BLDocument>::Attach(rawSource);
  unsigned pages = 0;
  source->GetNumPages(&pages);
  // ParseInt has already held page to 1 or more, so the cast cannot wrap and index below cannot
  // fall under zero. With two pages, --page 3 is refused and --page 2 becomes index 1.
  if (static_cast<unsigned>(page) > pages) return Fail(kExitUnusable, "no page " + std::to_string(page));
  const uint32_t index = static_cast<uint32_t>(page - 1);
  GBitmap* bitmap = nullptr;
  // A null bitmap means the preview is not ready yet: wait for the event, then ask again. Reset
  // comes before the request, since a Reset after it could wipe out an event the request had
  // already brought and leave the wait to time out. The event does not say for which page it came,
  // hence the new request instead of trusting it.
  for (;;) {
    preview.Reset();
    creator->GetPageThumbnail(index, &bitmap);
    if (bitmap) break;
    if (!preview.Wait()) return Fail(kExitFailed, "the page's preview was not made");
  }
  // The picture itself is not needed, only the fact that it exists. The temporary takes over the
  // reference and drops it at the end of the statement.
  Ptr<GBitmap>::Attach(bitmap);
  if (named) creator->SetStampName(W(name).c_str());
  Signal added;
  // Subscribed before the stamp is added, because the new identifier arrives only through this
  // event.
  const auto addedSub = store->SubscribeEvent_OnCustomStampAdded([&](uint32_t id) { added.Set(id); });
  store->AddCustomStampByCreator(creator.get());
  uint32_t id = 0;
  if (!added.Wait(&id)) return Fail(kExitFailed, "the stamp was not added");
  std::printf("%u\n", id);
  return kExitOk;
}

// Takes exactly six hex digits and leaves *out alone on failure. The digit test matters because
// strtoul alone would also accept a sign, leading blanks or a 0x prefix: "0x1234" has six
// characters but is refused for its x.
bool ParseColor(const std::string& text, uint32_t* out) {
  if (text.size() != kHexDigits || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  const unsigned long value = std::strtoul(text.c_str(), nullptr, kHexBase);
  if (value > static_cast<unsigned long>(kMaxColor)) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

int AddDynamic(BLStampAnnotationStore* store, const std::vector<std::string>& args) {
  std::string caption;
  // Kept apart from the text so that an empty caption argument still counts as given. It is then
  // refused by the check for blanks after the loop, and a second caption is an unexpected
  // argument.
  bool haveCaption = false;
  std::wstring author = review::AuthorName();
  bool showAuthorAndDate = true;
  uint32_t color = kDefaultColor;
  float opacity = kMaxOpacity;
  float size = kDefaultFontSize;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    const bool hasValue = k + 1 < args.size();
    if (a == "--author" && hasValue) {
      author = W(args[++k]);
    } else if (a == "--no-date") {
      showAuthorAndDate = false;
    } else if (a == "--color" && hasValue) {
      if (!ParseColor(args[++k], &color)) return Fail(kExitUnusable, "bad --color (RRGGBB)");
    } else if (a == "--opacity" && hasValue) {
      if (!driver::ParseFloat(args[++k].c_str(), kMaxOpacity, &opacity)) return Fail(kExitUnusable, "bad --opacity");
    } else if (a == "--size" && hasValue) {
      if (!driver::ParseFloat(args[++k].c_str(), kMaxFontSize, &size)) return Fail(kExitUnusable, "bad --size");
    } else if (!haveCaption && a.rfind("--", 0) != 0) {
      caption = a;
      haveCaption = true;
    } else {
      return Fail(kExitUnusable, "unexpected argument " + a);
    }
  }
  if (caption.find_first_not_of(' ') == std::string::npos) return Fail(kExitUnusable, "add-dynamic needs a CAPTION");
  BLDynamicStampAnnotationCreator* raw = nullptr;
  store->CreateDynamicStampAnnotationCreator(&raw);
  const auto creator = Ptr<BLDynamicStampAnnotationCreator>::Attach(raw);
  if (!creator) return Fail(kExitFailed, "no dynamic stamp creator");
  Signal built;
  const auto builtSub = creator->SubscribeEvent_OnUpdateStampThumbnailComplete([&](GBitmap*) { built.Set(); });
  // The parameters hold bare pointers into this string and into author. Both are named variables
  // of the function, so the pointers stay valid through the call and through the wait that follows
  // it.
  const std::wstring wideCaption = W(caption);
  PDStampAnnotCreateDynamicAppearanceStreamParams params{};
  params.rect = kDynamicRect;
  params.color = color;
  params.opacity = opacity;
  params.fontFamilyAtom = review::AtomOf("Helvetica");
  params.fontSize = size;
  params.showAuthorAndDate = showAuthorAndDate;
  params.author = author.c_str();
  params.caption = wideCaption.c_str();
  creator->UpdateStampThumbnail(&params);
  // The stamp is given to the store only after its appearance is reported complete.
  if (!built.Wait()) return Fail(kExitFailed, "the stamp's appearance was not made");
  Signal added;
  const auto addedSub = store->SubscribeEvent_OnDynamicStampAdded([&](uint32_t id) { added.Set(id); });
  store->AddDynamicStampByCreator(creator.get());
  uint32_t id = 0;
  if (!added.Wait(&id)) return Fail(kExitFailed, "the stamp was not added");
  std::printf("%u\n", id);
  return kExitOk;
}

int Delete(BLStampAnnotationStore* store, const std::vector<std::string>& args) {
  int id = 0;
  if (args.size() != 1 || !driver::ParseInt(args[0].c_str(), 0, kMaxId, &id))
    return Fail(kExitUnusable, "delete needs one ID");
  // The category is preset to a value that is no category. If it is still there after the call,
  // the store knows no such stamp, and the identifier is refused before anything is deleted.
  BLStampCategory category = static_cast<BLStampCategory>(kBLNoStampId);
  store->GetStampCategoryByStampId(static_cast<uint32_t>(id), &category);
  if (category == static_cast<BLStampCategory>(kBLNoStampId)) return Fail(kExitUnusable, "no stamp " + args[0]);
  if (category == BLStampCategory_Business) return Fail(kExitUnusable, "business stamps are not deleted");
  Signal deleted;
  const auto sub = store->SubscribeEvent_OnStampDeleted([&](uint32_t gone) { deleted.Set(gone); });
  // Caught here to say that the files were the trouble; the handler in main would name only the
  // function that failed.
  try {
    store->DeleteStamp(static_cast<uint32_t>(id));
  } catch (const ServiceObjectException& e) {
    return Fail(kExitFailed, "the stamp's files were not removed: " + U(e.GetMessage().c_str()));
  }
  uint32_t gone = 0;
  // The event carries the identifier that was deleted, and it must be the one asked for; no event
  // within the time limit is a failure too.
  if (!deleted.Wait(&gone) || gone != static_cast<uint32_t>(id)) return Fail(kExitFailed, "the stamp was not deleted");
  return kExitOk;
}

// Registers and starts the review module, fetches the store and the document manager from the
// logic layer, loads the stamp library and then runs one command on it. The service has to be
// registered before it is looked up, and the library has to be loaded before any command, since
// they all look up or add stamps by identifier.
int Run(const std::string& command, const std::vector<std::string>& args) {
  ServiceProviderRegService("BLInitReview", "BLInitReview", "review-logic.so", "single", 0);
  const auto init = SP::GetServiceAs<InitService>("BLInitReview");
  if (!init) return Fail(kExitFailed, "the review module is missing");
  init->Init();
  const auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return Fail(kExitFailed, "the logic layer is missing");
  BLAnnotService* rawService = nullptr;
  hub->GetAnnotService(&rawService);
  const auto service = Ptr<BLAnnotService>::Attach(rawService);
  BLStampAnnotationStore* rawStore = nullptr;
  service->GetStampAnnotationStore(&rawStore);
  const auto store = Ptr<BLStampAnnotationStore>::Attach(rawStore);
  BLDocManager* rawManager = nullptr;
  hub->GetDocManager(&rawManager);
  const auto manager = Ptr<BLDocManager>::Attach(rawManager);
  Signal loaded;
  // Subscribed before Load, so that the event is caught even if it is raised during the call.
  const auto sub = store->SubscribeEvent_OnLoaded([&] { loaded.Set(); });
  store->Load();
  if (!loaded.Wait()) return Fail(kExitFailed, "the stamp library did not load (are the business stamps installed?)");
  int result = kExitUnusable;
  // list takes no arguments; with one it goes on to the last branch and exits with 2.
  if (command == "list" && args.empty()) result = List(store.get(), manager.get());
  else if (command == "add-custom") result = AddCustom(store.get(), args);
  else if (command == "add-dynamic") result = AddDynamic(store.get(), args);
  else if (command == "delete") result = Delete(store.get(), args);
  else result = Fail(kExitUnusable, "unknown command " + command + " (see --help)");
  init->DeInit();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and a missing command are answered before the document library is started.
  if (driver::AsksForHelp(argc, argv)) return driver::PrintHelp(kHelp);
  if (argc < 2) return Fail(kExitUnusable, "a command is needed (see --help)");
  const std::string command = argv[1];
  // With a command alone the range is empty, since argv + 2 is then the end of the arguments.
  const std::vector<std::string> args(argv + 2, argv + argc);
  return driver::RunWithDocumentLibrary(kProgram, [&] {
    // Catches what the commands do not handle themselves, so a failing service call becomes a
    // message and exit code 1 and does not leave the callback as an exception.
    try {
      return Run(command, args);
    } catch (const ServiceObjectException& e) {
      return Fail(kExitFailed, e.GetFunction() + " failed (" + std::to_string(e.GetCode()) + "): " +
                                   U(e.GetMessage().c_str()));
    }
  });
}

// LeakSanitizer looks this function up by its exact name, so it needs C linkage, default
// visibility and a place outside the unnamed namespace; the used attribute keeps it although
// nothing here calls it. Leaks with libfontconfig.so in their stack are then not reported.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
