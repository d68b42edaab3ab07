// Text blocks: the lists of them that pages and form XObjects keep, each
// block's position, size, rotation and mirroring, scaling and layout, its
// first and last character as iterators, and its phrases gathered into a new
// text element.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/TextObject.h"
#include "document/Document.h"
#include "document/Page.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "hft/TextSupport.h"
#include "logger/Logger.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"
#include "support-proxy/conv.h"
#include "text/TextBlock.h"
#include "util/Geometry.h"

using DazedIver::DocHold;
using DazedIver::TextGuarded;
using Iterator = Core::PageContainer::CharIterator;

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr LogSeverity kLogError = 1;

bool HasPage(const _PDPageRec* page) { return page && page->page; }

// A page saved as it was read would drop at its save whatever an edit of its
// text changed: the edit is refused with the page's reason instead.
int32_t RefusedAsRead(const char* what, const std::string& reason) {
  ORLO_LOG(kLogError) << conv::a2w(what) << L": the page is saved as it was read, so its text cannot be edited: "
                      << conv::a2w(reason);
  return PDResultFailed;
}

std::string AsReadReason(const Core::Page& page) {
  return page.IsContentFailed() ? page.GetContentFailure() : std::string();
}

// A form's text reaches the saved file only through its content: a form
// whose content did not load whole is written as it was read, and one whose
// document closed has dropped its content.
int32_t FormEditable(const char* what, const Core::XObjectForm& form) {
  if (!form.GetRepository()) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": the document the form came from is closed";
    return PDResultMissingObject;
  }
  if (!form.GetSequence()) {
    ORLO_LOG(kLogError) << conv::a2w(what)
                        << L": the form is saved as it was read, so its text cannot be edited: its content did not "
                           L"load whole";
    return PDResultFailed;
  }
  return PDResultOK;
}

// The form written at the next save, and kept until then.
void FormEdited(const std::shared_ptr<Core::XObjectForm>& form) {
  form->MarkEdited();
  if (form->GetRepository()) form->GetRepository()->GetDocumentRepository().KeepEdited(form);
}

// Whether an edit through the handle would reach the saved file, refused
// with the reason when not: the page it came from is saved as it was read,
// its document is closed, or the page left the document (an edit there would
// be reported made and then never saved).
int32_t Editable(const char* what, const _PDETextBlockRec& block) {
  if (!block.asRead.empty()) return RefusedAsRead(what, block.asRead);
  if (block.form) return FormEditable(what, *block.form);
  const DocHold doc(block.life);
  if (!doc) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": the document the text block came from is closed";
    return PDResultMissingObject;
  }
  const auto page = block.page.lock();
  if (!page || doc.get()->GetPageIndex(page) < 0) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": the page the text block came from is no longer in the document";
    return PDResultMissingObject;
  }
  return PDResultOK;
}

std::weak_ptr<DazedIver::DocumentLife> LifeOf(const _PDPageRec& page) {
  return page.doc ? std::weak_ptr<DazedIver::DocumentLife>(page.doc->life) : std::weak_ptr<DazedIver::DocumentLife>();
}

// The document repository the block's list belongs to: null when that is
// not known (a form of no document) or the page's document is closed
// (closed set then).
const Core::Repository* RepositoryOf(const _PDETextBlockRec& block, bool& closed) {
  closed = false;
  if (block.form) return block.form->GetRepository() ? &block.form->GetRepository()->GetDocumentRepository() : nullptr;
  const DocHold doc(block.life);
  if (!doc) {
    closed = true;
    return nullptr;
  }
  return doc.get()->GetRepository().get();
}

// A block goes only into a list of its own document: its text is shown in
// fonts and resources of that document, which another one's save cannot
// write and which go when their document closes.
int32_t Insertable(const char* what, const _PDETextBlockRec& block, const Core::Repository* target) {
  bool closed = false;
  const Core::Repository* own = RepositoryOf(block, closed);
  if (closed) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": the document the text block came from is closed";
    return PDResultMissingObject;
  }
  if (own && target && own != target) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": the text block belongs to another document";
    return PDResultInvalidArgument;
  }
  return PDResultOK;
}

// An edit through the handle made: the page (or form) it came from is
// written at the next save.
int32_t Edited(const _PDETextBlockRec& block) {
  if (const auto page = block.page.lock()) page->SetChanged(true);
  if (block.form) FormEdited(block.form);
  return PDResultOK;
}

