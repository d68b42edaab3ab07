/*
 * Reads the outline and the attachments of a document through the function table and turns them
 * into JSON. Both commands go through Run, which handles the arguments, the table and the opening,
 * then lets a callback add its keys after the file name. Outline walks the bookmarks with a stack
 * and builds each one with Item, which in turn uses Destination and Action. Attachments come the
 * other way round: the table calls ListOne for them, and a Listing carries the document and the
 * growing array through the untyped data pointer.
 */
#include "OutlineCommand.h"

#include <cstdint>
#include <functional>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "TablePage.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/Wrappers.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

using nlohmann::ordered_json;

namespace {

// Stands for no colour: Item presets it before the query, so a bookmark whose colour isn't filled
// in is written as null and not as black.
constexpr uint32_t kNoColor = 0xFF000000u;
// Counts the # and six hex digits; the buffer adds one more for the terminating zero.
constexpr int kColorDigits = 7;
// The interface's fit types, from 1.
const char* const kFitNames[] = {"", "XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
constexpr int kLastFit = 8;

int Usage(const char* command, std::ostream& err) {
  err << "usage: zuvi-dump " << command << " [--password PW] FILE\n";
  return 2;
}

std::string AtomName(uint32_t atom) {
  const char* text = nullptr;
  return SLGetStringFromAtom(atom, &text) == 0 && text ? text : "";
}

// The first call only asks for the length, and its result is ignored. A length still at 0 gives an
// empty text without a second call, and so does a second call that fails.
template <class F>
std::wstring ReadWide(F read) {
  uint32_t needed = 0;
  read(nullptr, 0, &needed);
  std::wstring text(needed, L'\0');
  if (needed && read(text.data(), needed, &needed) != PDResultOK) return {};
  return text;
}

ordered_json Destination(_PDDocRec* doc, _PDDestRec* dest) {
  ordered_json d;
  // These presets are what the JSON shows when a query fails without writing its value, so page -1
  // means that no page was found.
  int32_t type = 0, page = -1;
  ZUVI_DOC(PDDestGetType)(dest, &type);
  ZUVI_DOC(PDDestGetPageIndex)(doc, dest, &page);
  // The table's types serve directly as indexes, which is why kFitNames starts with an empty
  // entry: type 5 gives FitR, while 0 or 9 gives an empty name.
  d["type"] = type >= 1 && type <= kLastFit ? kFitNames[type] : "";
  d["page"] = page;
  SLRectF p{0, 0, 0, 0};
  ZUVI_DOC(PDDestGetParams)(dest, &p);
  d["params"] = {p.x1, p.y1, p.x2, p.y2};
  return d;
}

ordered_json Action(_PDDocRec* doc, _PDActionRec* action) {
  ordered_json a;
  uint32_t type = 0;
  a["result"] = ZUVI_DOC(PDActionGetType)(action, &type);
  // 0xFFFFFFFF isn't looked up as an atom. The name then stays empty, no branch below matches, and
  // the action is written with its result and type alone.
  const std::string name = type == 0xFFFFFFFFu ? std::string() : AtomName(type);
  a["type"] = name;
  if (name == "URI") {
    uint32_t needed = 0;
    ZUVI_DOC(PDActionURIGetURI)(action, nullptr, 0, &needed);
    // The URI is narrow text, so it doesn't go through ReadWide, but it follows the same two steps
    // of length first and bytes second.
    std::string uri(needed, '\0');
    ZUVI_DOC(PDActionURIGetURI)(action, uri.data(), needed, &needed);
    a["uri"] = uri;
  } else if (name == "JavaScript") {
    a["script"] = conv::w2a(ReadWide([&](wchar_t* b, uint32_t c, uint32_t* n) {
      return ZUVI_DOC(PDActionJavaScriptGetScript)(action, b, c, n);
    }));
  } else if (name == "Named") {
    uint32_t atom = 0;
    if (ZUVI_DOC(PDActionNamedGetName)(action, &atom) == PDResultOK) a["name"] = AtomName(atom);
  } else if (name == "GoTo") {
    _PDDestRec* dest = nullptr;
    if (ZUVI_DOC(PDActionGoToGetDest)(action, &dest) == PDResultOK && dest) {
      a["dest"] = Destination(doc, dest);
      ZUVI_DOC(PDDestRelease)(dest);
    }
  } else if (name == "Launch") {
    _PDFileSpecRec* spec = nullptr;
    if (ZUVI_DOC(PDActionLaunchGetFileSpec)(action, &spec) == PDResultOK && spec) {
      a["file"] = conv::w2a(ReadWide([&](wchar_t* b, uint32_t c, uint32_t* n) {
        return ZUVI_DOC(PDFileSpecGetPath)(spec, b, c, n);
      }));
      ZUVI_DOC(PDFileSpecRelease)(spec);
    }
  }
  return a;
}

ordered_json Item(_PDDocRec* doc, _PDBookmarkRec* item, int depth) {
  ordered_json j;
  j["depth"] = depth;
  j["title"] = conv::w2a(ReadWide([&](wchar_t* b, uint32_t c, uint32_t* n) {
    return ZUVI_DOC(PDBookmarkGetTitle)(item, b, c, n);
  }));
  int32_t count = 0, style = 0;
  uint8_t open = 0;
  uint32_t color = kNoColor;
  ZUVI_DOC(PDBookmarkGetVisibleChildrenCount)(item, &count);
  ZUVI_DOC(PDBookmarkIsExpanded)(item, &open);
  ZUVI_DOC(PDBookmarkGetTextColor)(item, &color);
  ZUVI_DOC(PDBookmarkGetTextStyle)(item, &style);
  j["count"] = count;
  j["open"] = open != 0;
  if (color == kNoColor) {
    j["color"] = nullptr;
  } else {
    char hex[kColorDigits + 1];
    // The value is padded to six digits, so 0xFF becomes #0000FF.
    std::snprintf(hex, sizeof hex, "#%06X", unsigned(color));
    j["color"] = hex;
  }
  j["style"] = style;
  _PDDestRec* dest = nullptr;
  ZUVI_DOC(PDBookmarkGetDest)(item, &dest);
  j["dest"] = dest ? Destination(doc, dest) : ordered_json();
  if (dest) ZUVI_DOC(PDDestRelease)(dest);
  ordered_json actions = ordered_json::array();
  _PDActionRec* action = nullptr;
  ZUVI_DOC(PDBookmarkGetActions)(item, &action);
  // The actions form a chain. The next one has to be fetched before the current one is released,
  // and a failed fetch leaves next null, which ends the loop.
  while (action) {
    actions.push_back(Action(doc, action));
    _PDActionRec* next = nullptr;
    ZUVI_DOC(PDActionGetNext)(action, &next);
    ZUVI_DOC(PDActionRelease)(action);
    action = next;
  }
  j["actions"] = actions;
  return j;
}

// Depth first, without recursion: the stack holds the next sibling to visit
// at each level.
ordered_json Outline(_PDDocRec* doc) {
  ordered_json items = ordered_json::array();
  _PDBookmarkRec* root = nullptr;
  if (ZUVI_DOC(PDBookmarkGetRoot)(doc, &root) != PDResultOK || !root) return items;
  std::vector<std::pair<_PDBookmarkRec*, int>> pending;
  _PDBookmarkRec* first = nullptr;
  ZUVI_DOC(PDBookmarkGetFirstChild)(root, &first);
  // The root itself isn't listed; its handle can go as soon as the first child has been taken from
  // it.
  ZUVI_DOC(PDBookmarkRelease)(root);
  if (first) pending.emplace_back(first, 1);
  while (!pending.empty()) {
    auto [item, depth] = pending.back();
    pending.pop_back();
    items.push_back(Item(doc, item, depth));
    _PDBookmarkRec* next = nullptr;
    _PDBookmarkRec* child = nullptr;
    ZUVI_DOC(PDBookmarkGetNext)(item, &next);
    ZUVI_DOC(PDBookmarkGetFirstChild)(item, &child);
    ZUVI_DOC(PDBookmarkRelease)(item);
    // The child goes on last so that it comes off first. For A with child A1 and sibling B,
    // popping A pushes B at depth 1 and A1 at depth 2, and the list becomes A, A1, B.
    if (next) pending.emplace_back(next, depth);
    if (child) pending.emplace_back(child, depth + 1);
  }
  return items;
}

ordered_json Date(const SLDateTime& d) {
  // A date with all seven fields at zero counts as absent and becomes null, which is also what a
  // query that fills in nothing gives.
  if (!d.year && !d.month && !d.day && !d.hour && !d.minute && !d.second && !d.utcOffsetHours) return nullptr;
  return {{"year", d.year},     {"month", d.month},   {"day", d.day},           {"hour", d.hour},
          {"minute", d.minute}, {"second", d.second}, {"offsetHours", d.utcOffsetHours}};
}

struct Listing {
  _PDDocRec* doc;
  ordered_json items = ordered_json::array();
};

// Callback of the enumeration, with data pointing to the Listing. It releases spec itself, so spec
// mustn't be used after that line.
int32_t ListOne(const wchar_t* name, _PDFileSpecRec* spec, void* data) {
  auto& listing = *static_cast<Listing*>(data);
  ordered_json a;
  a["name"] = conv::w2a(name);
  uint32_t size[2] = {0, 0};
  a["sizeResult"] = ZUVI_DOC(PDDocGetAttachmentFileSize)(listing.doc, name, size);
  // The size comes as two 32-bit halves, the low one first: {5, 1} gives 5 + 4294967296 =
  // 4294967301. The cast before the shift is needed, since a 32-bit value can't be shifted by 32.
  a["size"] = uint64_t(size[0]) | (uint64_t(size[1]) << 32);
  SLDateTime created{}, modified{};
  ZUVI_DOC(PDDocGetAttachmentCreateDate)(listing.doc, name, &created);
  ZUVI_DOC(PDDocGetAttachmentModDate)(listing.doc, name, &modified);
  a["created"] = Date(created);
  a["modified"] = Date(modified);
  uint32_t fs = 0;
  ZUVI_DOC(PDFileSpecGetFileSystem)(spec, &fs);
  a["fileSystem"] = fs == 0xFFFFFFFFu ? "" : AtomName(fs);
  a["path"] = conv::w2a(ReadWide([&](wchar_t* b, uint32_t c, uint32_t* n) {
    return ZUVI_DOC(PDFileSpecGetPath)(spec, b, c, n);
  }));
  a["description"] = conv::w2a(ReadWide([&](wchar_t* b, uint32_t c, uint32_t* n) {
    return ZUVI_DOC(PDFileSpecGetDesc)(spec, b, c, n);
  }));
  ZUVI_DOC(PDFileSpecRelease)(spec);
  listing.items.push_back(std::move(a));
  return PDResultOK;
}

// Common frame of both commands. The callback read runs only with an opened document, and j
// already holds the file name by then.
int Run(const char* command, int argc, const char* const* argv, std::ostream& out, std::ostream& err,
        const std::function<void(_PDDocRec*, ordered_json&)>& read) {
  std::vector<std::string> args(argv, argv + argc);
  std::string password, file;
  bool havePassword = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // A trailing --password without a value falls to the last branch and gives the usage text, as
    // does a second file name. A repeated --password replaces the earlier one.
    if (args[i] == "--password" && i + 1 < args.size()) {
      password = args[++i];
      havePassword = true;
    } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
      file = args[i];
    } else {
      return Usage(command, err);
    }
  }
  if (file.empty()) return Usage(command, err);
  ZUVI::InitializeTables();
  if (!g_DocmodelHFT) {
    err << "zuvi-dump: the document table is not available\n";
    return 2;
  }
  ordered_json j;
  j["file"] = file;
  // The password is passed as a pointer so that an empty one given on the command line stays
  // distinct from none at all.
  return WithTableDocument(file, havePassword ? &password : nullptr, j, out, err, [&](_PDDocRec* doc, int) {
    if (!doc) return 1;
    read(doc, j);
    return 0;
  });
}

}  // namespace

int ZuviDumpOutline(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return Run("outline", argc, argv, out, err, [](_PDDocRec* doc, ordered_json& j) { j["items"] = Outline(doc); });
}

int ZuviDumpAttachments(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return Run("attachments", argc, argv, out, err, [](_PDDocRec* doc, ordered_json& j) {
    // The Listing lives on this stack frame, which is enough because its items are read right
    // after the enumeration returns.
    Listing listing{doc};
    j["result"] = ZUVI_DOC(PDDocEnumAttachments)(doc, &ListOne, &listing);
    j["attachments"] = listing.items;
  });
}
