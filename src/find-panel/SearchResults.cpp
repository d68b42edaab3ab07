#include "SearchResults.h"

#include <pthread.h>

#include <algorithm>
#include <thread>

#include "ZUVI/Page.h"
#include "bl/BLService.h"
#include "pk/Event.h"
#include "pk/Graphics.h"
#include "pk/Text.h"
#include "service-common/ServiceProviderClient.h"
#include "ui/LocalizedControls.h"
#include "ui/PageRenderWindow.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

constexpr const char* kSourceFile = __FILE__;
constexpr int32_t kNotInitialized = 2;
constexpr int32_t kBadParam = 3;
constexpr const char* kPageCaptionKey = "CommentsPageCaption";
constexpr double kRowLevelOffset = 2;
constexpr uint32_t kCaseBit = 0x20;

[[noreturn]] void Fail(int32_t code, const wchar_t* message, const char* function, int line) {
  throw ServiceObjectException(code, message, function, kSourceFile, line);
}

// Only the space and character 0 end a word: tabs and line ends do not.
bool IsSeparator(uint32_t c) { return (c & ~kCaseBit) == 0; }

}  // namespace

namespace Search {

Match::Match(BLSearchMatch* match) : match_(match) {
  if (!match_) Fail(kNotInitialized, L"Not initialized", "Match::Match", __LINE__);
}

ZUVI::CharIterator Match::Begin() const {
  _PDECharIteratorRec* handle = nullptr;
  if (match_) match_->GetBegin(&handle);
  if (!handle) Fail(kNotInitialized, L"Not initialized", "Match::Begin", __LINE__);
  return ZUVI::CharIterator(handle, true);
}

ZUVI::CharIterator Match::End() const {
  _PDECharIteratorRec* handle = nullptr;
  if (match_) match_->GetEnd(&handle);
  if (!handle) Fail(kNotInitialized, L"Not initialized", "Match::End", __LINE__);
  return ZUVI::CharIterator(handle, true);
}

uint32_t Match::GetOwnerPageNumber() const {
  unsigned page = kNoPage;
  if (match_) match_->GetOwnerPageNumber(&page);
  if (page == kNoPage) Fail(kNotInitialized, L"Not initialized", "Match::GetOwnerPageNumber", __LINE__);
  return page;
}

bool Match::IsEmpty() const {
  bool empty = true;
  if (match_) match_->IsEmpty(&empty);
  return empty;
}

Snippet MakeSnippet(const ZUVI::CharIterator& pageBegin, const ZUVI::CharIterator& pageEnd, const Match& match) {
  const ZUVI::CharIterator matchBegin = match.Begin();
  const ZUVI::CharIterator matchEnd = match.End();
  ZUVI::CharIterator b(matchBegin);
  ZUVI::CharIterator e(matchEnd);
  bool seen = false;
  while (b != pageBegin) {
    if (!IsSeparator(*b)) {
      --b;
    } else if (!seen) {
      --b;
      seen = true;
    } else {
      ++b;
      break;
    }
  }
  seen = false;
  while (e != pageEnd) {
    if (!IsSeparator(*e)) {
      ++e;
    } else if (!seen) {
      ++e;
      seen = true;
    } else {
      break;
    }
  }
  Snippet snippet;
  std::wstring text;
  uint32_t location = 0, length = 0;
  enum class Part { Before, Inside, After } part = Part::Before;
  for (ZUVI::CharIterator at(b); at != e; ++at) {
    if (part == Part::Before && at == matchBegin) part = Part::Inside;
    if (part == Part::Inside && at == matchEnd) part = Part::After;
    if (part == Part::Before)
      ++location;
    else if (part == Part::Inside)
      ++length;
    text += static_cast<wchar_t>(*at);
  }
  snippet.title = WindowKitUtf16FromWide(text);
  snippet.range = {location, length};
  return snippet;
}

}  // namespace Search

std::u16string PageNodeTitle(uint32_t page) {
  return LocalizedText(kPageCaptionKey) + u" " + WindowKitUtf16(std::to_string(uint64_t(page) + 1));
}

// ---- SearchResultNode ----