int IndexOf(const std::vector<std::shared_ptr<Core::TextBlock>>& blocks, const Core::TextBlock* block) {
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].get() == block) return int(i);
  return -1;
}

int IndexOf(const Core::Page& page, const Core::TextBlock* block) { return IndexOf(page.GetTextBlocks(), block); }

// The form behind an XObject handle, held for the length of a call so that a
// handle released by another thread meanwhile cannot take the list with it.
std::shared_ptr<Core::XObjectForm> FormOf(const _PDEXObjectRec* x) {
  if (!x || !x->xobject || x->xobject->GetFamily() != Core::XObject::kForm) return nullptr;
  return std::static_pointer_cast<Core::XObjectForm>(x->xobject);
}

// Both matrices of the phrase scaled by f before what they do already, so
// the origin stays where it is.
void ScalePhrase(Core::CPhrase& phrase, float f) {
  const Math::Matrix scale(f, 0, 0, f, 0, 0);
  phrase.m_TextParams.textMatrix = scale * phrase.m_TextParams.textMatrix;
  phrase.m_Params.ctm = scale * phrase.m_Params.ctm;
}

// The block's first (begin) or last character on the document's page.
int32_t BlockChar(_PDDocRec* doc, int32_t pageIndex, _PDETextBlockRec* block, _PDECharIteratorRec** out, bool begin) {
  if (!doc || !block || !block->block || !out) return PDResultInvalidArgument;
  return TextGuarded(begin ? "PDETextBlockGetCharBegin" : "PDETextBlockGetCharEnd", [&] {
    if (pageIndex < 0 || pageIndex >= doc->GetPageCount()) return int32_t(PDResultIndexOutOfRange);
    const auto page = doc->GetPage_DontLoad(pageIndex);
    if (!page) return int32_t(PDResultIndexOutOfRange);
    page->Load();
    const int index = IndexOf(*page, block->block.get());
    if (index < 0) return int32_t(PDResultNotFound);
    Iterator it = doc->CharsBegin(pageIndex);
    it.SetIndexes(Iterator::SymbolIndex(pageIndex, index, 0, 0, 0, 0));
    *out = new _PDECharIteratorRec(doc->life, begin ? it : it.TextBlockEnd());
    return int32_t(PDResultOK);
  });
}

}  // namespace

_PDETextBlockRec::_PDETextBlockRec(std::shared_ptr<Core::TextBlock> b, const std::shared_ptr<Core::Page>& p,
                                   std::weak_ptr<DazedIver::DocumentLife> l, std::string read)
    : block(std::move(b)), page(p), life(std::move(l)), asRead(std::move(read)) {
  if (p) p->HoldTextBlocks();
}

_PDETextBlockRec::~_PDETextBlockRec() {
  if (const auto p = page.lock()) p->ReleaseTextBlocks();
}

// ------------------------------------------------------------ page's blocks

