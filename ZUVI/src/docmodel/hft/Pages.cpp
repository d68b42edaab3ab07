// The pages of an open document: page handles, counting, creating,
// inserting, deleting and moving pages, and each page's boxes, rotation and
// user unit.
//
// Indexes reach the core only when they are valid: the core works on them by
// position without checking and would read past its page list. An "after"
// index runs from -1 to the page count, the count meaning after the last
// page; a page index names a page of its document. Anything else answers 9
// with nothing changed.
#include <cstdint>
#include <deque>
#include <exception>
#include <set>
#include <unordered_set>
#include <vector>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "logger/Logger.h"
#include "objects/PDFObject.h"
#include "support-proxy/conv.h"
#include "util/Exception.h"
#include "util/Geometry.h"
#include "util/PageRange.h"

namespace {

constexpr LogSeverity kLogError = 1;

// The anchor the core takes for an "after" index, or false when there is
// none.
bool Anchor(_PDDocRec* doc, int32_t after, int& anchor) {
  const int count = doc->GetPageCount();
  if (after < -1 || after > count) return false;
  anchor = after == count ? count - 1 : after;
  return true;
}

bool AllPages(const _PDPageRange& range, int count) {
  for (uint32_t k = 0; k < range.count; ++k)
    if (range.indexes[k] >= uint32_t(count)) return false;
  return true;
}

void RaisePagesChanged(_PDDocRec* doc, int32_t operation, std::vector<uint32_t> indexes) {
  _PDPageRange range{indexes.data(), uint32_t(indexes.size())};
  doc->pagesChanged(operation, &range);
}

std::vector<uint32_t> Following(int anchor, uint32_t count) {
  std::vector<uint32_t> indexes(count);
  for (uint32_t k = 0; k < count; ++k) indexes[k] = uint32_t(anchor + 1) + k;
  return indexes;
}

// Model failures end as a result code, never as an exception through C.
template <class F>
int32_t Guarded(const char* what, F f) {
  try {
    return f();
  } catch (const Core::Exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return e.GetCode() == Core::Document::kBadPageIndex ? PDResultIndexOutOfRange : PDResultFailed;
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return PDResultFailed;
  }
}

Core::PDFPage* PDFPageOf(_PDPageRec* page) { return page->page ? page->page->GetPDFPage() : nullptr; }

// The forms and images one page's size counts at most: the size only ranks
// pages, and a page naming thousands of them is heavy whatever more it names.
constexpr size_t kMaxSizedXObjects = 4096;

// The Length a stream is stored with; 0 for anything that is no stream.
uint64_t StoredLength(Core::PDFFile& file, const Core::PDFObject* object) {
  if (!object || object->GetType() != Core::PDF_Obj_Stream) return 0;
  const auto* length =
      static_cast<const Core::PDFObjectStream*>(object)->GetDict()->FindDirectP<Core::PDFObjectNumber>(file, "Length");
  return length && length->GetInt() > 0 ? uint64_t(length->GetInt()) : 0;
}

// The stored bytes of the page's content streams and of every form and image
// its resources name, the forms' own included, each object once.
uint64_t StoredContentSize(Core::PDFFile& file, const Core::PDFPage& page) {
  uint64_t size = 0;
  if (const auto contents = page.GetContents()) {
    const Core::PDFObject* direct = contents->GetDirectObj(file);
    if (direct && direct->GetType() == Core::PDF_Obj_Array) {
      const auto* parts = static_cast<const Core::PDFObjectArray*>(direct);
      for (size_t i = 0; i < parts->Count(); ++i)
        if (const Core::PDFObject* part = parts->Get(i)) size += StoredLength(file, part->GetDirectObj(file));
    } else {
      size += StoredLength(file, direct);
    }
  }
  std::unordered_set<const Core::PDFObject*> seen;
  std::vector<const Core::PDFObject*> pending;
  if (const auto resources = page.GetResources()) pending.push_back(resources.get());
  while (!pending.empty() && seen.size() < kMaxSizedXObjects) {
    const Core::PDFObject* resources = pending.back()->GetDirectObj(file);
    pending.pop_back();
    if (!resources || resources->GetType() != Core::PDF_Obj_Dict) continue;
    const auto* xobjects =
        static_cast<const Core::PDFObjectDict*>(resources)->FindDirectP<Core::PDFObjectDict>(file, "XObject");
    if (!xobjects) continue;
    for (const auto entry : xobjects->Entries()) {
      const Core::PDFObject* xobject = entry.second ? entry.second->GetDirectObj(file) : nullptr;
      if (!xobject || xobject->GetType() != Core::PDF_Obj_Stream || !seen.insert(xobject).second) continue;
      size += StoredLength(file, xobject);
      if (const Core::PDFObject* own = static_cast<const Core::PDFObjectStream*>(xobject)->GetDict()->Find("Resources"))
        pending.push_back(own);
      if (seen.size() >= kMaxSizedXObjects) break;
    }
  }
  return size;
}

using BoxGetter = Math::Rectangle (Core::PDFPage::*)() const;
using BoxSetter = void (Core::PDFPage::*)(const Math::Rectangle&);

int32_t GetBox(_PDPageRec* page, SLRectF* box, BoxGetter get) {
  if (!page || !box) return PDResultInvalidArgument;
  Core::PDFPage* entry = PDFPageOf(page);
  if (!entry) return PDResultMissingObject;
  *box = Math::ToSL((entry->*get)());
  return PDResultOK;
}

int32_t SetBox(_PDPageRec* page, const SLRectF* box, BoxSetter set) {
  if (!page || !box) return PDResultInvalidArgument;
  Core::PDFPage* entry = PDFPageOf(page);
  if (!entry) return PDResultMissingObject;
  (entry->*set)(Math::FromSL(*box));
  return PDResultOK;
}

}  // namespace

