/*
 * Reads a document through the function table and reports the table's answers as JSON. Once the
 * arguments are checked and the tables set up, WithTableDocument opens the file and calls back
 * with the document; the callback fills the shared JSON object. Document() collects the document's
 * values and calls Page() for each index. A requested save comes after that reading, with a
 * Recorder behind the progress monitor, and the file path is then read again to show where the
 * document points afterwards.
 */
#include "DocCommand.h"

#include <stdlib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TablePage.h"
#include "ZUVI/Wrappers.h"
#include "ZUVI/TableClient.h"
#include "support-proxy/conv.h"

using nlohmann::ordered_json;

namespace {


// Every call of the save's monitor, in order.
struct Recorder {
  // Begin, end, range and text calls are appended here in the order they come. SetValue only
  // stores its number for GetValue, so progress steps leave no entry, and neither do the getters
  // and the cancel query.
  ordered_json events = ordered_json::array();
  SLProgressRangeRec range{0, 0};
  uint32_t value = 0;

  // The monitor's functions are plain callbacks without an object; the data pointer they get is
  // the Recorder passed along in the save parameters.
  static Recorder& Of(void* data) { return *static_cast<Recorder*>(data); }
  static int Begin(void* d) {
    Of(d).events.push_back({{"begin", true}});
    return 0;
  }
  static int End(void* d, int result) {
    Of(d).events.push_back({{"end", result}});
    return 0;
  }
  static int SetRange(void* d, uint32_t min, uint32_t max) {
    Of(d).range = {min, max};
    Of(d).events.push_back({{"range", {min, max}}});
    return 0;
  }
  static void GetRange(void* d, SLProgressRangeRec* out) { *out = Of(d).range; }
  static int SetValue(void* d, uint32_t v) {
    Of(d).value = v;
    return 0;
  }
  static uint32_t GetValue(void* d) { return Of(d).value; }
  static void SetText(void* d, const wchar_t* text) {
    Of(d).events.push_back({{"text", conv::w2a(text ? text : L"")}});
  }
  static bool IsCancelled(void*) { return false; }
};

std::string Narrow(const wchar_t* text) { return text ? conv::w2a(text) : std::string(); }

// Fields that are all zero, the offset included, stand for no date and give null. The braces below
// hold pairs that start with a string, which the JSON library makes an object; the plain numbers
// in Box become an array.
ordered_json Date(const SLDateTime& d) {
  if (!d.year && !d.month && !d.day && !d.hour && !d.minute && !d.second && !d.utcOffsetHours) return nullptr;
  return {{"year", d.year},     {"month", d.month},   {"day", d.day},           {"hour", d.hour},
          {"minute", d.minute}, {"second", d.second}, {"offsetHours", d.utcOffsetHours}};
}

ordered_json Box(const SLRectF& r) { return {r.x1, r.y1, r.x2, r.y2}; }

std::string Label(_PDDocRec* doc, int32_t index) {
  // The first call has no buffer and asks only for the length; the second fills a string of that
  // length. A length of 0 skips the second call, and a failing second call gives an empty label.
  uint32_t needed = 0;
  ZUVI_DOC(PDDocGetLabelForPageIndex)(doc, index, nullptr, 0, &needed);
  std::wstring text(needed, L'\0');
  if (needed && ZUVI_DOC(PDDocGetLabelForPageIndex)(doc, index, text.data(), needed, &needed) != PDResultOK) return {};
  return conv::w2a(text);
}

ordered_json Page(_PDDocRec* doc, int32_t index) {
  ordered_json page;
  page["index"] = index;
  _PDPageRec* handle = nullptr;
  page["acquire"] = ZUVI_DOC(PDDocAcquirePage)(doc, index, &handle);
  // Without a handle the page's entry ends with its index and the acquire result. From here on the
  // handle must reach PDPageRelease below, so a new early return would have to release it.
  if (!handle) return page;
  page["label"] = Label(doc, index);
  int32_t rotate = 0;
  ZUVI_DOC(PDPageGetRotate)(handle, &rotate);
  page["rotate"] = rotate;
  float unit = 0;
  if (ZUVI_DOC(PDPageGetUserUnitSize)(handle, &unit) == PDResultOK) page["userUnit"] = unit;
  const struct {
    const char* name;
    PDPageGetMediaBox_Proc get;
  } boxes[] = {{"mediaBox", ZUVI_DOC(PDPageGetMediaBox)},
               {"cropBox", ZUVI_DOC(PDPageGetCropBox)},
               {"bleedBox", ZUVI_DOC(PDPageGetBleedBox)},
               {"trimBox", ZUVI_DOC(PDPageGetTrimBox)},
               {"artBox", ZUVI_DOC(PDPageGetArtBox)}};
  for (const auto& b : boxes) {
    SLRectF r{};
    // A box whose getter does not succeed is left out, so a missing key differs from a box of
    // zeros.
    if (b.get(handle, &r) == PDResultOK) page[b.name] = Box(r);
  }
  uint8_t modified = 0;
  ZUVI_DOC(PDPageIsModified)(handle, &modified);
  page["modified"] = modified != 0;
  ZUVI_DOC(PDPageRelease)(handle);
  return page;
}

ordered_json Document(_PDDocRec* doc) {
  ordered_json j;
  uint32_t needed = 0;
  ZUVI_DOC(PDDocGetFilePath)(doc, nullptr, 0, &needed);
  std::wstring path(needed, L'\0');
  ZUVI_DOC(PDDocGetFilePath)(doc, path.data(), needed, &needed);
  j["filePath"] = conv::w2a(path);
  uint8_t flag = 0;
  ZUVI_DOC(PDDocIsModified)(doc, &flag);
  j["modified"] = flag != 0;
  PDDocVersion version{};
  ZUVI_DOC(PDDocGetVersion)(doc, &version);
  j["version"] = std::to_string(version.major) + "." + std::to_string(version.minor);
  uint64_t size = 0;
  ZUVI_DOC(PDDocGetFileSize)(doc, &size);
  j["fileSize"] = size;
  int32_t value = 0;
  ZUVI_DOC(PDDocGetPageLayout)(doc, &value);
  j["pageLayout"] = value;
  ZUVI_DOC(PDDocGetPageDirection)(doc, &value);
  j["direction"] = value;
  ZUVI_DOC(PDDocNeedsExtendedFontsPack)(doc, &flag);
  j["needsExtendedFontsPack"] = flag != 0;

  PDDocInfo info{};
  if (ZUVI_DOC(PDDocGetInfo)(doc, &info) == PDResultOK) {
    j["info"] = {{"title", Narrow(info.title)},
                 {"author", Narrow(info.author)},
                 {"subject", Narrow(info.subject)},
                 {"keywords", Narrow(info.keywords)},
                 {"creator", Narrow(info.creator)},
                 {"producer", Narrow(info.producer)},
                 {"creationDate", Date(info.creationDate)},
                 {"modDate", Date(info.modDate)}};
  } else {
    j["info"] = nullptr;
  }

  int32_t type = 0;
  uint32_t bits = 0;
  int32_t permissions = 0;
  // Both calls must succeed; otherwise security is null rather than half filled.
  if (ZUVI_DOC(PDDocGetSecurityCryptMethod)(doc, &type, &bits) == PDResultOK &&
      ZUVI_DOC(PDDocGetSecurityPermissions)(doc, &permissions) == PDResultOK) {
    j["security"] = {{"type", type}, {"bits", bits}, {"permissions", permissions}};
  } else {
    j["security"] = nullptr;
  }

  _PDActionRec* action = nullptr;
  ZUVI_DOC(PDDocGetOpenAction)(doc, &action);
  j["openAction"] = action != nullptr;
  // Only whether there is an action is reported, so the reference is given back at once.
  if (action) ZUVI_DOC(PDActionRelease)(action);
  _PDDestRec* dest = nullptr;
  j["openDestinationResult"] = ZUVI_DOC(PDDocGetOpenDestination)(doc, &dest);
  j["openDestination"] = dest != nullptr;
  if (dest) ZUVI_DOC(PDDestRelease)(dest);

  int32_t count = 0;
  ZUVI_DOC(PDDocGetNumPages)(doc, &count);
  j["pageCount"] = count;
  ordered_json pages = ordered_json::array();
  for (int32_t k = 0; k < count; ++k) pages.push_back(Page(doc, k));
  j["pages"] = pages;
  return j;
}

int Usage(std::ostream& err) {
  err << "usage: zuvi-dump doc [--password PW] FILE [--save OUT [--incremental|--copy]]\n";
  return 2;
}

}  // namespace

