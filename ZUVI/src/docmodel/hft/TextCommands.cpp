// Text commands: edits made at character iterators (typing, inserting,
// deleting, replacing, restyling, and whole text blocks) that the caller can
// undo and do again, and a text laid out into a new text element.
//
// Every edit runs with the sequence write lock of each page it changes, the
// pages loaded first, and marks them changed. A page whose content is kept
// as it was read (it could not be read whole) refuses every edit: its save
// would write the content as read and drop the edit. A thread that holds a
// content of such a page is answered instead of left waiting for itself.
#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/GraphicsParams.h"
#include "content/TextLayout.h"
#include "content/TextObject.h"
#include "document/Document.h"
#include "document-structure/PDFPageTree.h"
#include "document/Page.h"
#include "document/SequenceLocks.h"
#include "fonts/resources/FontResource.h"
#include "hft/ContentHolds.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "hft/TextSupport.h"
#include "logger/Logger.h"
#include "resources/Color.h"
#include "resources/Repository.h"
#include "structure/edits/MultipleAction.h"
#include "structure/typing/Typing.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "text/TextBlock.h"
#include "text/TextParagraph.h"
#include "util/Geometry.h"

using DazedIver::DocHold;
using Iterator = Core::PageContainer::CharIterator;

namespace {

constexpr LogSeverity kLogError = 1;
// Longer texts are refused: an edit is one undoable step, laid out at once.
constexpr size_t kMaxTextLength = size_t(1) << 20;
constexpr uint32_t kMaxCharacter = 0x10FFFF;
constexpr uint32_t kOpaque = 0xFF000000u;

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// The values Unicode keeps for a program's own use (U+FDD0 to U+FDEF and the
// last two of every plane, U+FFFF among them): no font draws them and no
// reader takes them as text, so a page never gets them typed in.
constexpr uint32_t kFirstNoncharacter = 0xFDD0, kLastNoncharacter = 0xFDEF, kPlaneEnds = 0xFFFE;
bool IsNoncharacter(uint32_t c) {
  return (c >= kFirstNoncharacter && c <= kLastNoncharacter) || (c & kPlaneEnds) == kPlaneEnds;
}

// The text as characters: surrogate pairs joined; false for NUL, a
// surrogate without its partner, a noncharacter, a value beyond Unicode or a
// text too long.
bool ReadText(const wchar_t* text, uint32_t length, std::wstring& out) {
  if (!text) return length == 0;
  if (length > kMaxTextLength) return false;
  out.clear();
  for (uint32_t i = 0; i < length; ++i) {
    const uint32_t c = uint32_t(text[i]);
    if (c == 0 || c > kMaxCharacter || IsLowSurrogate(c) || IsNoncharacter(c)) return false;
    if (IsHighSurrogate(c)) {
      if (i + 1 >= length || !IsLowSurrogate(uint32_t(text[i + 1]))) return false;
      const uint32_t joined = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
      if (IsNoncharacter(joined)) return false;
      out.push_back(wchar_t(joined));
      ++i;
      continue;
    }
    out.push_back(wchar_t(c));
  }
  return true;
}

bool IsCharacter(uint32_t c) {
  return c != 0 && c <= kMaxCharacter && !IsHighSurrogate(c) && !IsLowSurrogate(c) && !IsNoncharacter(c);
}

// The atom's string as a family name; an atom that names no string gives
// none (the default font then stands in).
std::wstring FamilyName(uint32_t atom) {
  if (atom == SL::kNoAtom) return {};
  const char* s = nullptr;
  if (SLGetStringFromAtom(atom, &s) != 0 || !s) return {};
  return conv::details::utf2w_conv(std::string(s)).str();
}

Core::FontAttributes Attributes(const PDFontInfo* info, float size, uint32_t color) {
  Core::FontAttributes attributes;
  if (info) {
    attributes.family.familyName = FamilyName(info->familyAtom);
    attributes.family.fontType = static_cast<Core::FontFamilyHandle::FontType>(info->fontType);
    attributes.style = int32_t(info->style);
  }
  attributes.size = size;
  attributes.SetColorArgb(color);
  return attributes;
}

bool NamesChar(const Iterator& it) {
  if (!it.IsAvaliable()) return false;
  try {
    (void)*it;
    return true;
  } catch (const std::out_of_range&) {
    return false;
  }
}

bool AtEnd(const Iterator& it) { return it.GetIndexes().page >= it.GetContainer()->GetCount(); }

// Refusals before an edit, as result codes.
class Refused : public std::exception {
 public:
  explicit Refused(int32_t c) : code(c) {}
  int32_t code;
};

// The iterator's position, checked to belong to the document and to name a
// character (or, where allowed, the end of the text).
Iterator Position(_PDDocRec* doc, _PDECharIteratorRec* rec, bool endAllowed) {
  DocHold hold(rec->life);
  if (!hold) throw Refused(PDResultMissingObject);
  if (hold.get() != doc || rec->it.GetContainer() != doc->CharsEnd().GetContainer())
    throw Refused(PDResultInvalidArgument);
  if (!NamesChar(rec->it) && !(endAllowed && AtEnd(rec->it))) throw Refused(PDResultIndexOutOfRange);
  return rec->it;
}

// The pages an edit between two positions changes.
std::vector<int> PagesBetween(_PDDocRec* doc, const Iterator& a, const Iterator& b) {
  const int count = doc->GetPageCount();
  const int first = std::min(a.GetIndexes().page, b.GetIndexes().page);
  const int last = std::min(std::max(a.GetIndexes().page, b.GetIndexes().page), count - 1);
  std::vector<int> pages;
  for (int p = std::max(first, 0); p <= last; ++p) pages.push_back(p);
  return pages;
}

// The pages loaded, checked and write-locked for the length of an edit.
class EditLocks {
 public:
  EditLocks(_PDDocRec* doc, const std::vector<int>& pages, const char* what)
      : unwinding_(std::uncaught_exceptions()) {
    for (int index : pages) {
      auto page = doc->GetPage_DontLoad(index);
      if (!page) throw Refused(PDResultIndexOutOfRange);
      if (DazedIver::ContentHolds::Get().HeldHere(page.get())) {
        ORLO_LOG(kLogError) << conv::a2w(what)
                            << L": the calling thread holds this page's content; release it before editing its text";
        throw Refused(PDResultFailed);
      }
      // The load takes the page lock, never under the sequence lock.
      page->Load();
      if (page->IsContentFailed()) {
        ORLO_LOG(kLogError) << conv::a2w(what) << L": page " << index
                            << L" is saved as it was read, so its text cannot be edited: "
                            << conv::a2w(page->GetContentFailure());
        throw Refused(PDResultFailed);
      }
      pages_.push_back(page);
    }
    for (const auto& page : pages_) locks_.push_back(std::make_unique<Core::SequenceWriteLock>(*page));
  }
  ~EditLocks() {
    // An edit that failed has been rolled back: its pages stay as they were
    // read, so a save writes them as they were and nothing asks to keep them.
    if (std::uncaught_exceptions() == unwinding_)
      for (const auto& page : pages_) page->SetChanged(true);
    while (!locks_.empty()) locks_.pop_back();
  }
  EditLocks(const EditLocks&) = delete;
  EditLocks& operator=(const EditLocks&) = delete;