extern "C" int32_t PDPageGetNumTextBlocks(_PDPageRec* page, int32_t* count) {
  if (!HasPage(page) || !count) return PDResultInvalidArgument;
  return TextGuarded("PDPageGetNumTextBlocks", [&] {
    page->page->Load();
    *count = page->page->GetTextBlocksCount();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDPageGetTextBlock(_PDPageRec* page, int32_t index, _PDETextBlockRec** block) {
  if (!HasPage(page) || !block) return PDResultInvalidArgument;
  return TextGuarded("PDPageGetTextBlock", [&] {
    // Held before the load, so that no unload comes between the load and
    // the handle.
    auto made = std::make_unique<_PDETextBlockRec>(nullptr, page->page, LifeOf(*page));
    page->page->Load();
    if (index < 0 || index >= page->page->GetTextBlocksCount()) return int32_t(PDResultIndexOutOfRange);
    made->block = page->page->GetTextBlock(index);
    if (!made->block) {
      *block = nullptr;
      return int32_t(PDResultOK);
    }
    made->asRead = AsReadReason(*page->page);
    *block = made.release();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDPageGetTextBlockIndex(_PDPageRec* page, _PDETextBlockRec* block, int32_t* index) {
  if (!HasPage(page) || !block || !index) return PDResultInvalidArgument;
  const int found = block->block ? IndexOf(*page->page, block->block.get()) : -1;
  if (found < 0) return PDResultNotFound;
  *index = found;
  return PDResultOK;
}

// The three list edits load the page first: an unloaded page has no list
// yet, its first load would build one without the edit, and only a loaded
// page knows whether it is saved as it was read.
extern "C" int32_t PDPageNewTextBlock(_PDPageRec* page, int32_t index, _PDETextBlockRec** block) {
  if (!HasPage(page)) return PDResultInvalidArgument;
  return TextGuarded("PDPageNewTextBlock", [&] {
    page->page->Load();
    if (page->page->IsContentFailed()) return RefusedAsRead("PDPageNewTextBlock", page->page->GetContentFailure());
    if (index < 0 || index > page->page->GetTextBlocksCount()) return int32_t(PDResultIndexOutOfRange);
    auto made = std::make_shared<Core::TextBlock>(Math::Point(0, 0), 0.0f, 0.0f, false);
    page->page->InsertTextBlock(index, made);
    page->page->SetChanged(true);
    if (block) *block = new _PDETextBlockRec(std::move(made), page->page, LifeOf(*page));
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDPageInsertTextBlock(_PDPageRec* page, int32_t index, _PDETextBlockRec* block) {
  if (!HasPage(page) || !block || !block->block) return PDResultInvalidArgument;
  return TextGuarded("PDPageInsertTextBlock", [&] {
    page->page->Load();
    if (page->page->IsContentFailed())
      return RefusedAsRead("PDPageInsertTextBlock", page->page->GetContentFailure());
    if (const int32_t refused =
            Insertable("PDPageInsertTextBlock", *block, page->page->GetDocument().GetRepository().get());
        refused != PDResultOK)
      return refused;
    if (index < 0 || index > page->page->GetTextBlocksCount()) return int32_t(PDResultIndexOutOfRange);
    page->page->InsertTextBlock(index, block->block);
    page->page->SetChanged(true);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDPageRemoveTextBlock(_PDPageRec* page, int32_t index) {
  if (!HasPage(page)) return PDResultInvalidArgument;
  return TextGuarded("PDPageRemoveTextBlock", [&] {
    page->page->Load();
    if (page->page->IsContentFailed())
      return RefusedAsRead("PDPageRemoveTextBlock", page->page->GetContentFailure());
    if (index < 0 || index >= page->page->GetTextBlocksCount()) return int32_t(PDResultIndexOutOfRange);
    page->page->RemoveTextBlock(index);
    page->page->SetChanged(true);
    return int32_t(PDResultOK);
  });
}

// ------------------------------------------------------------ form's blocks

extern "C" int32_t PDEFormXObjectGetNumTextBlocks(_PDEXObjectRec* x, int32_t* count) {
  if (!x || !count) return PDResultInvalidArgument;
  const auto form = FormOf(x);
  if (!form) return PDResultWrongKind;
  *count = form->GetTextBlocksCount();
  return PDResultOK;
}

extern "C" int32_t PDEFormXObjectGetTextBlock(_PDEXObjectRec* x, int32_t index, _PDETextBlockRec** block) {
  if (!x || !block) return PDResultInvalidArgument;
  const auto form = FormOf(x);
  if (!form) return PDResultWrongKind;
  if (index < 0 || index >= form->GetTextBlocksCount()) return PDResultIndexOutOfRange;
  return TextGuarded("PDEFormXObjectGetTextBlock", [&] {
    auto found = form->GetTextBlock(index);
    *block = found ? new _PDETextBlockRec(std::move(found), form) : nullptr;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEFormXObjectGetTextBlockIndex(_PDEXObjectRec* x, _PDETextBlockRec* block, int32_t* index) {
  if (!x || !block || !index) return PDResultInvalidArgument;
  const auto form = FormOf(x);
  if (!form) return PDResultWrongKind;
  const int found = block->block ? IndexOf(form->GetTextBlocks(), block->block.get()) : -1;
  if (found < 0) return PDResultNotFound;
  *index = found;
  return PDResultOK;
}

extern "C" int32_t PDEFormXObjectNewTextBlock(_PDEXObjectRec* x, int32_t index, _PDETextBlockRec** block) {
  if (!x) return PDResultInvalidArgument;
  const auto form = FormOf(x);
  if (!form) return PDResultWrongKind;
  if (const int32_t refused = FormEditable("PDEFormXObjectNewTextBlock", *form); refused != PDResultOK)
    return refused;
  if (index < 0 || index > form->GetTextBlocksCount()) return PDResultIndexOutOfRange;
  return TextGuarded("PDEFormXObjectNewTextBlock", [&] {
    auto made = std::make_shared<Core::TextBlock>(Math::Point(0, 0), 0.0f, 0.0f, false);
    form->InsertTextBlock(index, made);
    FormEdited(form);
    if (block) *block = new _PDETextBlockRec(std::move(made), form);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEFormXObjectInsertTextBlock(_PDEXObjectRec* x, int32_t index, _PDETextBlockRec* block) {
  if (!x || !block || !block->block) return PDResultInvalidArgument;
  const auto form = FormOf(x);
  if (!form) return PDResultWrongKind;
  if (const int32_t refused = FormEditable("PDEFormXObjectInsertTextBlock", *form); refused != PDResultOK)
    return refused;
  if (index < 0 || index > form->GetTextBlocksCount()) return PDResultIndexOutOfRange;
  if (const int32_t refused = Insertable("PDEFormXObjectInsertTextBlock", *block,
                                         form->GetRepository() ? &form->GetRepository()->GetDocumentRepository()
                                                               : nullptr);
      refused != PDResultOK)
    return refused;
  return TextGuarded("PDEFormXObjectInsertTextBlock", [&] {
    form->InsertTextBlock(index, block->block);
    FormEdited(form);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEFormXObjectRemoveTextBlock(_PDEXObjectRec* x, int32_t index) {
  if (!x) return PDResultInvalidArgument;
  const auto form = FormOf(x);
  if (!form) return PDResultWrongKind;
  if (const int32_t refused = FormEditable("PDEFormXObjectRemoveTextBlock", *form); refused != PDResultOK)
    return refused;
  if (index < 0 || index >= form->GetTextBlocksCount()) return PDResultIndexOutOfRange;
  form->RemoveTextBlock(index);
  FormEdited(form);
  return PDResultOK;
}

// ---------------------------------------------------------------- a block

extern "C" int32_t PDETextBlockGetPosition(_PDETextBlockRec* block, SLPointF* point) {
  if (!block || !block->block || !point) return PDResultInvalidArgument;
  *point = Math::ToSL(block->block->TextToPage(block->block->GetTopLeft()));
  return PDResultOK;
}

extern "C" int32_t PDETextBlockSetPosition(_PDETextBlockRec* block, const SLPointF* point) {
  if (!block || !block->block || !point) return PDResultInvalidArgument;
  if (const int32_t refused = Editable("PDETextBlockSetPosition", *block); refused != PDResultOK) return refused;
  block->block->Move(block->block->PageToText(Math::FromSL(*point)));
  return Edited(*block);
}

extern "C" int32_t PDETextBlockGetSize(_PDETextBlockRec* block, float* width, float* height) {
  if (!block || !block->block || !width || !height) return PDResultInvalidArgument;
  const Math::Size s = block->block->GetSize();
  *width = s.width;
  *height = s.height;
  return PDResultOK;
}

extern "C" int32_t PDETextBlockSetSize(_PDETextBlockRec* block, float width, float height) {
  if (!block || !block->block) return PDResultInvalidArgument;
  if (const int32_t refused = Editable("PDETextBlockSetSize", *block); refused != PDResultOK) return refused;
  block->block->SetWidth(width);
  block->block->SetHeight(height);
  return Edited(*block);
}

extern "C" int32_t PDETextBlockScaleToSize(_PDETextBlockRec* block, float width, float height) {
  if (!block || !block->block) return PDResultInvalidArgument;
  if (const int32_t refused = Editable("PDETextBlockScaleToSize", *block); refused != PDResultOK) return refused;
  // A target of 0 or less or NaN, and a zero-sized block, give no factor that
  // keeps every phrase's matrix finite and invertible.
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
    return PDResultInvalidArgument;
  Core::TextBlock& b = *block->block;
  const Math::Size size = b.GetSize();
  const double f = std::min(double(height) / double(size.height), double(width) / double(size.width));
  if (!std::isfinite(f) || !(f > 0) || float(f) <= 0 || !std::isfinite(float(f))) return PDResultInvalidArgument;
  const float k = float(f);
  return TextGuarded("PDETextBlockScaleToSize", [&] {
    b.SetWidth(size.width * k);
    b.SetHeight(size.height * k);
    for (auto p = b.ParagraphsBegin(); p != b.ParagraphsEnd(); ++p) {
      Core::TextParagraph::Indents indents = p->GetIndents();
      indents.top *= k;
      indents.left *= k;
      indents.right *= k;
      indents.firstLine *= k;
      p->SetIndents(indents);
      Core::TextParagraph::LineSpacing spacing = p->GetInfo().spacing;
      if (spacing.type == Core::TextParagraph::LineSpacing::Fixed) {
        spacing.value *= k;
        p->SetSpacing(spacing);
      }
      for (int w = 0; w < p->GetWordsCount(); ++w) {
        Core::TextWord& word = p->GetWord(w);
        for (int i = 0; i < word.GetWordPartsCount(); ++i) {
          Core::TextWordPart& part = word.GetWordPart(i);
          if (part.GetPhrase()) ScalePhrase(*part.GetPhrase(), k);
          part.SetRise(part.GetRise() * k);
          part.SetSpacing(part.GetSpacing() * k);
        }
        Core::TextSpace& space = word.GetSpace();
        if (space.GetPhrase()) ScalePhrase(*space.GetPhrase(), k);
        space.SetRise(space.GetRise() * k);
        space.SetSpacing(space.GetSpacing() * k);
      }
    }
    return Edited(*block);
  });
}

extern "C" int32_t PDETextBlockGetRotate(_PDETextBlockRec* block, float* radians) {
  if (!block || !block->block || !radians) return PDResultInvalidArgument;
  *radians = float(double(block->block->GetRotateAngle()) * kRadiansPerDegree);
  return PDResultOK;
}

extern "C" int32_t PDETextBlockSetRotate(_PDETextBlockRec* block, float radians) {
  if (!block || !block->block) return PDResultInvalidArgument;
  if (const int32_t refused = Editable("PDETextBlockSetRotate", *block); refused != PDResultOK) return refused;
  const float degrees = float(double(radians) * kDegreesPerRadian);
  // A non-finite angle would leave every phrase of the block without a
  // usable matrix.
  if (!std::isfinite(degrees)) return PDResultInvalidArgument;
  return TextGuarded("PDETextBlockSetRotate", [&] {
    block->block->SetRotateAngle(degrees);
    return Edited(*block);
  });
}

extern "C" int32_t PDETextBlockIsReflected(_PDETextBlockRec* block, uint8_t* reflected) {
  if (!block || !block->block || !reflected) return PDResultInvalidArgument;
  *reflected = block->block->IsReflected() ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDETextBlockSetReflected(_PDETextBlockRec* block, int32_t reflected) {
  if (!block || !block->block) return PDResultInvalidArgument;
  if (const int32_t refused = Editable("PDETextBlockSetReflected", *block); refused != PDResultOK) return refused;
  block->block->SetReflected(reflected != 0);
  return Edited(*block);
}

extern "C" int32_t PDETextBlockGetBBox(_PDETextBlockRec* block, SLRectF* box) {
  if (!block || !block->block || !box) return PDResultInvalidArgument;
  *box = Math::ToSL(block->block->TextToPage(block->block->GetRect()).Bound());
  return PDResultOK;
}

extern "C" int32_t PDETextBlockUpdateLayout(_PDETextBlockRec* block) {
  if (!block || !block->block) return PDResultInvalidArgument;
  if (const int32_t refused = Editable("PDETextBlockUpdateLayout", *block); refused != PDResultOK) return refused;
  return TextGuarded("PDETextBlockUpdateLayout", [&] {
    block->block->Update(true);
    return Edited(*block);
  });
}

extern "C" int32_t PDETextBlockGetCharBegin(_PDDocRec* doc, int32_t page, _PDETextBlockRec* block,
                                            _PDECharIteratorRec** out) {
  return BlockChar(doc, page, block, out, true);
}

extern "C" int32_t PDETextBlockGetCharEnd(_PDDocRec* doc, int32_t page, _PDETextBlockRec* block,
                                          _PDECharIteratorRec** out) {
  return BlockChar(doc, page, block, out, false);
}

extern "C" int32_t PDETextBlockCreateTextElement(_PDETextBlockRec* block, _PDEElementRec** element) {
  if (!block || !block->block || !element) return PDResultInvalidArgument;
  return TextGuarded("PDETextBlockCreateTextElement", [&] {
    *element = nullptr;
    const auto phrases = block->block->GetPhrases(false);
    if (phrases.empty()) return int32_t(PDResultOK);
    auto text = std::make_shared<Core::TextObject>();
    for (const auto& phrase : phrases) text->AppendPhrase(phrase);
    *element = new _PDEElementRec(std::move(text));
    return int32_t(PDResultOK);
  });
}