// ------------------------------------------------------------ the record

_PDPageRec::_PDPageRec(_PDDocRec* d, std::shared_ptr<Core::Page> p) : doc(d), page(std::move(p)) {
  DazedIver::AcquireHandle(doc);
}

_PDPageRec::~_PDPageRec() {
  // The page may be the document's last holder; it goes before the document.
  page.reset();
  DazedIver::ReleaseHandle(doc);
}

// ------------------------------------------------------------ the page list

extern "C" int32_t PDDocGetNumPages(_PDDocRec* doc, int32_t* count) {
  if (!doc || !count) return PDResultInvalidArgument;
  *count = doc->GetPageCount();
  return PDResultOK;
}

extern "C" int32_t PDDocAcquirePage(_PDDocRec* doc, int32_t index, _PDPageRec** page) {
  if (!doc || !page) return PDResultInvalidArgument;
  if (index >= doc->GetPageCount()) return PDResultIndexOutOfRange;
  if (index < 0) return PDResultMissingObject;
  auto core = doc->GetPage_DontLoad(index);
  if (!core) return PDResultIndexOutOfRange;
  *page = new _PDPageRec(doc, std::move(core));
  return PDResultOK;
}

extern "C" int32_t PDDocCreatePage(_PDDocRec* doc, int32_t after, const SLRectF* mediaBox, _PDPageRec** page) {
  if (!doc || !mediaBox || !page) return PDResultInvalidArgument;
  int anchor;
  if (!Anchor(doc, after, anchor)) return PDResultIndexOutOfRange;
  return Guarded("Creating a page", [&] {
    auto created = doc->CreatePage(anchor, Math::FromSL(*mediaBox));
    RaisePagesChanged(doc, PDPagesInserted, Following(anchor, 1));
    *page = new _PDPageRec(doc, std::move(created));
    return PDResultOK;
  });
}

extern "C" int32_t PDDocCreatePages(_PDDocRec* doc, int32_t after, uint32_t count, const SLRectF* mediaBox) {
  if (!doc || !mediaBox || !count) return PDResultInvalidArgument;
  int anchor;
  if (!Anchor(doc, after, anchor)) return PDResultIndexOutOfRange;
  return Guarded("Creating pages", [&] {
    const Math::Rectangle box = Math::FromSL(*mediaBox);
    // Each lands right after the anchor, so the last made comes first; all
    // are alike.
    for (uint32_t k = 0; k < count; ++k) doc->CreatePage(anchor, box);
    RaisePagesChanged(doc, PDPagesInserted, Following(anchor, count));
    return PDResultOK;
  });
}

extern "C" int32_t PDDocDeletePages(_PDDocRec* doc, const _PDPageRange* range, const _SLProgressMonitorRec*,
                                    void*) {
  if (!doc || !range || (range->count && !range->indexes)) return PDResultInvalidArgument;
  if (!AllPages(*range, doc->GetPageCount())) return PDResultIndexOutOfRange;
  return Guarded("Deleting pages", [&] {
    const std::set<uint32_t> indexes(range->indexes, range->indexes + range->count);
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) doc->DeletePage(int(*it));
    RaisePagesChanged(doc, PDPagesDeleted, std::vector<uint32_t>(range->indexes, range->indexes + range->count));
    return PDResultOK;
  });
}

extern "C" int32_t PDDocInsertPages(_PDDocRec* doc, int32_t after, _PDDocRec* source, const _PDPageRange* range,
                                    const _SLProgressMonitorRec*, void*) {
  if (!doc || !source || !range || !range->indexes || !range->count) return PDResultInvalidArgument;
  int anchor;
  if (!Anchor(doc, after, anchor)) return PDResultIndexOutOfRange;
  if (!AllPages(*range, source->GetPageCount())) return PDResultIndexOutOfRange;
  return Guarded("Inserting pages", [&] {
    Common::PageRange pages;
    for (uint32_t k = 0; k < range->count; ++k) pages.Add(range->indexes[k]);
    Core::InsertPageContext progress(int(range->count));
    if (!doc->InsertPages(*source, anchor, pages, progress)) return PDResultFailed;
    RaisePagesChanged(doc, PDPagesInserted, Following(anchor, range->count));
    return PDResultOK;
  });
}