 private:
  std::vector<std::shared_ptr<Core::Page>> pages_;
  std::vector<std::unique_ptr<Core::SequenceWriteLock>> locks_;
  int unwinding_;
};

// The command made from an operation, its codes as the functions give them:
// 0x2000E for a character no font shows, 19 for any other failure, and
// with substitution reported 0x2000D when a default font stood in.
template <class F>
int32_t Create(const char* what, _PDDocRec* doc, _PDETextCommandRec** out, bool reportSubstitution,
               Core::FontAttributes* attributes, F run) {
  *out = nullptr;
  try {
    std::vector<int> pages;
    auto action = run(pages);
    auto* command = new _PDETextCommandRec;
    command->life = doc->life;
    command->action = std::move(action);
    for (const int index : pages) command->pagesAtEdit.push_back(doc->GetPage_DontLoad(index));
    command->pages = std::move(pages);
    *out = command;
    doc->modified = true;
    return reportSubstitution && attributes && attributes->defaultFont ? int32_t(PDResultFontSubstituted)
                                                                        : int32_t(PDResultOK);
  } catch (const Refused& r) {
    return r.code;
  } catch (const Vantrel::AbsentProperSystemFontException&) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": no font can show a character of the text";
    return PDResultFontMissing;
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return PDResultFailed;
  }
}

