// docmodel-proxy-char-walk: the client character iterators on a real file,
// opened through the document table as a client module reaches it.
//
//   docmodel-proxy-char-walk walk FILE      one line per walk (see below)
//   docmodel-proxy-char-walk points FILE P  reads "x y" lines (page space of
//                                           page P, from 0) and prints the
//                                           character under each point
//
// walk prints "open RC", then for the document (when it has at most
// kMaxDocPages pages) and for each of its first kMaxPages pages:
//   doc|page K FORWARD BACK REVERSE BEGIN_IS_END TEXT
// FORWARD is the number of steps from the begin iterator to the end one,
// BACK the number of steps back from the end to the begin, REVERSE 1 when the
// reverse factories give the forward characters in reverse order, and TEXT
// the forward characters as hexadecimal code points (or "-" for none). A
// walk that does not reach its end within kMaxSteps prints "runaway".
// A page's end iterator is its last character; its walk is the half-open
// range up to it, which is also what its reverse factories cover.
#include <stdlib.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "TableDocument.h"
#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"

namespace {

constexpr int kMaxPages = 8;
constexpr int kMaxDocPages = 8;
constexpr long kMaxSteps = 400000;

std::string Hex(const std::vector<uint32_t>& text) {
  if (text.empty()) return "-";
  std::string out;
  char buffer[16];
  for (size_t i = 0; i < text.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, i ? ",%x" : "%x", text[i]);
    out += buffer;
  }
  return out;
}

// Walks [begin, end) forward and back and through the reverse factories.
void Walk(const char* what, int index, const ZUVI::CharIterator& begin, const ZUVI::CharIterator& end,
          ZUVI::CharIteratorFactory::ReverseIterator rbegin, ZUVI::CharIteratorFactory::ReverseIterator rend) {
  std::vector<uint32_t> forward;
  ZUVI::CharIterator it = begin;
  long steps = 0;
  while (it != end) {
    if (++steps > kMaxSteps) {
      std::printf("%s %d runaway\n", what, index);
      return;
    }
    forward.push_back(*it);
    ++it;
  }
  long back = 0;
  while (it != begin) {
    if (++back > kMaxSteps) {
      std::printf("%s %d runaway\n", what, index);
      return;
    }
    --it;
  }
  std::vector<uint32_t> reverse;
  for (long n = 0; rbegin != rend; ++rbegin) {
    if (++n > kMaxSteps) {
      std::printf("%s %d runaway\n", what, index);
      return;
    }
    reverse.push_back(*rbegin);
  }
  const bool reversed = std::vector<uint32_t>(forward.rbegin(), forward.rend()) == reverse;
  std::printf("%s %d %ld %ld %d %d %s\n", what, index, steps, back, reversed ? 1 : 0, begin == end ? 1 : 0,
              Hex(forward).c_str());
}

void WalkDocument(_PDDocRec* doc) {
  int32_t count = 0;
  TABLE(PDDocGetNumPages)(doc, &count);
  if (count <= kMaxDocPages) {
    try {
      using F = ZUVI::CharIteratorFactory;
      Walk("doc", 0, F::CreateBeginDocument(doc), F::CreateEndDocument(doc), F::CreateRBeginDocument(doc),
           F::CreateREndDocument(doc));
    } catch (const ServiceObjectException& e) {
      std::printf("doc 0 error %d %s\n", e.GetCode(), e.GetFunction().c_str());
    }
  }
  for (int32_t k = 0; k < count && k < kMaxPages; ++k) {
    _PDPageRec* raw = nullptr;
    const int32_t rc = TABLE(PDDocAcquirePage)(doc, k, &raw);
    if (rc != PDResultOK) {
      std::printf("page %d error %d acquire\n", k, rc);
      continue;
    }
    const ZUVI::Page page(raw, true);
    try {
      using F = ZUVI::CharIteratorFactory;
      Walk("page", k, F::CreateBeginPage(raw), F::CreateEndPage(raw), F::CreateRBeginPage(raw),
           F::CreateREndPage(raw));
    } catch (const ServiceObjectException& e) {
      // A page without text has no end character (code 8).
      std::printf("page %d error %d %s\n", k, e.GetCode(), e.GetFunction().c_str());
    }
  }
}

void Points(_PDDocRec* doc, int pageIndex) {
  _PDPageRec* raw = nullptr;
  if (TABLE(PDDocAcquirePage)(doc, pageIndex, &raw) != PDResultOK) {
    std::printf("page error\n");
    return;
  }
  const ZUVI::Page page(raw, true);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    float x = 0, y = 0;
    if (!(in >> x >> y)) continue;
    try {
      const ZUVI::CharIterator it = ZUVI::CharIteratorFactory::CreateByPoint(raw, SLPointF{x, y});
      if (!it) {
        std::printf("miss\n");
        continue;
      }
      std::printf("hit %x %u\n", *it, ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(it.getHandle()));
    } catch (const ServiceObjectException& e) {
      std::printf("error %d %s\n", e.GetCode(), e.GetFunction().c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "walk" && argc == 3) || (mode == "points" && argc == 4))) {
    std::fprintf(stderr, "usage: docmodel-proxy-char-walk walk FILE | points FILE PAGE\n");
    return 2;
  }
  // The module's load bound the tables through the root provider.
  if (!g_DocmodelHFT || !g_PDEReadHFT) {
    std::fprintf(stderr, "the document tables are not available\n");
    return 2;
  }
  return table_document::WithDocument("char-walk", argv[2], [&](_PDDocRec* doc) {
    if (mode == "walk") WalkDocument(doc);
    else Points(doc, std::atoi(argv[3]));
  });
}