ui::Ref<SearchResultNode> SearchResultNode::initWithMatch(Search::MatchPtr match, const std::u16string& title,
                                                          Search::Range range) {
  if (!match || match->IsEmpty() || title.empty() || range.location == Search::kNotFound || range.length == 0 ||
      range.length == Search::kNotFound)
    return {};
  auto node = ui::Ref<SearchResultNode>::Adopt(new SearchResultNode());
  node->setTitle(title);
  node->setCurrentPage(match->GetOwnerPageNumber());
  node->range_ = range;
  std::atomic_store(&node->match_, std::move(match));
  return node;
}

ui::Ref<BasePageNode> BuildPageNode(uint32_t page, const Search::MatchQueue& matches, BLDocument* document,
                                    const std::function<bool()>& stop) {
  if (stop && stop()) return {};
  if (page == Search::kNoPage || matches.empty()) Fail(kBadParam, L"Bad param", "BuildPageNode", __LINE__);
  ui::Ref<BasePageNode> node = BasePageNode::initWithTitle(PageNodeTitle(page), nullptr, page);
  if (!node) Fail(kNotInitialized, L"Not initialized", "BuildPageNode", __LINE__);
  if (stop && stop()) return {};
  _PDDocRec* pdDoc = nullptr;
  if (document) document->GetPDDoc(&pdDoc);
  if (!pdDoc) Fail(kNotInitialized, L"Not initialized", "BuildPageNode", __LINE__);
  ZUVI::Page pdPage = ZUVI::CharIteratorSupport::GetPageByIndex(pdDoc, page);
  if (!pdPage.get()) Fail(kNotInitialized, L"Not initialized", "BuildPageNode", __LINE__);
  const ZUVI::CharIterator begin = ZUVI::CharIteratorFactory::CreateBeginPage(pdPage.get());
  const ZUVI::CharIterator end = ZUVI::CharIteratorFactory::CreateEndPage(pdPage.get());
  if (!begin || !end) Fail(kNotInitialized, L"Not initialized", "BuildPageNode", __LINE__);
  for (const Search::MatchPtr& match : matches) {
    if (stop && stop()) break;
    if (!match) continue;
    Search::Snippet snippet = Search::MakeSnippet(begin, end, *match);
    ui::Ref<SearchResultNode> row = SearchResultNode::initWithMatch(match, snippet.title, snippet.range);
    if (row && !(stop && stop())) node->addChild(row.get());
  }
  return node;
}

// ---- SearchDataSource ----

SearchDataSource::SearchDataSource() : root_(BasePageNode::initWithTitle(u"", nullptr, 0)) {}

ui::Ref<BasePageNode> SearchDataSource::rootNode() const {
  std::lock_guard lock(mutex_);
  return root_;
}

namespace {
BaseNode* NodeOr(ui::Object* item, const ui::Ref<BasePageNode>& root) {
  if (!item) return root.get();
  return dynamic_cast<BaseNode*>(item);
}
}  // namespace

long SearchDataSource::NumberOfChildrenOfItem(pk::OutlineView*, ui::Object* item) {
  BaseNode* node = NodeOr(item, rootNode());
  return node ? long(node->childrenCount()) : 0;
}

ui::Object* SearchDataSource::ChildOfItem(pk::OutlineView*, long index, ui::Object* item) {
  BaseNode* node = NodeOr(item, rootNode());
  return node && index >= 0 ? node->childAtIndex(size_t(index)) : nullptr;
}

bool SearchDataSource::IsItemExpandable(pk::OutlineView*, ui::Object* item) {
  BaseNode* node = NodeOr(item, rootNode());
  return node && !node->isLeaf();
}

std::u16string SearchDataSource::ObjectValueForTableColumnByItem(pk::OutlineView*, pk::TableColumn*,
                                                                 ui::Object* item) {
  auto* node = dynamic_cast<BaseNode*>(item);
  return node ? node->title() : std::u16string();
}

void SearchDataSource::insertPageNode(BasePageNode* node) {
  ui::Ref<BasePageNode> root = rootNode();
  if (!root || !node) return;
  root->insertChild(node);
}

void SearchDataSource::removePageNodeAt(uint32_t page) {
  if (ui::Ref<BasePageNode> root = rootNode()) root->removePageNodeAt(page);
}

void SearchDataSource::reInitRoot() {
  ui::Ref<BasePageNode> fresh = BasePageNode::initWithTitle(u"", nullptr, 0);
  std::lock_guard lock(mutex_);
  root_ = fresh;
}

