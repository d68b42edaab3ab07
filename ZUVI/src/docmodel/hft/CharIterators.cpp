// Character iterators: positions in the text of a document, handed out as
// counted handles. An iterator keeps only a weak link to its document: once
// the document is gone every operation but Acquire and Release answers 2.
// A step that would leave the characters, or a read where the position names
// none, answers 9 and changes nothing.
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "document/Document.h"
#include "document/PageContainer.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "hft/TextSupport.h"
#include "resources/Color.h"
#include "util/Geometry.h"

using DazedIver::DocHold;
using DazedIver::TextGuarded;
using Iterator = Core::PageContainer::CharIterator;

namespace {

// Gives C callers handles to character positions and lets them move, compare and read them. The
// creators ask the document for a position by start, end, page, point or phrase symbol, and Make
// wraps it in a new handle. Most operations on an existing handle go through WithIterator, which
// holds the document for the length of the call and runs the body inside TextGuarded; the two
// comparisons take their holds themselves. Increment and Decrement move a copy and store it back
// only on success, while the other operations leave the handle they are given as it was.
int32_t Make(_PDDocRec* doc, const Iterator& it, _PDECharIteratorRec** out) {
  *out = new _PDECharIteratorRec(doc->life, it);
  return PDResultOK;
}

// Whether the position names a character of the text as it is now.
bool NamesChar(const Iterator& it) {
  // An unbound iterator is turned away before the dereference below is tried.
  if (!it.IsAvaliable()) return false;
  // The dereference is itself the bounds test: it throws std::out_of_range where there is no
  // character. The answer therefore holds only for the text at this moment and has to be asked
  // again before each step or read.
  try {
    (void)*it;
    return true;
  } catch (const std::out_of_range&) {
    // Only out_of_range means "no character". Any other exception goes on to the TextGuarded call
    // around the caller.
    return false;
  }
}

// The page handle's index in its document; -1 when it names none.
int PageIndexOf(_PDPageRec* page) {
  // A page handle can lack its document or its page, so both are tested before either is used.
  // Callers take any negative index as a missing object.
  if (!page->doc || !page->page) return -1;
  return page->doc->GetPageIndex(page->page);
}

// Runs f(document, iterator) with the document held; 2 once it is gone or
// for an unbound iterator.
template <class F>
int32_t WithIterator(const char* what, _PDECharIteratorRec* rec, F f) {
  // The hold must outlive f, which gets the document as a plain pointer. Callers test rec for null
  // first, since rec->life is read here.
  DocHold hold(rec->life);
  if (!hold || !rec->it.IsAvaliable()) return PDResultMissingObject;
  return TextGuarded(what, [&] { return f(hold.get(), rec->it); });
}

// A new iterator at a position derived from a character.
template <class F>
int32_t Derived(const char* what, _PDECharIteratorRec* rec, _PDECharIteratorRec** out, F f) {
  // Tested here because WithIterator reads rec at once and Make writes through out without a test.
  if (!rec || !out) return PDResultInvalidArgument;
  return WithIterator(what, rec, [&](_PDDocRec* doc, const Iterator& it) {
    // The end position names no character, so nothing can be derived from it. The cast gives both
    // returns the type int32_t, as a lambda without a declared return type needs one type
    // throughout.
    if (!NamesChar(it)) return int32_t(PDResultIndexOutOfRange);
    return Make(doc, f(it), out);
  });
}

// A step is judged by where it starts, not by where it lands. Leaving the last character forwards
// is therefore allowed, and the step after that is refused because the position no longer names a
// character.
bool StepForward(Iterator& it) {
  if (!NamesChar(it)) return false;
  ++it;
  return true;
}

// The document's first character and its end, found once per call: the
// first one loads pages until one has text.
struct Ends {
  explicit Ends(_PDDocRec* doc) : first(doc->CharsBegin()), end(doc->CharsEnd()) {}
  Iterator first, end;
};

// The end names no character but is a valid start for a step back, so it is let through by
// comparison. The first position is refused before that, which also covers a text whose first
// position and end are the same. Other positions that name no character are refused.
bool StepBack(const Ends& ends, Iterator& it) {
  if (it == ends.first || !(NamesChar(it) || it == ends.end)) return false;
  --it;
  return true;
}

}  // namespace

extern "C" int32_t PDECharIteratorAtBeginDoc(_PDDocRec* doc, _PDECharIteratorRec** out) {
  if (!doc || !out) return PDResultInvalidArgument;
  // The caller's document is used directly, without a DocHold, so it must stay alive during the
  // call. Only the new iterator has the weak link.
  return TextGuarded("PDECharIteratorAtBeginDoc", [&] { return Make(doc, doc->CharsBegin(), out); });
}

