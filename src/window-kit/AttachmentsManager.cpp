/*
 * Keeps a name-keyed list of a document's attachments and carries out adding, removing,
 * describing, saving and opening them. The list is read from the document through an enumeration
 * callback, while changes go to the document as named commands. Saving and opening share one
 * routine that extracts a file and throws on failure. Opened copies live in a temporary folder,
 * are checked and confirmed by the user before launch, and vanish with Reset. A separate helper
 * formats file sizes for display.
 */
#include "ui/AttachmentsManager.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <boost/date_time/gregorian/gregorian_types.hpp>

#include "ZUVI/TableClient.h"
#include "bl/AttachmentCommands.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/launch_check.h"
#include "support-proxy/local_time.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/path_helper.h"
#include "support/HostServices.h"

namespace UI {

namespace {

namespace fs = std::filesystem;
namespace pt = boost::posix_time;

constexpr const char* kSourceFile = "src/window-kit/AttachmentsManager.cpp";
constexpr int32_t kOk = 0;
constexpr int32_t kNotInitialized = 2;
// Only a starting size for the two hash maps; they grow as needed.
constexpr size_t kInitialBuckets = 11;
constexpr int kWordBits = 32;
// The longest file name the file systems we extract to take, in bytes.
constexpr size_t kLongestFileName = 255;
// Years outside this range are turned away before a boost date is built from them.
constexpr int kFirstYear = 1400;
constexpr int kLastYear = 10000;

// The services object's name, interned once.
uint32_t MacServicesAtom() {
  static const uint32_t atom = [] {
    uint32_t a = 0xFFFFFFFFu;
    SLGetAtomFromString("SLMacServices", &a);
    return a;
  }();
  return atom;
}

// Works with getters that take a buffer, its capacity and a length to fill in. The first call
// passes no buffer and only asks for the length; the second fills a string of that size. A length
// of 0 skips the second call and gives an empty text.
template <class Get>
std::wstring ReadText(Get get) {
  uint32_t length = 0;
  get(nullptr, 0, &length);
  std::wstring text(length, L'\0');
  if (length) get(text.data(), length, &length);
  // What the buffer holds up to its first terminator.
  return std::wstring(text.c_str());
}

// A stored date as local time, or not-a-date-time for one that cannot be
// represented or converted.
pt::ptime LocalDate(const SLDateTime& d) {
  // Day 31 passes here for every month; the month's real length is checked below, so 31 April is
  // caught there.
  if (d.year < kFirstYear || d.year > kLastYear || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
    return pt::not_a_date_time;
  try {
    if (d.day > boost::gregorian::gregorian_calendar::end_of_month_day(d.year, d.month)) return pt::not_a_date_time;
    const boost::gregorian::date day(d.year, d.month, d.day);
    // The stored offset is subtracted to reach UTC: 10:00 with an offset of 3 becomes 07:00, and
    // may fall on the day before. Only then is it turned into this machine's local time.
    const pt::ptime utc = pt::ptime(day, pt::hours(d.hour) + pt::minutes(d.minute) + pt::seconds(d.second)) -
                          pt::hours(d.utcOffsetHours);
    return Time::_LocalAdjustor<pt::ptime>::utc_to_local(utc);
  } catch (const std::exception&) {
    return pt::not_a_date_time;
  }
}

void Check(int32_t rc, const std::wstring& message, const char* function) {
  if (rc != kOk) throw ServiceObjectException(rc, message, function, kSourceFile, __LINE__);
}

}  // namespace

// The table setup has to come first, because UpdateAttachments does nothing without it. With a
// dead document or no temporary folder the list simply stays empty.
AttachmentsManager::AttachmentsManager(const SODetails::ServiceObjectWeakReference& doc)
    : tempFolder(PathHelper::GenerateTempFolder()), document(doc), attachments(kInitialBuckets),
      openedFiles(kInitialBuckets) {
  if (!g_DocmodelHFT) ZUVI::InitializeTables();
  if (document.IsAlive() && !tempFolder.empty()) UpdateAttachments();
}

AttachmentsManager::~AttachmentsManager() = default;

// Each use asks for the document anew, so callers must be ready for an empty pointer once it has
// closed. The cast is unchecked: the reference handed to the constructor has to be one to a
// BLDocument.
SODetails::BasicServiceObjectPtr<BLDocument> AttachmentsManager::GetDocument() const {
  if (!document.IsAlive()) return {};
  const auto object = document.Lock();
  return SODetails::BasicServiceObjectPtr<BLDocument>(static_cast<BLDocument*>(object.get()));
}

void AttachmentsManager::UpdateAttachments() {
  const auto doc = GetDocument();
  if (!doc || !g_DocmodelHFT) return;
  _PDDocRec* handle = nullptr;
  doc->GetPDDoc(&handle);
  if (!handle) return;
  // The lambda captures nothing, so it converts to the plain function pointer the call takes; the
  // manager travels as the user data. The list is not emptied first, so a name met again
  // overwrites its entry.
  ZUVI_DOC(PDDocEnumAttachments)(
      handle,
      [](const wchar_t* name, _PDFileSpecRec* spec, void* data) -> int32_t {
        return EnumProc(name, spec, static_cast<AttachmentsManager*>(data));
      },
      this);
}

int AttachmentsManager::EnumProc(const wchar_t* name, _PDFileSpecRec* fileSpec, AttachmentsManager* manager) {
  // The record is the callback's to release.
  struct Release {
    // A destructor does the release, so each early return below gives the record back too.
    _PDFileSpecRec* spec;
    ~Release() {
      if (spec) ZUVI_DOC(PDFileSpecRelease)(spec);
    }
  } release{fileSpec};
  if (!name || !fileSpec || !manager || !manager->document) return kEnumStop;
  const auto doc = manager->GetDocument();
  _PDDocRec* handle = nullptr;
  if (doc) doc->GetPDDoc(&handle);
  if (!handle) return kEnumStop;

  AttachmentInfo info;
  info.path = ReadText([&](wchar_t* b, uint32_t c, uint32_t* n) { return ZUVI_DOC(PDFileSpecGetPath)(fileSpec, b, c, n); });
  // Backslashes become slashes first, so that a path stored in Windows form is split as well:
  // C:\docs\a.txt gives a.txt and not the whole text.
  std::wstring slashed = info.path;
  for (wchar_t& c : slashed)
    if (c == L'\\') c = L'/';
  info.fileName = conv::PathToWide(conv::WideToPath(slashed).filename());
  info.description =
      ReadText([&](wchar_t* b, uint32_t c, uint32_t* n) { return ZUVI_DOC(PDFileSpecGetDesc)(fileSpec, b, c, n); });

  uint32_t size[2] = {0, 0};
  if (const int32_t rc = ZUVI_DOC(PDDocGetAttachmentFileSize)(handle, name, size); rc != kOk) return rc;
  // The size comes as two 32-bit halves, low half first: {1, 1} means 4294967297 bytes. The cast
  // before the shift matters, because shifting a 32-bit value by 32 is undefined.
  info.size = uint64_t(size[0]) | (uint64_t(size[1]) << kWordBits);
  SLDateTime created{}, modified{};
  if (const int32_t rc = ZUVI_DOC(PDDocGetAttachmentCreateDate)(handle, name, &created); rc != kOk) return rc;
  if (const int32_t rc = ZUVI_DOC(PDDocGetAttachmentModDate)(handle, name, &modified); rc != kOk) return rc;
  info.creationDate = LocalDate(created);
  info.modificationDate = LocalDate(modified);
  // Stored last, so an attachment whose size or dates could not be read leaves no half-filled
  // entry.
  manager->attachments[name] = std::move(info);
  return kOk;
}

// Forgets the list and deletes the extracted copies. The folder's path is kept, so a later open
// can create the folder again. Errors while deleting are ignored.
void AttachmentsManager::Reset() {
  attachments.clear();
  openedFiles.clear();
  if (tempFolder.empty()) return;
  std::error_code ec;
  fs::remove_all(tempFolder, ec);
}

// The names come in the hash map's order, which is not sorted and may change as entries are added.
std::vector<std::wstring> AttachmentsManager::EnumAttachments() const {
  std::vector<std::wstring> names;
  names.reserve(attachments.size());
  for (const auto& entry : attachments) names.push_back(entry.first);
  return names;
}

bool AttachmentsManager::GetAttachmentInfo(const std::wstring& name, AttachmentInfo* info) const {
  const auto found = attachments.find(name);
  if (found == attachments.end()) return false;
  // The target may be null, which turns the call into a plain test for existence.
  if (info) *info = found->second;
  return true;
}

void AttachmentsManager::NewAttachmentFromFile(const std::wstring& filePath) {
  const auto doc = GetDocument();
  if (!doc) return;
  const fs::path given = conv::WideToPath(filePath);
  std::wstring name = conv::PathToWide(given.filename());
  const std::wstring stem = conv::PathToWide(given.stem());
  const std::wstring extension = conv::PathToWide(given.extension());
  // Looks for a free name, always starting from the original stem: with a.txt taken it tries
  // a(1).txt, then a(2).txt, never a(1)(2).txt.
  for (int counter = 1; attachments.count(name); ++counter)
    name = stem + L"(" + std::to_wstring(counter) + L")" + extension;
  AddAttachmentParams params{doc.get(), name.c_str(), filePath.c_str()};
  // The parameters point into local strings, which stay alive until the command returns. The
  // command is sent to the document; the list kept here is not changed by these lines.
  doc->Do(SL::AtomOf("AddAttachment"), &params, nullptr);
}

void AttachmentsManager::RemoveAttachment(const std::wstring& name) {
  const auto doc = GetDocument();
  if (!doc || !attachments.count(name)) return;
  RemoveAttachmentParams params{doc.get(), name.c_str()};
  doc->Do(SL::AtomOf("RemoveAttachment"), &params, nullptr);
}

void AttachmentsManager::SetAttachmentDescription(const std::wstring& name, const std::wstring& description) {
  const auto doc = GetDocument();
  const auto found = attachments.find(name);
  // An unchanged description sends no command, so the document is not altered for nothing.
  if (!doc || found == attachments.end() || found->second.description == description) return;
  SetAttachmentDescriptionParams params{doc.get(), name.c_str(), description.c_str()};
  doc->Do(SL::AtomOf("SetAttachmentDescription"), &params, nullptr);
}

// A file that fails to decode still leaves what was written before the
// failure: it is written into the manager's folder first, and the chosen
// path only once that went through.
int AttachmentsManager::SaveAttachment(const std::wstring& name, const std::wstring& path) {
  const auto doc = GetDocument();
  _PDDocRec* handle = nullptr;
  if (doc) doc->GetPDDoc(&handle);
  if (!handle || !g_DocmodelHFT) return kOk;
  if (!tempFolder.empty()) {
    // The prefix keeps trial files apart from the folders of opened copies, which have bare
    // numbers as names but draw on the same counter.
    const std::wstring trial = conv::PathToWide(fs::path(tempFolder) / ("saving-" + std::to_string(++copies_)));
    // Throws when the attachment cannot be extracted, so the chosen path, and a file already
    // there, is not touched. Without a temporary folder there is no trial.
    WriteAttachment(name, trial);
    std::error_code ec;
    fs::remove(conv::WideToPath(trial), ec);
  }
  WriteAttachment(name, path);
  return kOk;
}

void AttachmentsManager::WriteAttachment(const std::wstring& name, const std::wstring& path) {
  const auto doc = GetDocument();
  _PDDocRec* handle = nullptr;
  if (doc) doc->GetPDDoc(&handle);
  if (!handle) return;
  const int32_t rc = ZUVI_DOC(PDDocSaveAttachmentToFile)(handle, name.c_str(), path.c_str());
  if (rc != kOk) {
    std::error_code ec;
    // After a failure a partial file is deleted only inside the manager's own folder. At a path
    // the user chose, nothing is removed.
    if (conv::WideToPath(path).string().rfind(tempFolder, 0) == 0 && !tempFolder.empty())
      fs::remove(conv::WideToPath(path), ec);
  }
  Check(rc, L"An error while trying to save '" + name + L"'", "SaveAttachment");
}

// Gives a name that can serve as one plain path component, or a fixed fallback. Dot names and
// separators would lead out of the copy's folder.
std::wstring AttachmentsManager::SafeFileName(const std::wstring& fileName) {
  if (fileName.empty() || fileName == L"." || fileName == L"..") return kFallbackFileName;
  // The name is shown in the question before the copy is opened.
  if (launch_check::HasControl(fileName) || fileName.find_first_of(L"/\\") != std::wstring::npos)
    return kFallbackFileName;
  // Counts the bytes of the narrow form, not characters, so a name in a non-Latin script reaches
  // the limit with fewer letters.
  if (conv::WideToPath(fileName).string().size() > kLongestFileName) return kFallbackFileName;
  return fileName;
}

// Each name gets a folder of its own, so that two attachments of one file
// name never share, or overwrite, one copy.
std::wstring AttachmentsManager::CopyPathFor(const std::wstring& name, const AttachmentInfo& info) {
  // A copy opened before keeps its path. Otherwise a new number is drawn, so each call for an
  // unopened name gives a different folder.
  if (const auto known = openedFiles.find(name); known != openedFiles.end()) return known->second;
  const fs::path folder = fs::path(tempFolder) / std::to_string(++copies_);
  return conv::PathToWide(folder / conv::WideToPath(SafeFileName(info.fileName)));
}

// Extracts the attachment if no copy exists, checks the copy, asks the user and launches it. An
// unknown name counts as done. A refusal is returned as kOpenRefused, while failures are thrown.
int AttachmentsManager::OpenAttachment(const std::wstring& name) {
  const auto found = attachments.find(name);
  if (found == attachments.end()) return kOk;
  if (tempFolder.empty())
    throw ServiceObjectException(kNotInitialized, L"Not initialized", "OpenAttachment", kSourceFile, __LINE__);
  // Copied because the question below may run an event loop, in which the list can be cleared.
  const AttachmentInfo info = found->second;
  const std::wstring path = CopyPathFor(name, info);
  const fs::path copy = conv::WideToPath(path);
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link also counts as existing and
  // is not written through.
  if (!fs::exists(fs::symlink_status(copy, ec))) {
    // Judged by the name alone, before anything is written to disk.
    if (launch_check::HasRunnableEnding(copy.string())) return kOpenRefused;
    fs::create_directories(copy.parent_path(), ec);
    fs::permissions(copy.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    WriteAttachment(name, path);
    // Only the user reads the copy; it runs nothing.
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    // Recorded only after the file was written. If the copy is deleted later, the next open
    // extracts it to the same path again.
    openedFiles[name] = path;
  }
  // Run for a reused copy too, since its content may have changed since it was extracted.
  if (launch_check::CouldStartProgram(copy)) {
    fs::remove(copy, ec);
    return kOpenRefused;
  }
  // Without a consent callback the answer is no, so a manager nobody has set up never launches a
  // file.
  if (!consent_ || !consent_(SafeFileName(info.fileName))) return kOpenRefused;
  if (const int rc = OpenAttachmentPath(path); rc != kOk)
    throw ServiceObjectException(rc, L"", "OpenAttachment", kSourceFile, __LINE__);
  return kOk;
}

int AttachmentsManager::OpenAttachmentPath(const std::wstring& path) {
  int result = 0;
  unsigned extra = 0;
  const auto object = SP::GetService_NoThrow(MacServicesAtom(), &result, &extra);
  if (!object) return kNotInitialized;
  auto* services = static_cast<SLMacServices*>(object.get());
  SLShell* raw = nullptr;
  services->GetShell(&raw);
  // Attach takes over the reference GetShell handed out, so it is released once, on leaving.
  const auto shell = SODetails::BasicServiceObjectPtr<SLShell>::Attach(raw);
  if (!shell) return kNotInitialized;
  shell->OpenFile(conv::details::w2utf_conv(path).str().c_str());
  return kOk;
}

}  // namespace UI

namespace UiCommon {

namespace {

constexpr double kUnitStep = 1024.0;
// Exactly 1/1024, a power of two, so the scaling adds no rounding error.
constexpr double kUnitFactor = 0.0009765625;
constexpr int kUnits = 5;

}  // namespace

// Scales by 1024 and picks the text by unit: 1536 gives "1.50 Kb", and 2048 gives "2 Kb" because
// whole values use the second row of formats. Exactly 1024 stays "1024 bytes", as the loop needs
// more than that. Sizes beyond the terabyte row give an empty text.
std::wstring FormatFileSize(unsigned long long size) {
  static const wchar_t* const kFormats[] = {L"%.2f bytes", L"%.2f Kb", L"%.2f Mb", L"%.2f Gb", L"%.2f Tb",
                                            L"%.0f bytes", L"%.0f Kb", L"%.0f Mb", L"%.0f Gb", L"%.0f Tb"};
  double v = static_cast<double>(size);
  int u = 0;
  while (v > kUnitStep) {
    v *= kUnitFactor;
    ++u;
  }
  if (u >= kUnits) return {};
  const wchar_t* format = kFormats[v != std::floor(v) ? u : u + kUnits];
  std::wstring translated;
  try {
    translated = localization::Translate(L"file size", format);
  } catch (const std::exception&) {
    // No locale service: the format as written.
  }
  // A translation is a catalogue's text: it is used only while it takes
  // the one number, converted as the original converts it.
  const std::wstring original(format);
  const std::wstring spec = original.substr(0, original.find(L' '));
  // The text becomes a printf format, so it must hold the same conversion and no other percent
  // sign. For "%.2f Kb" a translation with "%s" is rejected, as is one with "%.2f" and a second
  // "%d".
  const bool usable = !translated.empty() && translated.find(spec) != std::wstring::npos &&
                      translated.find(L'%') == translated.rfind(L'%');
  const std::wstring& use = usable ? translated : original;
  wchar_t buffer[64];
  const int n = std::swprintf(buffer, sizeof buffer / sizeof buffer[0], use.c_str(), v);
  return n < 0 ? std::wstring() : std::wstring(buffer, size_t(n));
}

}  // namespace UiCommon