// The block commands let model failures through as the typing commands do
// not: they end as 19 too, never as an exception through C.
template <class F>
int32_t CreateBlock(const char* what, _PDDocRec* doc, _PDETextCommandRec** out, F run) {
  return Create(what, doc, out, false, nullptr, run);
}

// Widens a block by a distance for one of its paragraphs, the others'
// right indents growing by as much so that their lines stay as they are;
// Undo narrows it back. Both lay the block out again.
class WidenBlockForParagraph : public Core::RollableAction {
 public:
  WidenBlockForParagraph(std::shared_ptr<Core::Page> page, int pageIndex, int block, int paragraph, float by)
      : RollableAction(false, pageIndex), page_(std::move(page)), block_(block), paragraph_(paragraph),
        by_(by) {}
  void Do(Core::Document*) override { Apply(by_); }
  void Undo(Core::Document*) override { Apply(-by_); }

 private:
  void Apply(float by) {
    if (!page_->IsLoaded()) throw std::runtime_error("The edited page is not loaded");
    const std::shared_ptr<Core::TextBlock> block = page_->GetTextBlock(block_);
    if (!block) throw std::runtime_error("The edited block is gone");
    block->SetWidth(block->GetSize().width + by);
    for (int i = 0; i < block->GetParagraphsCount(); ++i) {
      if (i == paragraph_) continue;
      Core::TextParagraph& other = block->GetParagraph(i);
      other.SetRightIndent(other.GetIndents().right + by);
    }
    block->Update(true);
    page_->SetChanged(true);
  }
  std::shared_ptr<Core::Page> page_;
  int block_, paragraph_;
  float by_;
};

// The number of lines of the paragraph at the position; 0 where it names
// none.
int LinesOf(const Iterator& at) {
  const Core::TextParagraph* paragraph = at.IsAvaliable() ? at.GetCurParagraph() : nullptr;
  return paragraph ? paragraph->GetLineNumbers() : 0;
}

// The baseline of the paragraph's first line in its block's coordinates:
// that of its first part that is not set off it, else just under the
// block's top (so that a top on the box's edge still meets the box).
float FirstBaseline(const Core::TextBlock& block, const Core::TextParagraph& paragraph) {
  for (int w = 0; w < paragraph.GetWordsCount(); ++w) {
    const Core::TextWord& word = paragraph.GetWord(w);
    for (int i = 0; i < word.GetWordPartsCount(); ++i) {
      const Core::TextWordPart& part = word.GetWordPart(i);
      if (!part.Rides()) return part.GetPhrase()->GetBaselinePos().y - part.GetRise();
    }
  }
  constexpr float kUnderTheTop = 1.0f;
  return block.GetTopLeft().y - kUnderTheTop;
}

// How wide the block may grow before the line at height y leaves the crop
// box: where a line at that height, along the block's writing direction,
// meets the box's far edge, in the block's coordinates. 0 when the line
// starts outside the box. The line's baseline, not the block's top, says
// where it runs: a glyph whose font gives it a box far taller than its ink
// (a symbol font's copyright sign) puts the block's top off the page.
float RoomToTheRight(const Core::TextBlock& block, float y, const Math::Rectangle& crop) {
  const Math::Point topLeft = block.GetTopLeft();
  const Math::Point corners[4] = {block.PageToText(Math::Point(crop.Left(), crop.Bottom())),
                                  block.PageToText(Math::Point(crop.Right(), crop.Bottom())),
                                  block.PageToText(Math::Point(crop.Right(), crop.Top())),
                                  block.PageToText(Math::Point(crop.Left(), crop.Top()))};
  bool inside = false;
  float far = topLeft.x;
  for (int i = 0; i < 4; ++i) {
    const Math::Point& p = corners[i];
    const Math::Point& q = corners[(i + 1) % 4];
    if ((p.y > y) == (q.y > y)) continue;
    const float x = p.x + (y - p.y) / (q.y - p.y) * (q.x - p.x);
    if (x <= topLeft.x) inside = !inside;
    far = std::max(far, x);
  }
  return inside ? far - topLeft.x : 0.0f;
}