extern "C" int32_t PDECharIteratorAtEndDoc(_PDDocRec* doc, _PDECharIteratorRec** out) {
  if (!doc || !out) return PDResultInvalidArgument;
  return TextGuarded("PDECharIteratorAtEndDoc", [&] { return Make(doc, doc->CharsEnd(), out); });
}

extern "C" int32_t PDECharIteratorAtBeginPage(_PDPageRec* page, _PDECharIteratorRec** out) {
  if (!page || !out) return PDResultInvalidArgument;
  const int index = PageIndexOf(page);
  // The index is settled before CharsBegin(index) runs, so a page that is no longer in its
  // document never reaches it as a negative number.
  if (index < 0) return PDResultMissingObject;
  return TextGuarded("PDECharIteratorAtBeginPage", [&] { return Make(page->doc, page->doc->CharsBegin(index), out); });
}

extern "C" int32_t PDECharIteratorAtEndPage(_PDPageRec* page, _PDECharIteratorRec** out) {
  if (!page || !out) return PDResultInvalidArgument;
  const int index = PageIndexOf(page);
  if (index < 0) return PDResultMissingObject;
  return TextGuarded("PDECharIteratorAtEndPage", [&] {
    // Loading comes first because the block count below is taken from the page's content. A page
    // without text blocks answers PDResultNotFound and leaves out untouched.
    page->page->Load();
    if (page->page->GetTextBlocksCount() == 0) return int32_t(PDResultNotFound);
    return Make(page->doc, page->doc->CharsEnd(index), out);
  });
}

extern "C" int32_t PDECharIteratorAtPoint(_PDPageRec* page, const SLPointF* point, _PDECharIteratorRec** out) {
  if (!page || !point || !out) return PDResultInvalidArgument;
  const int index = PageIndexOf(page);
  if (index < 0) return PDResultMissingObject;
  // A miss is not an error here: out is cleared first, so a point that hits no character gives
  // PDResultOK with a null handle. Callers must test the handle as well as the result.
  return TextGuarded("PDECharIteratorAtPoint", [&] {
    *out = nullptr;
    // The miss is caught inside the guarded body, so TextGuarded never sees it as a failure.
    try {
      return Make(page->doc, page->doc->HitTestChar(index, Math::FromSL(*point), nullptr), out);
    } catch (const Core::PageContainer::HitTestException&) {
      return int32_t(PDResultOK);
    }
  });
}

extern "C" int32_t PDECharIteratorForItem(_PDPageRec* page, _PDETextItemRec* item, int32_t symbol,
                                          _PDECharIteratorRec** out) {
  if (!page || !item || !item->phrase || !out) return PDResultInvalidArgument;
  // Valid symbols run from 0 to the count less one: with 5 symbols, 4 is accepted and 5 is
  // refused. This is tested before the page, so a bad symbol on a detached page reports the index.
  if (symbol < 0 || symbol >= item->phrase->GetSymbolsCount()) return PDResultIndexOutOfRange;
  const int index = PageIndexOf(page);
  if (index < 0) return PDResultMissingObject;
  // As with a point, a symbol for which CharForPhrase throws HitTestException gives PDResultOK and
  // a null handle.
  return TextGuarded("PDECharIteratorForItem", [&] {
    *out = nullptr;
    try {
      return Make(page->doc, page->doc->CharForPhrase(index, item->phrase, symbol), out);
    } catch (const Core::PageContainer::HitTestException&) {
      return int32_t(PDResultOK);
    }
  });
}

extern "C" int32_t PDECharIteratorForItemAtPoint(_PDPageRec* page, _PDETextItemRec* item, const SLPointF* point,
                                                 _PDECharIteratorRec** out) {
  if (!page || !item || !item->phrase || !point || !out) return PDResultInvalidArgument;
  const int index = PageIndexOf(page);
  if (index < 0) return PDResultMissingObject;
  // Works like the page-wide hit test, but hands HitTestChar the item's phrase where that one
  // passes null.
  return TextGuarded("PDECharIteratorForItemAtPoint", [&] {
    *out = nullptr;
    try {
      return Make(page->doc, page->doc->HitTestChar(index, Math::FromSL(*point), item->phrase), out);
    } catch (const Core::PageContainer::HitTestException&) {
      return int32_t(PDResultOK);
    }
  });
}

// The expression must use the name i, the parameter of the lambda it is pasted into. Name forms
// both the exported function's name and the label given to TextGuarded, so GetLineEnd yields
// PDECharIteratorGetLineEnd in both places.
#define ZUVI_DERIVED_ITERATOR(Name, expression)                                                   \
  extern "C" int32_t PDECharIterator##Name(_PDECharIteratorRec* it, _PDECharIteratorRec** out) { \
    return Derived("PDECharIterator" #Name, it, out, [](const Iterator& i) { return expression; }); \
  }
