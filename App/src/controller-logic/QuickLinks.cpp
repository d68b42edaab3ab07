#include "QuickLinks.h"

#include <boost/regex.hpp>

#include "Common.h"
#include "SelectCaret.h"
#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"

namespace controller_logic {
namespace _Detail {

namespace {

constexpr unsigned kNoPage = 0xFFFFFFFFu;
// Longer words are no links: a search over a word tries the pattern from
// every position, so its time grows with the square of the word's length.
constexpr std::size_t kMaxLinkWordLength = 2048;

// An e-mail address (group 1, its optional scheme group 2) or a web address
// (group 3) whose last character is not a sentence's punctuation.
const wchar_t kLinkPattern[] =
    L"((mailto:)?[A-Za-z0-9._%+-]+@[A-Za-z0-9._%-]+\\.[A-Za-z]{2,4})|"
    L"((?:(?:https?|ftp|file)://|www\\.|ftp\\.)[-A-Za-z0-9+&@#/%?=~_|$!:,.;]*[-A-Za-z0-9+&@#/%=~_|$])";

// Boost's matcher keeps its backtracking on the heap, so a page-long word
// cannot overflow the stack; a match too complex to finish throws.
const boost::wregex& LinkPattern() {
  static const boost::wregex pattern(kLinkPattern, boost::regex_constants::ECMAScript);
  return pattern;
}

void Check(int32_t code, const char* function) {
  if (code != 0) throw ServiceObjectException(code, L"", function);
}

}  // namespace

std::unique_ptr<QuickLink> QuickLinks::GetLink(BLDocumentView* view, SL::PointI point) {
  if (!view) return nullptr;
  try {
    unsigned page = kNoPage;
    view->GetPageAtPoint(&point, &page);
    if (page == kNoPage) return nullptr;
    BLDocument* rawDocument = nullptr;
    view->GetDocument(&rawDocument);
    const auto document = Ptr<BLDocument>::Attach(rawDocument);
    if (!document) return nullptr;
    _PDPageRec* rawPage = nullptr;
    document->GetPage(page, &rawPage);
    const ZUVI::Page handle(rawPage, true);
    if (!handle) return nullptr;
    uint8_t loaded = 0;
    Check(ZUVI_TRY_READ(PDPageIsContentLoaded, handle.get(), &loaded), "PDPageIsContentLoaded");
    if (!loaded) return nullptr;
    // The text blocks are built before the content is held: building splits
    // phrases, which a reader that draws the page meanwhile would see move.
    int32_t blocks = 0;
    ZUVI_TRY_READ(PDPageGetNumTextBlocks, handle.get(), &blocks);
    const ZUVI::ContentWrapper content = handle.GetReadContent();
    if (!content) return nullptr;
    SLPointF inPage{0, 0};
    view->MapPointToPage(page, &point, &inPage);
    _PDECharIteratorRec* rawHit = nullptr;
    Check(ZUVI_TRY_READ(PDECharIteratorAtPoint, handle.get(), &inPage, &rawHit), "PDECharIteratorAtPoint");
    const ZUVI::CharIterator hit(rawHit, true);
    if (!hit) return nullptr;

    // The word of the hit character, as a double click selects it.
    const ZUVI::CharIterator begin = DerivePosition(hit, PDECharIteratorGetWordBegin_Slot, "_SelectWholeWordAt");
    ZUVI::CharIterator end = DerivePosition(hit, PDECharIteratorGetWordEnd_Slot, "_SelectWholeWordAt");
    _PDDocRec* pdDoc = nullptr;
    document->GetPDDoc(&pdDoc);
    if (!pdDoc) return nullptr;
    if (end != ZUVI::CharIteratorFactory::CreateBeginDocument(pdDoc)) --end;
    const ZUVI::CharRange word(begin, end);
    if (word.empty()) return nullptr;

    std::wstring text;
    for (ZUVI::CharIterator it(word.Begin()); it != word.End(); ++it) {
      if (text.size() == kMaxLinkWordLength) return nullptr;
      text.push_back(wchar_t(*it));
    }
    if (text.empty()) return nullptr;
    boost::wsmatch match;
    if (!boost::regex_search(text, match, LinkPattern())) return nullptr;

    auto link = std::make_unique<QuickLink>();
    link->text = match.str(0);
    if (match[1].matched && !match[2].matched) link->text = L"mailto:" + link->text;
    for (ZUVI::CharIterator it(word.Begin()); it != word.End(); ++it) {
      SLQuad quad{};
      Check(ZUVI_TRY_READ(PDECharIteratorGetQuad, it.getHandle(), &quad), "PDECharIteratorGetQuad");
      link->quads.push_back(SL::Quad(quad));
    }
    return link;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace _Detail
}  // namespace controller_logic
