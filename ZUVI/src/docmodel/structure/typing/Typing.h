// Text edits made at character positions: typing a character, inserting a
// text, a space or a paragraph break, deleting a character or a range,
// replacing a range, restyling a range, and making, deleting, merging and
// rebuilding text blocks. Each is built from the text model's undoable
// actions, performed while it is built, and handed back as one composite
// that is already done: its Undo reverts the edit, a later Do repeats it.
//
// The operations take no lock and change the page text model directly: the
// caller holds the sequence write lock of the pages they touch (their pages
// loaded first), and no other thread reads those pages meanwhile. Iterators
// passed by reference are moved as each operation says.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "document/CharIterator.h"
#include "document/Document.h"
#include "fonts/resources/TextFont.h"
#include "structure/edits/RollableAction.h"
#include "util/Geometry.h"

namespace Core {
class CPhrase;
class FontResource;
class TextBlock;
}  // namespace Core

namespace Vantrel {

using Iterator = Core::PageContainer::CharIterator;
using Action = std::unique_ptr<Core::RollableAction>;

// No font, among the document's and the installed ones, can show a
// character.
class AbsentProperSystemFontException : public std::runtime_error {
 public:
  explicit AbsentProperSystemFontException(wchar_t c)
      : std::runtime_error("No font can show the character"), character(c) {}
  wchar_t character;
};

// The font for a set of attributes: the repository's default without a
// family or a style, else the family's font in the style (a subset).
std::shared_ptr<Core::FontResource> SelectFontFromFontAttrs(Core::Document& document,
                                                            const Core::FontAttributes& attributes);
// A font that shows the character, starting from the attributes' font; the
// attributes take the chosen font's family and style, and the substituted
// mark when an installed default stood in. AbsentProperSystemFontException
// when none can.
std::shared_ptr<Core::FontResource> SelectFontToRepresentChar(Core::Document& document,
                                                              Core::FontAttributes& attributes, wchar_t character);
// Whether the wanted attributes change a phrase of the current ones; unset
// wanted fields never count.
bool IsFontAttrsChanged(const Core::FontAttributes& current, const Core::FontAttributes& wanted);

// A typed character (tab and space insert a space, carriage return a
// paragraph break, line feed nothing: a null action). The font is chosen
// before anything changes. The iterator ends after the character.
Action TypeChar(Core::Document& document, Iterator& it, wchar_t character, Core::FontAttributes& attributes);
// A text inserted at the iterator (line feeds skipped); the iterator ends
// after it. A character no font shows undoes what was inserted, puts the
// iterator back and throws.
Action MakeInsertTextAction(Core::Document& document, Iterator& it, Core::FontAttributes& attributes,
                            const std::wstring& text);
// The character at the iterator deleted, its block laid out again.
Action DeleteSymbol(Core::Document& document, Iterator& it);
// The characters from the earlier to the later position deleted (the later
// one stays); both iterators end at the earlier position.
Action DeleteRange(Core::Document& document, Iterator& a, Iterator& b);
// The range replaced by the text; both end after the inserted text. Undone
// whole, iterators back, when it throws.
Action MakeReplaceTextAction(Core::Document& document, Iterator& a, Iterator& b, Core::FontAttributes& attributes,
                             const std::wstring& text);
// The range cut to whole word parts and restyled with the attributes that
// are set; a and b end at the cut range's ends. Undone whole, iterators
// back, when it throws.
Action MakeChangeFontAction(Core::Document& document, Iterator& a, Iterator& b, Core::FontAttributes& attributes);

// A new block at a point of page space after the page's blocks, holding an
// empty paragraph with one empty word; its empty text object is appended to
// the page content (the caller holds the page's write lock, as for every
// operation here) and stays there on undo.
Action NewTextBlock(Core::Document& document, int page, const Math::Point& point,
                    const Core::FontAttributes& attributes);
// The block with its phrases; null when the page has no such block.
Action DeleteTextBlock(Core::Document& document, int page, const Core::TextBlock* block);
// The blocks the range touches merged into one; a and b end at its first and
// last character.
Action MergeTextBlocks(Core::Document& document, Iterator& a, Iterator& b);
// The page's blocks built again from its content.
Action UpdateTextBlocks(Core::Document& document, int page);

// On a trailing space that is the last character of its block.
bool IsTextBlockEnd(const Iterator& it);
// Different positions, different blocks, one page.
bool IsCanMerge(const Iterator& a, const Iterator& b);

}  // namespace Vantrel
