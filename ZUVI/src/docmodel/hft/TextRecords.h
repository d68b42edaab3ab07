// The text handles: text states (their own copy of the text parameters),
// text items (a phrase shared with its text object and the page), text
// blocks (shared with the page's list), character iterators (a position and
// a weak link to the document), fonts (a shared font resource) and text
// commands (an edit that can be undone and done again).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "content/Phrase.h"
#include "document/PageContainer.h"
#include "fonts/resources/FontResource.h"
#include "fonts/resources/TextFont.h"
#include "hft/HandleRecord.h"
#include "structure/edits/RollableAction.h"
#include "text/TextBlock.h"

struct _PDETextStateRec : ::DazedIver::HandleRecord {
  _PDETextStateRec() = default;
  explicit _PDETextStateRec(const ::Core::TextParams& p) : params(p) {}

  ::Core::TextParams params;
};

struct _PDETextItemRec : ::DazedIver::HandleRecord {
  explicit _PDETextItemRec(std::shared_ptr<::Core::CPhrase> p) : phrase(std::move(p)) {}
  const void* ModelObject() const override { return phrase ? static_cast<const void*>(phrase.get()) : this; }

  std::shared_ptr<::Core::CPhrase> phrase;
};

namespace Core {
class Page;
class XObjectForm;
}  // namespace Core

struct _PDETextBlockRec : ::DazedIver::HandleRecord {
  // A block of a page's list: the page stays loaded while the handle lives
  // (TextBlocks.cpp), so that the block stays the one the page lists and
  // saves.
  _PDETextBlockRec(std::shared_ptr<::Core::TextBlock> b, const std::shared_ptr<::Core::Page>& p,
                   std::weak_ptr<::DazedIver::DocumentLife> l, std::string read = {});
  _PDETextBlockRec(std::shared_ptr<::Core::TextBlock> b, std::shared_ptr<::Core::XObjectForm> f)
      : block(std::move(b)), form(std::move(f)) {}
  ~_PDETextBlockRec() override;
  _PDETextBlockRec(const _PDETextBlockRec&) = delete;
  _PDETextBlockRec& operator=(const _PDETextBlockRec&) = delete;
  const void* ModelObject() const override { return block ? static_cast<const void*>(block.get()) : this; }

  std::shared_ptr<::Core::TextBlock> block;
  // The list the block was taken from. An edit through the handle marks that
  // page changed, or that form edited, as the model's own text edits do: a
  // save writes only what is so marked. The page is not kept, so that no
  // page outlives its document; the document's life tells an edit whether
  // the page is still one of its pages. The form is held, so that its edited
  // content stays in the document's cache until the save writes it.
  std::weak_ptr<::Core::Page> page;
  std::weak_ptr<::DazedIver::DocumentLife> life;
  std::shared_ptr<::Core::XObjectForm> form;
  // Why the page the block came from is saved as it was read (its edits
  // would be lost); empty when the block can be edited.
  std::string asRead;
};

struct _PDECharIteratorRec : ::DazedIver::HandleRecord {
  _PDECharIteratorRec(std::weak_ptr<::DazedIver::DocumentLife> l, const ::Core::PageContainer::CharIterator& i)
      : life(std::move(l)), it(i) {}

  std::weak_ptr<::DazedIver::DocumentLife> life;
  ::Core::PageContainer::CharIterator it;
};

struct _PDEFontRec : ::DazedIver::HandleRecord {
  explicit _PDEFontRec(std::shared_ptr<::Core::FontResource> f) : font(std::move(f)) {}
  const void* ModelObject() const override { return font ? static_cast<const void*>(font.get()) : this; }

  // The font's one handle for the calling thread's stripe while it lives
  // (Text.cpp): a new one while none lives, or once the font loaded again.
  static _PDEFontRec* Shared(const std::shared_ptr<::Core::FontResource>& font);

  std::shared_ptr<::Core::FontResource> font;

 protected:
  // The font's handle leaves its slot before it goes, under the slot's lock,
  // so that no caller is handed it on its way out.
  void Destroy() override;

 private:
  bool shared_ = false;
  std::size_t stripe_ = 0;  // the slot a shared handle is kept in
};

// Not counted: made by the text-command functions, freed by
// PDETextDestroyCommand. The command keeps a weak link to its document, so
// that a Do or an Undo after the document closed answers instead of
// touching freed pages; done tells which of the two may come next.
struct _PDETextCommandRec {
  std::weak_ptr<::DazedIver::DocumentLife> life;
  std::unique_ptr<::Core::RollableAction> action;
  // The pages the edit changes, each locked while it runs, and the pages
  // that were at those indexes: an undo or a redo runs only while each is
  // still there, since parts of an edit find their page by its index.
  std::vector<int> pages;
  std::vector<std::weak_ptr<::Core::Page>> pagesAtEdit;
  bool done = true;
};