int ZuviDumpDoc(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args(argv, argv + argc);
  std::string password, file, saveTo;
  bool havePassword = false;
  uint32_t flags = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--password" && i + 1 < args.size()) {
      password = args[++i];
      havePassword = true;
    } else if (args[i] == "--save" && i + 1 < args.size()) {
      saveTo = args[++i];
    } else if (args[i] == "--incremental") {
      flags |= PDSaveIncremental;
    } else if (args[i] == "--copy") {
      flags |= PDSaveCopy;
    } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
      file = args[i];
    } else {
      return Usage(err);
    }
  }
  // Save flags need a target, and the two modes exclude each other: --copy without --save fails
  // the second test, both flags together fail the third.
  if (file.empty() || (flags && saveTo.empty()) || flags == (PDSaveIncremental | PDSaveCopy)) return Usage(err);

  ZUVI::InitializeTables();
  if (!g_DocmodelHFT) {
    err << "zuvi-dump: the document table is not available\n";
    return 2;
  }

  ordered_json j;
  j["file"] = file;
  // A null pointer means that no password was given, which is kept apart from an empty one.
  return WithTableDocument(file, havePassword ? &password : nullptr, j, out, err, [&](_PDDocRec* doc, int calls) {
    j["passwordCalls"] = calls;
    if (!doc) return 1;
    j["document"] = Document(doc);
    if (saveTo.empty()) return 0;
    Recorder recorder;
    _SLProgressMonitorRec monitor{sizeof monitor,  &Recorder::Begin,    &Recorder::End,
                                  &Recorder::SetRange, &Recorder::GetRange, &Recorder::SetValue,
                                  &Recorder::GetValue, &Recorder::SetText,  &Recorder::IsCancelled};
    // The save parameters hold only pointers to target, monitor and recorder, so all three must
    // stay alive until PDDocSave returns.
    const std::wstring target = conv::a2w(saveTo);
    _PDDocSaveParamsRec save{sizeof save, flags, nullptr, target.c_str(), &monitor, &recorder, nullptr};
    const int32_t saved = ZUVI_DOC(PDDocSave)(doc, &save);
    uint32_t needed = 0;
    ZUVI_DOC(PDDocGetFilePath)(doc, nullptr, 0, &needed);
    std::wstring now(needed, L'\0');
    ZUVI_DOC(PDDocGetFilePath)(doc, now.data(), needed, &needed);
    j["save"] = {{"result", saved}, {"filePath", conv::w2a(now)}, {"monitor", recorder.events}};
    return saved == PDResultOK ? 0 : 1;
  });
}
