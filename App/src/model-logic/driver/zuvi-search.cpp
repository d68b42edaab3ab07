// zuvi-search: a document's text search, as a document view runs it, with
// every hit's page and the boxes of its characters, as JSON.
//
//   zuvi-search [--case] [--start N] [--password PW] FILE TEXT
//
// The file is opened by the document manager ("DocManager") and searched by
// the document's own search engine (GetSearchEngine) for TEXT (UTF-8), from
// page N (counting from 1; default 1) to the last page and then from the
// first, each page once. Without --case letters compare by Unicode case
// folding.
//
// The output holds "pages", the pages in the order the engine completed them
// (0-based; -1 where no page with text remained), and "hits" in the order the
// engine reported them, each with "page" (the page whose search found it),
// "text", and "chars": per character its "unicode", its "page" (a hit may run
// on into the next page) and its "quad" (four corners in page space, as
// zuvi-dump chars gives them).
//
// Exit codes: 0 searched (with or without hits); 1 the search failed or was
// cancelled; 2 bad arguments or a file that does not open.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ZUVI/CharIterator.h"
#include "ZUVI/TableClient.h"
#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"

#include "DriverArgs.h"
#include "DriverStartup.h"
#include "ManagedDocument.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using nlohmann::ordered_json;

using driver::kExitFailed;
using driver::kExitOk;
using driver::kExitUnusable;

constexpr const char* kProgram = "zuvi-search";
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
// A hit longer than this is not walked for its boxes.
constexpr uint32_t kMostCharsPerHit = 1u << 16;
constexpr auto kLongestSearch = std::chrono::minutes(10);

struct Options {
  bool matchCase = false;
  int startPage = 1;
  bool hasPassword = false;
  std::string password;
  std::string file;
  std::string text;
};

const char kUsage[] =
    "usage: zuvi-search [--case] [--start N] [--password PW] FILE TEXT\n"
    "       zuvi-search --help\n"
    "Searches FILE for TEXT (UTF-8) as a document view does and prints every hit with its characters' boxes,\n"
    "as JSON.\n"
    "  --case          letters compare as they are (by Unicode case folding without it)\n"
    "  --start N       the page the search starts on, from 1; it wraps round to the pages before (1)\n"
    "  --password PW   the password to open FILE with\n"
    "  --              ends the options: TEXT may begin with -\n"
    "  --help, -h      this text\n"
    "Exit codes: 0 searched; 1 the search failed or was cancelled; 2 bad arguments or a file that does not open.\n";

// Well-formed UTF-8 only: a converter would put stand-ins for the rest and
// search for those.
bool IsUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, code = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, code = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, code = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto has = [&](int n) { return i + n < argc; };
    if (a == "--case") {
      o->matchCase = true;
    } else if (a == "--start") {
      if (!has(1) || !driver::ParseInt(argv[++i], 1, 1 << 30, &o->startPage)) return *error = "bad --start", false;
    } else if (a == "--password") {
      if (!has(1)) return *error = "--password needs a password", false;
      o->password = argv[++i];
      o->hasPassword = true;
    } else if (a == "--") {
      for (++i; i < argc; ++i) plain.emplace_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      return *error = "unknown option " + a, false;
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() != 2) return *error = std::string(kUsage, std::strchr(kUsage, '\n')), false;
  o->file = plain[0];
  o->text = plain[1];
  if (o->text.empty()) return *error = "the text is empty", false;
  if (!IsUtf8(o->text)) return *error = "the text is not UTF-8", false;
  return true;
}

using SL::AtomOf;

std::string Utf8(const std::wstring& text) { return conv::details::w2utf_conv(text).str(); }

ordered_json QuadOf(_PDECharIteratorRec* at) {
  SLQuad q{};
  if (!at || ZUVI_READ(PDECharIteratorGetQuad)(at, &q) != PDResultOK) return nullptr;
  const SLPointF corners[] = {q.p1, q.p2, q.p3, q.p4};
  ordered_json out = ordered_json::array();
  for (const auto& p : corners) out.push_back({p.x, p.y});
  return out;
}

int32_t PageIndexOf(_PDECharIteratorRec* at) {
  int32_t page = -1;
  ZUVI_READ(PDECharIteratorGetPageIndex)(at, &page);
  return page;
}