// A page's line that an insertion made longer stays one line: where the
// paragraph at the position had one line before the edit and wraps after
// it, the block widens to hold the whole paragraph on its line, the rest of
// the line moving along as a text editor moves it, and the edit and the
// widening become one step. Paragraphs of several lines wrap as their
// layout says.
Vantrel::Action KeepingItsLine(_PDDocRec* doc, int linesBefore, const Iterator& at, Vantrel::Action edit) {
  if (!edit || linesBefore != 1 || LinesOf(at) <= 1) return edit;
  const Core::TextParagraph& paragraph = *at.GetCurParagraph();
  float needed = 0;
  for (int i = 0; i < paragraph.GetWordsCount(); ++i) {
    const Core::TextWord& word = paragraph.GetWord(i);
    needed += word.GetSize().width;
    if (i + 1 < paragraph.GetWordsCount()) needed += word.GetSpace().GetDelta();
  }
  const Core::TextParagraph::Indents& in = paragraph.GetIndents();
  needed += in.left + std::max(in.firstLine, 0.0f) + in.right;
  const std::shared_ptr<Core::TextBlock> block = at.GetCurTextBlock();
  const std::shared_ptr<Core::Page> page = doc->GetPage_DontLoad(at.GetIndexes().page);
  if (!block || !page || !page->GetPDFPage()) return edit;
  // Never past the page's edge: what the page has no room for wraps.
  needed = std::min(needed, RoomToTheRight(*block, FirstBaseline(*block, paragraph), page->GetPDFPage()->GetCropBox()));
  if (needed <= block->GetSize().width) return edit;
  // A hair more than the line, so that rounding in the layout's fit test
  // never breaks it again.
  constexpr float kSlack = 0.05f;
  auto widen = std::make_unique<WidenBlockForParagraph>(page, at.GetIndexes().page, at.GetIndexes().textBlock,
                                                        at.GetIndexes().paragraph,
                                                        needed - block->GetSize().width + kSlack);
  try {
    widen->Do(doc);
  } catch (...) {
    edit->Undo(doc);
    throw;
  }
  auto both = std::make_unique<Core::MultipleAction>();
  both->Add(edit.release());
  both->Add(widen.release());
  return both;
}

// Updates the caller's iterators once the edit is made.
void Store(_PDECharIteratorRec* rec, const Iterator& it) {
  if (rec) rec->it = it;
}

int32_t Replay(_PDETextCommandRec* command, bool redo, const char* what) {
  if (!command) return PDResultInvalidArgument;
  DocHold hold(command->life);
  if (!hold) return PDResultMissingObject;
  if (command->done == redo) return PDResultInvalidArgument;
  if (!command->action) {
    command->done = redo;
    return PDResultOK;
  }
  for (size_t i = 0; i < command->pages.size(); ++i) {
    const auto page = i < command->pagesAtEdit.size() ? command->pagesAtEdit[i].lock() : nullptr;
    const int now = page ? hold.get()->GetPageIndex(page) : -1;
    if (now == command->pages[i]) continue;
    if (now < 0) {
      ORLO_LOG(kLogError) << conv::a2w(what) << L": page " << command->pages[i]
                          << L" that the command edited is no longer in the document";
      return PDResultMissingObject;
    }
    ORLO_LOG(kLogError) << conv::a2w(what) << L": page " << command->pages[i]
                        << L" that the command edited has moved to " << now;
    return PDResultFailed;
  }
  try {
    EditLocks locks(hold.get(), command->pages, what);
    if (redo) command->action->Do(hold.get());
    else command->action->Undo(hold.get());
    command->done = redo;
    hold.get()->modified = true;
    return PDResultOK;
  } catch (const Refused& r) {
    return r.code;
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return PDResultFailed;
  }
}

}  // namespace