// These go through Derived, so each needs a position that names a character and makes a new
// handle. The source iterator stays where it is.
ZUVI_DERIVED_ITERATOR(GetBlockBegin, i.TextBlockBegin())
ZUVI_DERIVED_ITERATOR(GetBlockEnd, i.TextBlockEnd())
ZUVI_DERIVED_ITERATOR(GetLineBegin, i.LineBegin())
ZUVI_DERIVED_ITERATOR(GetLineEnd, i.LineEnd())
ZUVI_DERIVED_ITERATOR(GetWordBegin, i.WordBegin())
ZUVI_DERIVED_ITERATOR(GetWordEnd, i.WordEnd())
ZUVI_DERIVED_ITERATOR(GetAbove, i.UpperChar())
ZUVI_DERIVED_ITERATOR(GetBelow, i.UnderChar())
#undef ZUVI_DERIVED_ITERATOR

extern "C" int32_t PDECharIteratorCopy(_PDECharIteratorRec* rec, _PDECharIteratorRec** out) {
  if (!rec || !out) return PDResultInvalidArgument;
  // There is no NamesChar test, so an iterator standing at the end can be copied too.
  return WithIterator("PDECharIteratorCopy", rec,
                      [&](_PDDocRec* doc, const Iterator& it) { return Make(doc, it, out); });
}