// What the engine's notices say, gathered on its worker.
class Results {
 public:
  // A hit's characters, read while the responder runs: the engine holds the
  // match only for the delivery.
  void Match(BLSearchMatch* match) {
    ordered_json hit;
    unsigned owner = 0;
    match->GetOwnerPageNumber(&owner);
    hit["page"] = owner;
    _PDECharIteratorRec* b = nullptr;
    _PDECharIteratorRec* e = nullptr;
    match->GetBegin(&b);
    match->GetEnd(&e);
    ZUVI::CharIterator at(b, true);
    const ZUVI::CharIterator end(e, true);
    std::wstring text;
    ordered_json chars = ordered_json::array();
    for (uint32_t n = 0; at && end && at != end && n < kMostCharsPerHit; ++n, ++at) {
      const uint32_t code = *at;
      text += static_cast<wchar_t>(code);
      chars.push_back({{"unicode", code}, {"page", PageIndexOf(at.getHandle())}, {"quad", QuadOf(at.getHandle())}});
    }
    hit["text"] = Utf8(text);
    hit["chars"] = std::move(chars);
    std::lock_guard lock(mutex_);
    hits_.push_back(std::move(hit));
  }
  void PageComplete(uint32_t page) {
    std::lock_guard lock(mutex_);
    pages_.push_back(page == kNoPage ? -1 : static_cast<int64_t>(page));
  }
  void Finished(bool cancelled) {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    cancelled_ = cancelled;
    changed_.notify_all();
  }
  // True when every page was searched; false on a cancel or the longest wait.
  bool Wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kLongestSearch, [this] { return done_; }) && !cancelled_;
  }
  ordered_json Take(ordered_json out) {
    std::lock_guard lock(mutex_);
    out["pages"] = pages_;
    out["hits"] = std::move(hits_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool cancelled_ = false;
  std::vector<int64_t> pages_;
  ordered_json hits_ = ordered_json::array();
};

int Search(BLDocument* document, const Options& o) {
  unsigned count = 0;
  document->GetNumPages(&count);
  if (count > 0 && static_cast<unsigned>(o.startPage) > count) {
    std::fprintf(stderr, "%s: no page %d (the document has %u)\n", kProgram, o.startPage, count);
    return kExitUnusable;
  }
  BLSearchEngine* rawEngine = nullptr;
  document->GetSearchEngine(&rawEngine);
  const auto engine = Ptr<BLSearchEngine>::Attach(rawEngine);
  if (!engine) {
    std::fprintf(stderr, "%s: the document has no search engine\n", kProgram);
    return kExitFailed;
  }
  NSRespondersStorage* rawStorage = nullptr;
  engine->GetRespondersStorage(&rawStorage);
  const auto storage = Ptr<NSRespondersStorage>::Attach(rawStorage);

  Results results;
  using Responder = ns::ResponderBase<>;
  std::vector<std::unique_ptr<Responder>> responders;
  auto listen = [&](const char* name, ns::ResponderCallback callback) {
    responders.push_back(std::make_unique<Responder>(AtomOf(name), std::move(callback), storage));
  };
  listen(kSearchEngineMatchFound, [&results](Ptr<ServiceObject> sender, void*, bool*) {
    Ptr<BLSearchMatch> match;
    match = std::move(sender);
    if (match) results.Match(match.get());
  });
  listen(kSearchEnginePageComplete, [&results](Ptr<ServiceObject>, void* data, bool*) {
    results.PageComplete(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
  });
  // Sent while the engine holds its lock: only the flag is set here.
  listen(kSearchEngineSearchBuildComplete, [&results](Ptr<ServiceObject>, void*, bool*) { results.Finished(false); });
  listen(kSearchEngineSearchCancelled, [&results](Ptr<ServiceObject>, void*, bool*) { results.Finished(true); });

  const std::wstring text = conv::details::utf2w_conv(o.text).str();
  const SearchParams params{static_cast<uint32_t>(o.startPage - 1), text.data(), static_cast<uint32_t>(text.size()),
                            o.matchCase};
  engine->SearchReset();
  engine->SearchStart(&params);
  const bool searched = results.Wait();
  engine->SearchStop();
  responders.clear();
  if (!searched) {
    std::fprintf(stderr, "%s: the search of %s did not finish\n", kProgram, o.file.c_str());
    return kExitFailed;
  }
  ordered_json out;
  out["file"] = o.file;
  out["text"] = Utf8(text);
  out["matchCase"] = o.matchCase;
  out["startPage"] = o.startPage - 1;
  out["pageCount"] = count;
  // One hit a line: a long list stays readable and easy to compare.
  const ordered_json all = results.Take(std::move(out));
  std::cout << "{";
  const char* comma = "";
  for (const auto& [key, value] : all.items()) {
    if (key == "hits") continue;
    std::cout << comma << "\n " << ordered_json(key).dump() << ": " << value.dump();
    comma = ",";
  }
  std::cout << ",\n \"hits\": [";
  comma = "";
  for (const auto& hit : all["hits"]) {
    std::cout << comma << "\n  " << hit.dump();
    comma = ",";
  }
  std::cout << (all["hits"].empty() ? "]" : "\n ]") << "\n}\n";
  return std::cout ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (driver::AsksForHelp(argc, argv)) return driver::PrintHelp(kUsage);
  Options options;
  std::string error;
  if (!ParseArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return kExitUnusable;
  }
  return driver::RunWithDocumentLibrary(kProgram, [&options] {
    const std::wstring password = conv::details::utf2w_conv(options.password).str();
    return driver::WithManagedDocument(kProgram, conv::details::utf2w_conv(options.file).str(), options.file,
                                       options.hasPassword ? &password : nullptr,
                                       [&options](BLDocument* document) { return Search(document, options); });
  });
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
