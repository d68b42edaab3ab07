// The graphics and text state of a default appearance string (DA), read and
// written back: free text and widgets keep their text's look in one.
#pragma once

#include <memory>
#include <string>

#include "content/GraphicsParams.h"
#include "fonts/resources/TextFont.h"

namespace Core {

class PageRepository;
class Repository;

struct DefaultAppearanceState {
  GraphicsParams graphics;
  TextParams text;
};

// The state `da` sets, its names looked up in `resources` (a set of the
// document's own when null). What was read up to an error stands; a font
// size that is no finite number reads as 0, a negative one as its size.
DefaultAppearanceState ParseDefaultAppearance(Repository& document, std::shared_ptr<PageRepository> resources,
                                              const std::string& da);

// The string that sets `state` again, naming its resources in `resources`,
// which it empties first. A font `defaults` does not name yet is entered
// there first, so that the string names it where readers look for it.
std::string WriteDefaultAppearance(Repository& document, DefaultAppearanceState& state,
                                   const std::shared_ptr<PageRepository>& resources,
                                   const std::shared_ptr<PageRepository>& defaults);

// An embedded subset cannot show characters it lacks: the system's font of
// its family and style takes its place, at the same size.
void ReplaceSubsetFont(Repository& document, TextParams& text);

}  // namespace Core
