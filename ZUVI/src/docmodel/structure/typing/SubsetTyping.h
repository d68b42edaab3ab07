// Typing into a document's own subset font: the glyph of a character the
// subset lacks is added to it from the installed face it was cut from, as
// a step of the edit, so that undo gives the old program back.
#pragma once

#include <memory>

namespace Core {
class Document;
class FontResource;
class MultipleAction;
}  // namespace Core

namespace Vantrel {

// True, with font the grown subset (or the subset itself when it holds the
// character already), when the font is a subset the installed face can
// extend; the growth is added to into, done. False, with font and into as
// they were, otherwise.
bool GrowsToShow(Core::Document& document, Core::MultipleAction& into, std::shared_ptr<Core::FontResource>& font,
                 wchar_t character);

}  // namespace Vantrel