namespace {
void Retitle(BaseNode* node) {
  for (const ui::Ref<BaseNode>& child : node->children()) {
    if (dynamic_cast<SearchResultNode*>(child.get())) continue;
    if (auto* page = dynamic_cast<BasePageNode*>(child.get())) page->setTitle(PageNodeTitle(page->currentPage()));
    Retitle(child.get());
  }
}
}  // namespace

void SearchDataSource::localizePageNodeTitles() {
  if (ui::Ref<BasePageNode> root = rootNode()) Retitle(root.get());
}

// ---- SearchResultsOutlineView ----

namespace {
constexpr const char* kItemAction = "_itemAction:";
}

ui::Ref<SearchResultsOutlineView> SearchResultsOutlineView::Create(pk::Rect frame) {
  auto view = ui::Ref<SearchResultsOutlineView>::Adopt(new SearchResultsOutlineView(frame));
  auto column = ui::Ref<pk::TableColumn>::Adopt(new pk::TableColumn("results"));
  column->SetWidth(frame.size.width);
  view->AddTableColumn(column.get());
  view->SetOutlineTableColumn(column.get());
  view->SetHeaderView(nullptr);
  view->initialize();
  view->initializeResults();
  return view;
}

SearchResultsOutlineView::SearchResultsOutlineView(pk::Rect frame) : LeftSideBarOutlineView(frame) {}

SearchResultsOutlineView::~SearchResultsOutlineView() { deinitializeResults(); }

void SearchResultsOutlineView::initializeResults() {
  source_ = std::make_shared<SearchDataSource>();
  setDataSource(source_);
  SetTarget(this);
  SetAction(ui::Selector(kItemAction));
  SetIdentifier("searchResults");
}

void SearchResultsOutlineView::deinitializeResults() {
  std::lock_guard lock(access_);
  searchText_.clear();
}

std::u16string SearchResultsOutlineView::searchText() const {
  std::lock_guard lock(access_);
  return searchText_;
}

void SearchResultsOutlineView::setSearchText(const std::u16string& text) {
  std::lock_guard lock(access_);
  searchText_ = text;
}

void SearchResultsOutlineView::clearSearchResults() {
  std::lock_guard lock(access_);
  if (!source_) return;
  ui::Ref<BasePageNode> old = source_->rootNode();
  source_->reInitRoot();
  resetTableColumnWidth();
  pk::OutlineView::ReloadData();
  SetNeedsDisplay(true);
  // A large tree is freed off the main thread once nothing shows it.
  if (old) std::thread([old]() mutable {
      pthread_setname_np(pthread_self(), "search-results");
      old->removeAllChildren();
      old = {};
    }).detach();
}

void SearchResultsOutlineView::reloadData() {
  std::lock_guard lock(access_);
  pk::OutlineView::ReloadData();
}

pk::Cell* SearchResultsOutlineView::PreparedCellAtColumnRow(int column, int row) {
  pk::Cell* cell = LeftSideBarOutlineView::PreparedCellAtColumnRow(column, row);
  auto* node = dynamic_cast<SearchResultNode*>(ItemAtRow(row));
  if (!cell || !node) return cell;
  if (!rowCell_) rowCell_ = SearchRowCell::Create();
  rowCell_->SetTitle(cell->Title());
  rowCell_->SetFont(cell->GetFont());
  rowCell_->SetTextColor(cell->TextColor());
  rowCell_->SetWraps(false);
  rowCell_->setMatchRange(node->range());
  const pk::Size size = rowCell_->CellSize();
  tableColumnSetMinWidth(row, size.width, kRowLevelOffset);
  return rowCell_.get();
}