extern "C" int32_t PDECharIteratorIncrement(_PDECharIteratorRec* rec) {
  if (!rec) return PDResultInvalidArgument;
  return WithIterator("PDECharIteratorIncrement", rec, [&](_PDDocRec*, const Iterator& it) {
    // it refers to rec->it itself, so the step is made on a copy and a refused step leaves the
    // handle in place.
    Iterator moved = it;
    if (!StepForward(moved)) return int32_t(PDResultIndexOutOfRange);
    rec->it = moved;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDECharIteratorDecrement(_PDECharIteratorRec* rec) {
  if (!rec) return PDResultInvalidArgument;
  return WithIterator("PDECharIteratorDecrement", rec, [&](_PDDocRec* doc, const Iterator& it) {
    Iterator moved = it;
    // The limits are looked up anew for each call, so they match the document as it is now.
    if (!StepBack(Ends(doc), moved)) return int32_t(PDResultIndexOutOfRange);
    rec->it = moved;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDECharIteratorIncrementEx(_PDECharIteratorRec* rec, int32_t count, _PDECharIteratorRec** out) {
  // A count of 0 is valid and gives a copy at the same position, even at the end. A negative count
  // is refused, not taken as a step the other way.
  if (!rec || !out || count < 0) return PDResultInvalidArgument;
  return WithIterator("PDECharIteratorIncrementEx", rec, [&](_PDDocRec* doc, const Iterator& it) {
    Iterator moved = it;
    // It is all or nothing: from the last character but one, two steps succeed and reach the
    // position past the text, but a count of 3 fails on the third step and makes no handle.
    for (int32_t i = 0; i < count; ++i)
      if (!StepForward(moved)) return int32_t(PDResultIndexOutOfRange);
    return Make(doc, moved, out);
  });
}

extern "C" int32_t PDECharIteratorDecrementEx(_PDECharIteratorRec* rec, int32_t count, _PDECharIteratorRec** out) {
  if (!rec || !out || count < 0) return PDResultInvalidArgument;
  return WithIterator("PDECharIteratorDecrementEx", rec, [&](_PDDocRec* doc, const Iterator& it) {
    Iterator moved = it;
    // Built once outside the loop, as finding the first character may load pages and would
    // otherwise be repeated for every step.
    const Ends ends(doc);
    for (int32_t i = 0; i < count; ++i)
      if (!StepBack(ends, moved)) return int32_t(PDResultIndexOutOfRange);
    return Make(doc, moved, out);
  });
}

extern "C" int32_t PDECharIteratorLess(_PDECharIteratorRec* a, _PDECharIteratorRec* b, uint8_t* less) {
  if (!a || !b || !less) return PDResultInvalidArgument;
  // Both documents are held until the comparison is done, and the call fails if either is gone.
  // Neither iterator has to name a character, so end positions can be compared.
  DocHold ha(a->life), hb(b->life);
  if (!ha || !hb) return PDResultMissingObject;
  *less = a->it < b->it ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDECharIteratorEqual(_PDECharIteratorRec* a, _PDECharIteratorRec* b, uint8_t* equal) {
  if (!a || !b || !equal) return PDResultInvalidArgument;
  // The same holds as in the order comparison: with either document gone there is no answer, and
  // equal stays unwritten.
  DocHold ha(a->life), hb(b->life);
  if (!ha || !hb) return PDResultMissingObject;
  *equal = a->it == b->it ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDECharIteratorDereference(_PDECharIteratorRec* rec, int32_t* value) {
  if (!rec || !value) return PDResultInvalidArgument;
  return WithIterator("PDECharIteratorDereference", rec, [&](_PDDocRec*, const Iterator& it) {
    if (!NamesChar(it)) return int32_t(PDResultIndexOutOfRange);
    // A value of 0 that does not belong to a space character is passed on as 0 with PDResultOK.
    wchar_t c = (*it).GetValue();
    // A trailing space without a glyph of its own still reads as a space.
    if (c == 0 && it.IsSpaceChar()) c = L' ';
    *value = int32_t(c);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDECharIteratorGetPageIndex(_PDECharIteratorRec* rec, int32_t* index) {
  if (!rec || !index) return PDResultInvalidArgument;
  // No character is needed here, unlike the reads of value, quad, block and font, so the end
  // position also answers.
  return WithIterator("PDECharIteratorGetPageIndex", rec, [&](_PDDocRec*, const Iterator& it) {
    *index = it.GetPage();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDECharIteratorGetQuad(_PDECharIteratorRec* rec, SLQuad* quad) {
  if (!rec || !quad) return PDResultInvalidArgument;
  return WithIterator("PDECharIteratorGetQuad", rec, [&](_PDDocRec*, const Iterator& it) {
    // The quad belongs to a character, so a position without one leaves the caller's quad
    // unwritten.
    if (!NamesChar(it)) return int32_t(PDResultIndexOutOfRange);
    *quad = Math::ToSL((*it).GetQuad());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDECharIteratorGetTextBlock(_PDECharIteratorRec* rec, _PDETextBlockRec** block) {
  if (!rec || !block) return PDResultInvalidArgument;
  return WithIterator("PDECharIteratorGetTextBlock", rec, [&](_PDDocRec* doc, const Iterator& it) {
    if (!NamesChar(it)) return int32_t(PDResultIndexOutOfRange);
    auto current = it.GetCurTextBlock();
    if (!current) return int32_t(PDResultIndexOutOfRange);
    // The page is fetched without loading it and may be null. The block record then carries an
    // empty failure text, as it also does when the page's content did not fail.
    const std::shared_ptr<Core::Page> page = doc->GetPage_DontLoad(it.GetIndexes().page);
    *block = new _PDETextBlockRec(std::move(current), page, doc->life,
                                  page && page->IsContentFailed() ? page->GetContentFailure() : std::string());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDECharIteratorGetFontInfo(_PDECharIteratorRec* rec, PDFontInfo* info, float* size,
                                              uint32_t* color) {
  if (!rec || !info || !size || !color) return PDResultInvalidArgument;
  return WithIterator("PDECharIteratorGetFontInfo", rec, [&](_PDDocRec*, const Iterator& it) {
    if (!NamesChar(it)) return int32_t(PDResultIndexOutOfRange);
    const Core::CPhrase* phrase = it.GetCurPhrase();
    if (!phrase) return int32_t(PDResultIndexOutOfRange);
    // The phrase may have no font resource. The call still succeeds, with SL::kNoAtom as the
    // family.
    const auto& font = phrase->m_TextParams.font.GetFontResource();
    *info = font ? DazedIver::MakeFontInfo(font->GetFamilyHandle(), font->GetFontStyle())
                 : PDFontInfo{SL::kNoAtom, 0, 0};
    *size = phrase->Get_Visible_Font_Size();
    // Without a fill colour this stays 0 and the result is opaque black, 0xFF000000. Otherwise the
    // top byte of the converted colour is masked off and replaced by 0xFF, so red 0xFF0000 comes
    // out as 0xFFFF0000.
    uint32_t rgb = 0;
    if (const auto& fill = phrase->m_Params.fillColor) rgb = fill->ToRgb(phrase->m_Params.renderingIntent) & 0xFFFFFFu;
    *color = 0xFF000000u | rgb;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDECharIteratorGoToPageWithText(_PDECharIteratorRec* rec, _PDECharIteratorRec** out) {
  if (!rec || !out) return PDResultInvalidArgument;
  return WithIterator("PDECharIteratorGoToPageWithText", rec, [&](_PDDocRec* doc, const Iterator& it) {
    // A negative page index is raised to 0, so the search starts at the first page.
    const int page = it.FindPageWithText(std::max(0, it.GetIndexes().page));
    // An index at or past the page count means no page was found: with 3 pages, a result of 3
    // gives the end of the document. The call still answers PDResultOK.
    return Make(doc, page >= doc->GetPageCount() ? doc->CharsEnd() : doc->CharsBegin(page), out);
  });
}