extern "C" int32_t PDETextCreateDeleteCharCommand(_PDDocRec* doc, _PDECharIteratorRec* it, _PDETextCommandRec** out) {
  if (!doc || !it || !out) return PDResultInvalidArgument;
  return CreateBlock("PDETextCreateDeleteCharCommand", doc, out, [&](std::vector<int>& pages) {
    Iterator at = Position(doc, it, false);
    pages = PagesBetween(doc, at, at);
    EditLocks locks(doc, pages, "PDETextCreateDeleteCharCommand");
    auto action = Vantrel::DeleteSymbol(*doc, at);
    Store(it, at);
    return action;
  });
}

extern "C" int32_t PDETextCreateDeleteRangeCommand(_PDDocRec* doc, _PDECharIteratorRec* a, _PDECharIteratorRec* b,
                                                   _PDETextCommandRec** out) {
  if (!doc || !a || !b || !out) return PDResultInvalidArgument;
  return CreateBlock("PDETextCreateDeleteRangeCommand", doc, out, [&](std::vector<int>& pages) {
    Iterator from = Position(doc, a, true), to = Position(doc, b, true);
    pages = PagesBetween(doc, from, to);
    EditLocks locks(doc, pages, "PDETextCreateDeleteRangeCommand");
    auto action = Vantrel::DeleteRange(*doc, from, to);
    Store(a, from);
    Store(b, to);
    return action;
  });
}

extern "C" int32_t PDETextCreateInsertCharCommand(_PDDocRec* doc, _PDECharIteratorRec* it, const PDFontInfo* info,
                                                  float size, uint32_t color, uint32_t character,
                                                  _PDETextCommandRec** out) {
  if (!doc || !it || !info || !out) return PDResultInvalidArgument;
  if (!IsCharacter(character)) return PDResultInvalidArgument;
  Core::FontAttributes attributes = Attributes(info, size, color);
  return Create("PDETextCreateInsertCharCommand", doc, out, true, &attributes, [&](std::vector<int>& pages) {
    Iterator at = Position(doc, it, false);
    pages = PagesBetween(doc, at, at);
    EditLocks locks(doc, pages, "PDETextCreateInsertCharCommand");
    const int lines = LinesOf(at);
    auto action = KeepingItsLine(doc, lines, at, Vantrel::TypeChar(*doc, at, wchar_t(character), attributes));
    Store(it, at);
    return action;
  });
}

extern "C" int32_t PDETextCreateInsertTextCommand(_PDDocRec* doc, _PDECharIteratorRec* it, const PDFontInfo* info,
                                                  float size, uint32_t color, const wchar_t* text, uint32_t length,
                                                  _PDETextCommandRec** out) {
  if (!doc || !it || !info || !out) return PDResultInvalidArgument;
  std::wstring characters;
  if (!ReadText(text, length, characters)) return PDResultInvalidArgument;
  Core::FontAttributes attributes = Attributes(info, size, color);
  return Create("PDETextCreateInsertTextCommand", doc, out, true, &attributes, [&](std::vector<int>& pages) {
    Iterator at = Position(doc, it, false);
    pages = PagesBetween(doc, at, at);
    EditLocks locks(doc, pages, "PDETextCreateInsertTextCommand");
    const int lines = LinesOf(at);
    auto action = KeepingItsLine(doc, lines, at, Vantrel::MakeInsertTextAction(*doc, at, attributes, characters));
    Store(it, at);
    return action;
  });
}

extern "C" int32_t PDETextCreateReplaceTextCommand(_PDDocRec* doc, _PDECharIteratorRec* a, _PDECharIteratorRec* b,
                                                   const PDFontInfo* info, float size, uint32_t color,
                                                   const wchar_t* text, uint32_t length, _PDETextCommandRec** out) {
  if (!doc || !a || !b || !info || !out) return PDResultInvalidArgument;
  std::wstring characters;
  if (!ReadText(text, length, characters)) return PDResultInvalidArgument;
  Core::FontAttributes attributes = Attributes(info, size, color);
  return Create("PDETextCreateReplaceTextCommand", doc, out, true, &attributes, [&](std::vector<int>& pages) {
    Iterator from = Position(doc, a, true), to = Position(doc, b, true);
    if (!NamesChar(std::min(from, to))) throw Refused(PDResultIndexOutOfRange);
    pages = PagesBetween(doc, from, to);
    EditLocks locks(doc, pages, "PDETextCreateReplaceTextCommand");
    const int lines = LinesOf(std::min(from, to));
    auto action =
        KeepingItsLine(doc, lines, from, Vantrel::MakeReplaceTextAction(*doc, from, to, attributes, characters));
    Store(a, from);
    Store(b, to);
    return action;
  });
}