void SearchRowCell::DrawWithFrame(pk::Rect frame, pk::View* view) {
  const std::u16string& title = Title();
  const size_t at = std::min<size_t>(range_.location, title.size());
  const size_t length = std::min<size_t>(range_.length, title.size() - at);
  pk::GraphicsContext* g = pk::GraphicsContext::Current();
  if (!g || length == 0 || !(frame.size.width > 0)) {
    ImageAndTextCell::DrawWithFrame(frame, view);
    return;
  }
  const std::u16string before = title.substr(0, at), match = title.substr(at, length), after = title.substr(at + length);
  pk::TextAttributes plain;
  plain.font = GetFont();
  plain.color = TextColor();
  plain.wrap = false;
  ui::Ref<pk::Font> bold = pk::Font::BoldSystemFont(pk::kSmallSystemFontSize);
  pk::TextAttributes strong = plain;
  strong.font = bold.get();
  pk::Rect text = TextFrame(frame);
  g->SaveGraphicsState();
  g->ClipToRect(frame);
  const double w1 = pk::MeasureText(before, plain).width, w2 = pk::MeasureText(match, strong).width;
  pk::DrawText(before, plain, text);
  g->SetFillColor(SearchResultsOutlineView::kMatchBackground);
  g->FillRect({{text.origin.x + w1, frame.origin.y}, {w2, frame.size.height}});
  pk::DrawText(match, strong, {{text.origin.x + w1, text.origin.y}, {text.size.width - w1, text.size.height}});
  pk::DrawText(after, plain, {{text.origin.x + w1 + w2, text.origin.y}, {text.size.width - w1 - w2, text.size.height}});
  g->RestoreGraphicsState();
}

void SearchResultsOutlineView::KeyDown(const pk::Event& e) {
  if (e.modifierFlags & pk::kNumericPadKeyMask) {
    LeftSideBarOutlineView::KeyDown(e);
    _itemAction();
    return;
  }
  LeftSideBarOutlineView::KeyDown(e);
}

void SearchResultsOutlineView::CollapseItem(ui::Object* item, bool collapseChildren) {
  // Left to the outline, the selection would pass to the page's own row,
  // which names no hit, while the document still shows the chosen one.
  if (auto* node = dynamic_cast<BaseNode*>(item)) {
    ui::Object* selected = SelectedItem();
    for (ui::Object* parent = selected ? ParentForItem(selected) : nullptr; parent; parent = ParentForItem(parent)) {
      if (parent == item) {
        DeselectAll();
        break;
      }
    }
    BaseNode::toUnselectChilds(node);
  }
  LeftSideBarOutlineView::CollapseItem(item, collapseChildren);
}

void SearchResultsOutlineView::_collapseAllItems() {
  // From the bottom, so that each collapse leaves the rows above in place.
  for (int row = NumberOfRows() - 1; row >= 0; --row) {
    ui::Object* item = ItemAtRow(row);
    if (item && IsItemExpanded(item)) CollapseItem(item);
  }
}

bool SearchResultsOutlineView::RespondsToAction(const ui::Selector& action) const {
  return action.Name() == kItemAction || LeftSideBarOutlineView::RespondsToAction(action);
}

bool SearchResultsOutlineView::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.Name() == kItemAction) {
    _itemAction();
    return true;
  }
  return LeftSideBarOutlineView::TryToPerform(action, sender);
}

void SearchResultsOutlineView::_itemAction() {
  std::lock_guard lock(access_);
  auto* node = dynamic_cast<SearchResultNode*>(ItemAtRow(SelectedRow()));
  if (!node) return;
  PageRenderWindow* host = host_ ? host_() : nullptr;
  if (!host) return;
  try {
    if (!textSelectionService_) {
      auto hub = SP::GetServiceAs<BLService>("BLService");
      if (!hub) return;
      BLTextSelectionService* raw = nullptr;
      hub->GetTextSelectionService(&raw);
      textSelectionService_ = SODetails::BasicServiceObjectPtr<BLTextSelectionService>::Attach(raw);
    }
    if (!textSelectionService_) return;
    Search::MatchPtr match = node->match();
    if (!match || match->IsEmpty()) return;
    SODetails::BasicServiceObjectPtr<BLDocument> document = host->GetDocumentWeak();
    if (!document) return;
    ZUVI::CharIterator begin = match->Begin();
    ZUVI::CharIterator end = match->End();
    BLSelection* raw = nullptr;
    textSelectionService_->CreateTextSelection(document.get(), begin.getHandle(), end.getHandle(), &raw);
    auto selection = SODetails::BasicServiceObjectPtr<BLSelection>::Attach(raw);
    if (!selection) return;
    host->SetSelection(selection.get());
    host->GoToSelection();
  } catch (const ServiceObjectException&) {
    // A document that went, or a match that no longer reads, selects nothing.
  }
}

}  // namespace UI