extern "C" int32_t PDDocInsertPage(_PDDocRec* doc, _PDPageRec* page, int32_t after) {
  if (!doc || !page) return PDResultInvalidArgument;
  // One page object never sits twice in a page tree, nor another file's
  // object in this one.
  if (page->doc != doc || !page->page || doc->GetPageIndex(page->page) >= 0) return PDResultInvalidArgument;
  int anchor;
  if (!Anchor(doc, after, anchor)) return PDResultIndexOutOfRange;
  return Guarded("Inserting a page", [&] {
    doc->InsertPage(page->page, anchor);
    return PDResultOK;
  });
}

extern "C" int32_t PDDocMovePages(_PDDocRec* doc, int32_t target, const _PDPageRange* range,
                                  const _SLProgressMonitorRec*, void*) {
  if (!doc || !range || !range->indexes || !range->count) return PDResultInvalidArgument;
  int t;
  if (!Anchor(doc, target, t)) return PDResultIndexOutOfRange;
  if (!AllPages(*range, doc->GetPageCount())) return PDResultIndexOutOfRange;
  return Guarded("Moving pages", [&] {
    std::deque<int> queue(range->indexes, range->indexes + range->count);
    int to = t;
    while (!queue.empty()) {
      const int c = queue.front();
      queue.pop_front();
      doc->MovePage(c, to);
      // The pages between the moved one and the target shifted by one.
      for (int& s : queue) {
        if (s < to && s > c) --s;
        else if (s >= to && s < c) ++s;
      }
      if (to < c) ++to;
    }
    std::vector<uint32_t> reported{uint32_t(t)};
    reported.insert(reported.end(), range->indexes, range->indexes + range->count);
    RaisePagesChanged(doc, PDPagesMoved, std::move(reported));
    return PDResultOK;
  });
}

// ------------------------------------------------------------ one page

extern "C" int32_t PDPageGetDoc(_PDPageRec* page, _PDDocRec** doc) {
  if (!page || !doc) return PDResultInvalidArgument;
  *doc = page->doc;
  return PDResultOK;
}

extern "C" int32_t PDPageGetIndex(_PDPageRec* page, int32_t* index) {
  if (!page || !index) return PDResultInvalidArgument;
  *index = page->doc ? page->doc->GetPageIndex(page->page) : -1;
  return *index < 0 ? PDResultNotFound : PDResultOK;
}

extern "C" int32_t PDPageIsModified(_PDPageRec* page, uint8_t* modified) {
  if (!page || !modified) return PDResultInvalidArgument;
  *modified = page->page && page->page->IsChanged() ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDPageSetModified(_PDPageRec* page, int32_t value) {
  if (!page) return PDResultInvalidArgument;
  if (page->page) page->page->SetChanged((value & 0xFF) != 0);
  return PDResultOK;
}

#define ZUVI_PAGE_BOX(Box)                                                                   \
  extern "C" int32_t PDPageGet##Box(_PDPageRec* page, SLRectF* box) {                       \
    return GetBox(page, box, &Core::PDFPage::Get##Box);                                      \
  }                                                                                          \
  extern "C" int32_t PDPageSet##Box(_PDPageRec* page, const SLRectF* box) {                 \
    return SetBox(page, box, &Core::PDFPage::Set##Box);                                      \
  }
ZUVI_PAGE_BOX(MediaBox)
ZUVI_PAGE_BOX(CropBox)
ZUVI_PAGE_BOX(TrimBox)
ZUVI_PAGE_BOX(ArtBox)
ZUVI_PAGE_BOX(BleedBox)
#undef ZUVI_PAGE_BOX

extern "C" int32_t PDPageSetRotate(_PDPageRec* page, int32_t degrees) {
  if (!page) return PDResultInvalidArgument;
  if (page->page) page->page->SetRotate(degrees);
  return PDResultOK;
}

extern "C" int32_t PDPageGetRotate(_PDPageRec* page, int32_t* degrees) {
  if (!page || !degrees) return PDResultInvalidArgument;
  const int r = page->page ? page->page->GetRotate() % 360 : 0;
  *degrees = r < 0 ? r + 360 : r;
  return PDResultOK;
}

// A measure of what drawing the page costs, for ordering pages alone: the
// stored bytes of its content and of the forms and images it names. Reads
// their dictionaries, never their data.
extern "C" int32_t PDPageGetContentSize(_PDPageRec* page, uint64_t* bytes) {
  if (!page || !bytes) return PDResultInvalidArgument;
  Core::PDFPage* entry = PDFPageOf(page);
  if (!entry) return PDResultMissingObject;
  return Guarded("Sizing a page's content", [&] {
    *bytes = StoredContentSize(entry->GetPdfFile(), *entry);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDPageSetUserUnitSize(_PDPageRec* page, float unit) {
  if (!page) return PDResultInvalidArgument;
  Core::PDFPage* entry = PDFPageOf(page);
  if (!entry) return PDResultMissingObject;
  entry->SetUserUnit(unit);
  return PDResultOK;
}

extern "C" int32_t PDPageGetUserUnitSize(_PDPageRec* page, float* unit) {
  if (!page || !unit) return PDResultInvalidArgument;
  Core::PDFPage* entry = PDFPageOf(page);
  if (!entry) return PDResultMissingObject;
  *unit = entry->GetUserUnit();
  return PDResultOK;
}