namespace {

// A restyle of the range between the iterators with the attributes given.
int32_t ChangeFont(const char* what, _PDDocRec* doc, _PDECharIteratorRec* a, _PDECharIteratorRec* b,
                   Core::FontAttributes attributes, bool reportSubstitution, _PDETextCommandRec** out) {
  if (!doc || !a || !b || !out) return PDResultInvalidArgument;
  return Create(what, doc, out, reportSubstitution, &attributes, [&](std::vector<int>& pages) {
    Iterator from = Position(doc, a, true), to = Position(doc, b, true);
    pages = PagesBetween(doc, from, to);
    EditLocks locks(doc, pages, what);
    auto action = Vantrel::MakeChangeFontAction(*doc, from, to, attributes);
    Store(a, from);
    Store(b, to);
    return action;
  });
}

}  // namespace

extern "C" int32_t PDETextCreateChangeFontCommand(_PDDocRec* doc, _PDECharIteratorRec* a, _PDECharIteratorRec* b,
                                                  uint32_t familyAtom, int32_t fontType, _PDETextCommandRec** out) {
  Core::FontAttributes attributes;
  attributes.family.familyName = FamilyName(familyAtom);
  attributes.family.fontType = static_cast<Core::FontFamilyHandle::FontType>(fontType);
  return ChangeFont("PDETextCreateChangeFontCommand", doc, a, b, attributes, true, out);
}

extern "C" int32_t PDETextCreateChangeFontStyleCommand(_PDDocRec* doc, _PDECharIteratorRec* a,
                                                       _PDECharIteratorRec* b, int32_t style,
                                                       _PDETextCommandRec** out) {
  Core::FontAttributes attributes;
  attributes.style = style;
  return ChangeFont("PDETextCreateChangeFontStyleCommand", doc, a, b, attributes, false, out);
}

extern "C" int32_t PDETextCreateChangeFontSizeCommand(_PDDocRec* doc, _PDECharIteratorRec* a,
                                                      _PDECharIteratorRec* b, float size, _PDETextCommandRec** out) {
  Core::FontAttributes attributes;
  attributes.size = size;
  return ChangeFont("PDETextCreateChangeFontSizeCommand", doc, a, b, attributes, false, out);
}

extern "C" int32_t PDETextCreateChangeFontColorCommand(_PDDocRec* doc, _PDECharIteratorRec* a,
                                                       _PDECharIteratorRec* b, uint32_t color,
                                                       _PDETextCommandRec** out) {
  Core::FontAttributes attributes;
  attributes.SetColorArgb(kOpaque | color);
  return ChangeFont("PDETextCreateChangeFontColorCommand", doc, a, b, attributes, false, out);
}

extern "C" int32_t PDETextCreateNewTextBlockCommand(_PDDocRec* doc, int32_t page, const SLPointF* point,
                                                    const PDFontInfo* info, float size, uint32_t color,
                                                    _PDETextCommandRec** out) {
  if (!doc || !point || !info || !out) return PDResultInvalidArgument;
  if (page < 0 || page >= doc->GetPageCount()) return PDResultIndexOutOfRange;
  const Core::FontAttributes attributes = Attributes(info, size, color);
  return CreateBlock("PDETextCreateNewTextBlockCommand", doc, out, [&](std::vector<int>& pages) {
    pages = {page};
    EditLocks locks(doc, pages, "PDETextCreateNewTextBlockCommand");
    return Vantrel::NewTextBlock(*doc, page, Math::FromSL(*point), attributes);
  });
}

extern "C" int32_t PDETextCreateDeleteTextBlockCommand(_PDDocRec* doc, int32_t page, _PDETextBlockRec* block,
                                                       _PDETextCommandRec** out) {
  if (!doc || !block || !block->block || !out) return PDResultInvalidArgument;
  if (page < 0 || page >= doc->GetPageCount()) return PDResultIndexOutOfRange;
  return CreateBlock("PDETextCreateDeleteTextBlockCommand", doc, out, [&](std::vector<int>& pages) {
    pages = {page};
    EditLocks locks(doc, pages, "PDETextCreateDeleteTextBlockCommand");
    auto action = Vantrel::DeleteTextBlock(*doc, page, block->block.get());
    if (!action) throw Refused(PDResultNotFound);
    return action;
  });
}

