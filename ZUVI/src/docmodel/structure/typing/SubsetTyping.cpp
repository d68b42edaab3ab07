#include "structure/typing/SubsetTyping.h"

#include "document/Document.h"
#include "fonts/resources/FontResource.h"
#include "fonts/resources/SubsetGrowth.h"
#include "resources/Repository.h"
#include "structure/edits/MultipleAction.h"

namespace Vantrel {

namespace {

// Swaps the font's dictionary and loaded font between the subset as it was
// and the subset grown; the text typed in it is a step of its own.
class SubsetGrowthAction : public Core::RollableAction {
 public:
  explicit SubsetGrowthAction(Core::SubsetGrowth growth)
      : RollableAction(true, Default_Page_No), growth_(std::move(growth)) {}
  void Do(Core::Document* document) override { Put(document, true); }
  void Undo(Core::Document* document) override { Put(document, false); }

 private:
  void Put(Core::Document* document, bool grown) {
    if (document && document->GetRepository()) Core::PutSubsetGrowthSide(*document->GetRepository(), growth_, grown);
  }
  Core::SubsetGrowth growth_;
};

}  // namespace

bool GrowsToShow(Core::Document& document, Core::MultipleAction& into, std::shared_ptr<Core::FontResource>& font,
                 wchar_t character) {
  // Control characters are typed as spaces; their own codes are never given.
  if (!font || !document.GetRepository() || character < L' ') return false;
  Core::SubsetGrowth growth;
  std::shared_ptr<Core::FontResource> grown =
      Core::ExtendSubsetForCharacter(*document.GetRepository(), font, character, growth);
  if (!grown) return false;
  if (growth.grown) into.Add(new SubsetGrowthAction(std::move(growth)));
  font = std::move(grown);
  return true;
}

}  // namespace Vantrel
