// The search panel's results: the shared wrapper of one match, the page
// node built from one page's matches (a title per match cut from the page
// text around it), the row node, the outline's data source and the outline
// view that selects a chosen match in the document.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ZUVI/CharIterator.h"
#include "bl/BLDocument.h"
#include "bl/BLTextSelection.h"
#include "ui/SideBarNodes.h"

namespace UI {

class PageRenderWindow;

namespace Search {

// One match of the document view's search, shared by the main thread, the
// page builder and the row that shows it.
class Match {
 public:
  // ServiceObjectException 2 "Not initialized" for null.
  explicit Match(BLSearchMatch* match);
  ZUVI::CharIterator Begin() const;
  ZUVI::CharIterator End() const;
  uint32_t GetOwnerPageNumber() const;
  bool IsEmpty() const;

 private:
  SODetails::BasicServiceObjectPtr<BLSearchMatch> match_;
};

using MatchPtr = std::shared_ptr<Match>;
using MatchQueue = std::deque<MatchPtr>;

inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;
inline constexpr uint32_t kNotFound = 0xFFFFFFFFu;

// Where the matched characters lie in a row title.
struct Range {
  uint32_t location = kNotFound;
  uint32_t length = 0;
};

// The title of one match and where the match lies in it: from the start of
// the word before the match's word to the end of the word after it (only
// the space and character 0 end a word), bounded by the page.
struct Snippet {
  std::u16string title;
  Range range;
};
Snippet MakeSnippet(const ZUVI::CharIterator& pageBegin, const ZUVI::CharIterator& pageEnd, const Match& match);

}  // namespace Search

// The localised page caption and number of a page node.
std::u16string PageNodeTitle(uint32_t page);

class SearchResultNode : public BasePageNode {
 public:
  // Null for a missing or empty match, an empty title, or a range not found
  // or empty.
  static ui::Ref<SearchResultNode> initWithMatch(Search::MatchPtr match, const std::u16string& title,
                                                 Search::Range range);
  Search::MatchPtr match() const { return std::atomic_load(&match_); }
  Search::Range range() const { return range_; }

 protected:
  SearchResultNode() = default;

 private:
  Search::MatchPtr match_;
  Search::Range range_;
};

// The page node of one page's matches, or null when clearing began
// (`stop` answers true). Errors are ServiceObjectException (3 for a bad
// page or no matches, 2 when the document or page cannot be had).
ui::Ref<BasePageNode> BuildPageNode(uint32_t page, const Search::MatchQueue& matches, BLDocument* document,
                                    const std::function<bool()>& stop);

class SearchDataSource : public pk::OutlineViewDataSource {
 public:
  SearchDataSource();
  long NumberOfChildrenOfItem(pk::OutlineView*, ui::Object* item) override;
  ui::Object* ChildOfItem(pk::OutlineView*, long index, ui::Object* item) override;
  bool IsItemExpandable(pk::OutlineView*, ui::Object* item) override;
  std::u16string ObjectValueForTableColumnByItem(pk::OutlineView*, pk::TableColumn*, ui::Object* item) override;

  ui::Ref<BasePageNode> rootNode() const;
  void insertPageNode(BasePageNode* node);
  void removePageNodeAt(uint32_t page);
  // A new empty root; the old one stays with whoever took it.
  void reInitRoot();
  void localizePageNodeTitles();

 private:
  mutable std::mutex mutex_;
  ui::Ref<BasePageNode> root_;
};

// The cell of a row: the snippet with the matched characters in bold on
// the match colour.
class SearchRowCell : public ImageAndTextCell {
 public:
  static ui::Ref<SearchRowCell> Create() { return ui::Ref<SearchRowCell>::Adopt(new SearchRowCell()); }
  void setMatchRange(Search::Range range) { range_ = range; }
  Search::Range matchRange() const { return range_; }
  void DrawWithFrame(pk::Rect frame, pk::View* view) override;

 protected:
  SearchRowCell() = default;

 private:
  Search::Range range_;
};

class SearchResultsOutlineView : public LeftSideBarOutlineView {
 public:
  static ui::Ref<SearchResultsOutlineView> Create(pk::Rect frame);
  void initializeResults();
  void deinitializeResults();

  std::u16string searchText() const;
  void setSearchText(const std::u16string& text);
  SearchDataSource* searchDataSource() const { return source_.get(); }
  // Where a chosen match is selected; not held.
  void setSelectionHost(std::function<PageRenderWindow*()> host) { host_ = std::move(host); }

  void clearSearchResults();
  void reloadData();
  pk::Cell* PreparedCellAtColumnRow(int column, int row) override;
  void KeyDown(const pk::Event& e) override;
  // A page closing over its chosen hit leaves nothing selected.
  void CollapseItem(ui::Object* item, bool collapseChildren = false) override;
  void _collapseAllItems();
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool RespondsToAction(const ui::Selector& action) const override;
  void _itemAction();

  static constexpr pk::Color kMatchBackground{0.498, 0.78, 1.0, 1.0};

 protected:
  explicit SearchResultsOutlineView(pk::Rect frame);
  ~SearchResultsOutlineView() override;

 private:
  mutable std::recursive_mutex access_;
  std::u16string searchText_;
  std::shared_ptr<SearchDataSource> source_;
  SODetails::BasicServiceObjectPtr<BLTextSelectionService> textSelectionService_;
  std::function<PageRenderWindow*()> host_;
  ui::Ref<SearchRowCell> rowCell_;
};

}  // namespace UI