extern "C" int32_t PDETextCreateMergeTextBlocksCommand(_PDDocRec* doc, _PDECharIteratorRec* a,
                                                       _PDECharIteratorRec* b, _PDETextCommandRec** out) {
  if (!doc || !a || !b || !out) return PDResultInvalidArgument;
  return CreateBlock("PDETextCreateMergeTextBlocksCommand", doc, out, [&](std::vector<int>& pages) {
    Iterator from = Position(doc, a, false), to = Position(doc, b, true);
    pages = PagesBetween(doc, from, to);
    EditLocks locks(doc, pages, "PDETextCreateMergeTextBlocksCommand");
    auto action = Vantrel::MergeTextBlocks(*doc, from, to);
    Store(a, from);
    Store(b, to);
    return action;
  });
}

extern "C" int32_t PDETextCreateUpdateTextBlocksCommand(_PDDocRec* doc, int32_t page, _PDETextCommandRec** out) {
  if (!doc || !out) return PDResultInvalidArgument;
  if (page < 0 || page >= doc->GetPageCount()) return PDResultIndexOutOfRange;
  return CreateBlock("PDETextCreateUpdateTextBlocksCommand", doc, out, [&](std::vector<int>& pages) {
    pages = {page};
    EditLocks locks(doc, pages, "PDETextCreateUpdateTextBlocksCommand");
    return Vantrel::UpdateTextBlocks(*doc, page);
  });
}

extern "C" int32_t PDETextDestroyCommand(_PDETextCommandRec* command) {
  delete command;
  return PDResultOK;
}

extern "C" int32_t PDETextCommandDo(_PDETextCommandRec* command) { return Replay(command, true, "PDETextCommandDo"); }

extern "C" int32_t PDETextCommandUndo(_PDETextCommandRec* command) {
  return Replay(command, false, "PDETextCommandUndo");
}

extern "C" int32_t PDETextLayout(_PDDocRec* doc, const PDFontInfo* info, float size, uint32_t color,
                                 const SLRectF* bound, const wchar_t* text, _PDEElementRec** out) {
  if (!doc || !info || !text || !out) return PDResultInvalidArgument;
  size_t length = 0;
  while (length <= kMaxTextLength && text[length] != 0) ++length;
  std::wstring characters;
  if (!ReadText(text, uint32_t(length), characters)) return PDResultInvalidArgument;
  return DazedIver::TextGuarded("PDETextLayout", [&] {
    Core::GraphicsParams graphics;
    graphics.fillColor = Core::Color::CreateRgb(color & 0xFFFFFFu);
    graphics.alphaConstantNonStroking = float((color >> 24) & 0xffu) / 255.0f;
    const Core::FontFamilyHandle family{FamilyName(info->familyAtom),
                                        static_cast<Core::FontFamilyHandle::FontType>(info->fontType)};
    const auto style = static_cast<Core::FontFamily::Styles>(info->style <= 3 ? info->style : 0);
    Core::Repository& repository = *doc->GetRepository();
    const auto font = repository.GetSystemFont(family, style, true);
    // Without a font the layout has nothing to measure with.
    if (!font) return int32_t(PDResultNoUsableFont);
    Core::TextParams textParams;
    textParams.font = Core::CCore_Font(font, "F0");
    textParams.font.SetSize(size);
    auto object = std::make_shared<Core::TextObject>();
    Core::TextLayout layout(repository, object, graphics, textParams);
    layout.SetText(characters);
    if (bound) {
      layout.SetBound(Math::FromSL(*bound));
      layout.SetWordWrap(true);
    } else {
      layout.SetWordWrap(false);
    }
    layout.SetMultiline(true);
    layout.SetQuadding(Core::kQuaddingLeft);
    layout.SetMaxLen(0);
    layout.Update();
    *out = new _PDEElementRec(object);
    return int32_t(PDResultOK);
  });
}
