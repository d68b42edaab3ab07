// pk-demo outline: a three-level tree of 1,000 nodes with wrapped notes of
// several lines, a selection of the view's own colour, and a five-column
// table with its header; selection and expansion are printed. --snapshot
// FILE.png opens a branch and selects rows without a desktop, then writes
// the window's pixels.
#include <cstdio>
#include <limits>
#include <string>

#include "pk/Accessible.h"
#include "pk/OutlineView.h"
#include "pk/RunLoop.h"
#include "pk/ScrollViews.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

namespace {

constexpr int kFailed = 1;
constexpr pk::Rect kWindowRect{{120, 120}, {760, 520}};
// 10 pages, 10 x 9 = 90 notes and 90 x 10 = 900 replies make the 1,000 nodes; the root is not
// counted.
constexpr int kPages = 10, kNotesPerPage = 9, kRepliesPerNote = 10;
constexpr double kHeaderHeight = pk::TableHeaderView::kHeight;

template <class T, class... A>
ui::Ref<T> Make(A&&... a) {
  return ui::Ref<T>::Adopt(new T(std::forward<A>(a)...));
}

// Widens byte by byte, which is right for ASCII only. Its callers here pass nothing else.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void Say(const std::string& what) {
  std::printf("%s\n", what.c_str());
  std::fflush(stdout);
}

// Levels are -1 for the root, 0 for a page, 1 for a note and 2 for a reply. A node owns its
// children and has no link back to its parent, so no reference cycle arises.
struct Node : ui::Object {
  Node(std::u16string t, int l) : title(std::move(t)), level(l) {}
  std::u16string title;
  int level;
  std::vector<ui::Ref<Node>> kids;
};

ui::Ref<Node> BuildTree() {
  auto root = Make<Node>(u"", -1);
  for (int p = 0; p < kPages; ++p) {
    auto page = Make<Node>(U("Page " + std::to_string(p + 1)), 0);
    for (int n = 0; n < kNotesPerPage; ++n) {
      std::string text = "Note " + std::to_string(n + 1) + ": ";
      // Repeats the phrase n % 4 + 1 times: Note 1 has it once, Note 4 four times and Note 5 once
      // again. The notes thus wrap to different heights, which puts HeightOfRowByItem to use.
      for (int words = 0; words <= n % 4; ++words) text += "a comment that goes on long enough to wrap, ";
      auto note = Make<Node>(U(text), 1);
      for (int r = 0; r < kRepliesPerNote; ++r) note->kids.push_back(Make<Node>(U("Reply " + std::to_string(r + 1)), 2));
      page->kids.push_back(note);
    }
    root->kids.push_back(page);
  }
  return root;
}

// Its own selection colour: orange while the window is key and main.
struct DemoOutlineView : pk::OutlineView {
  using OutlineView::OutlineView;
  // Fills the selected row itself and does not call the base class, whose own colour would
  // otherwise be drawn too. Nothing is painted without a graphics context or when SelectedRow is
  // negative, meaning no selection.
  void HighlightSelectionInClipRect(pk::Rect) override {
    const pk::Window* w = GetWindow();
    pk::GraphicsContext* g = pk::GraphicsContext::Current();
    if (!g || SelectedRow() < 0) return;
    g->SetFillColor(w && w->IsKeyWindow() && w->IsMainWindow() ? pk::Color{0.98, 0.62, 0.2, 1}
                                                               : pk::Color{0.8, 0.8, 0.8, 1});
    g->FillRect(RectOfRow(SelectedRow()));
  }
};

// Serves the tree and its row heights. The view is handed plain Node pointers, which stay valid
// because root owns the whole tree and nothing changes it after BuildTree. The controller must
// therefore outlive the view's use of it.
struct Controller : pk::OutlineViewDataSource, pk::OutlineViewDelegate {
  ui::Ref<Node> root = BuildTree();
  // A null item stands for the root, which is not shown as a row. The cast is unchecked and relies
  // on items being the nodes that ChildOfItem handed out.
  Node* Of(ui::Object* item) const { return item ? static_cast<Node*>(item) : root.get(); }
  long NumberOfChildrenOfItem(pk::OutlineView*, ui::Object* item) override { return long(Of(item)->kids.size()); }
  // The index is not checked: it must lie from 0 up to one less than NumberOfChildrenOfItem gives
  // for the same item.
  ui::Object* ChildOfItem(pk::OutlineView*, long i, ui::Object* item) override {
    return Of(item)->kids[size_t(i)].get();
  }
  bool IsItemExpandable(pk::OutlineView*, ui::Object* item) override { return !Of(item)->kids.empty(); }
  // The column is ignored, as the outline has just one.
  std::u16string ObjectValueForTableColumnByItem(pk::OutlineView*, pk::TableColumn*, ui::Object* item) override {
    return Of(item)->title;
  }
  // Pages and replies take the standard height; a note is measured by laying out its title in a
  // wrapping cell.
  double HeightOfRowByItem(pk::OutlineView* o, ui::Object* item) override {
    if (Of(item)->level != 1) return o->RowHeight();
    // A wrapped note: its lines at the width its level leaves.
    ui::Ref<pk::Cell> cell = pk::Cell::InitTextCell(Of(item)->title);
    cell->SetWraps(true);
    // A note is one level deep, so one indentation and the room for the outline cell come off the
    // column's width. Measured any wider, the text could wrap to more lines than the row has space
    // for.
    const double width = o->OutlineTableColumn()->Width() - o->IndentationPerLevel() - pk::OutlineView::kOutlineCellWidth;
    // The huge height leaves the text unbounded downwards, so the result is the full height of the
    // wrapped lines.
    return cell->CellSizeForBounds({{0, 0}, {width, std::numeric_limits<float>::max()}}).height;
  }
  // Must use the same test as HeightOfRowByItem, or a note would be drawn unwrapped in a tall row.
  // It sets false as well as true, so a cell used for several rows does not keep the last one's
  // setting.
  void WillDisplayCell(pk::OutlineView*, pk::Cell* cell, pk::TableColumn*, ui::Object* item) override {
    cell->SetWraps(Of(item)->level == 1);
  }
  // Titles are cut to 24 bytes for the log: the first note reads "Note 1: a comment that g". The
  // cut cannot split a character, as the titles are ASCII.
  void OutlineViewSelectionDidChange(pk::OutlineView* o) override {
    const int row = o->SelectedRow();
    Say(row < 0 ? std::string("outline selection: none")
                : "outline selection: row " + std::to_string(row) + " level " + std::to_string(o->LevelForRow(row)) +
                      " \"" + pk::UTF8(Of(o->ItemAtRow(row))->title).substr(0, 24) + "\"");
  }
  void OutlineViewItemDidExpand(pk::OutlineView*, ui::Object* item) override {
    Say("expanded \"" + pk::UTF8(Of(item)->title).substr(0, 24) + "\"");
  }
  void OutlineViewItemDidCollapse(pk::OutlineView*, ui::Object* item) override {
    Say("collapsed \"" + pk::UTF8(Of(item)->title).substr(0, 24) + "\"");
  }
};

// Two colour swatches drawn by one view, each its own accessible target.
struct Palette : pk::View, pk::AccessibleDrawing {
  explicit Palette(pk::Rect frame) : View(frame) { SetToolTip("Colour palette"); }
  // With an 80 x 40 frame the swatches leave a margin of 4 all round and a gap of 8 between them
  // (4 + 32 = 36, then 44).
  static constexpr pk::Rect kRed{{4, 4}, {32, 32}};
  static constexpr pk::Rect kBlue{{44, 4}, {32, 32}};
  void DrawRect(const pk::Rect&) override {
    pk::GraphicsContext* g = pk::GraphicsContext::Current();
    g->SetFillColor({0.85, 0.1, 0.1, 1});
    g->FillRect(kRed);
    g->SetFillColor({0.1, 0.2, 0.85, 1});
    g->FillRect(kBlue);
  }
  std::string AccessibilityRole() const override { return "panel"; }
  // Reports the same rectangles that DrawRect fills, so a moved swatch keeps its accessible target
  // on top of it.
  std::vector<pk::AccessibleElement> AccessibilityElements() const override {
    return {{"push button", u"Red", kRed}, {"push button", u"Blue", kBlue}};
  }
};

}  // namespace

int OutlineDemo(const char* snapshot) {
  if (snapshot) pk::test::UseOffscreenPlatform();
  pk::Application::Shared();
  auto window = pk::Window::Create(kWindowRect);
  window->SetTitle("pk-demo outline");
  auto content = Make<pk::View>(pk::Rect{{0, 0}, kWindowRect.size});
  content->SetLayerBackgroundColor(0xFFECECECu);
  window->SetContentView(content.get());
  // Lives on the stack and is passed on by address; it is also destroyed before the window and
  // content view declared above it.
  Controller controller;

  auto outlineScroll = Make<pk::ScrollView>(pk::Rect{{10, 60}, {360, 450}});
  outlineScroll->SetHasVerticalScroller(true);
  auto outline = Make<DemoOutlineView>(pk::Rect{{0, 0}, {345, 450}});
  outline->SetIdentifier("outline");
  outline->SetFocusRingType(pk::FocusRingType::None);
  outline->SetAutoresizingMask(pk::kViewWidthSizable);
  auto column = Make<pk::TableColumn>("title");
  column->SetWidth(340);
  column->SetMinWidth(120);
  outline->AddTableColumn(column.get());
  outline->SetColumnAutoresizingStyle(pk::TableColumnAutoresizing::FirstColumnOnly);
  outline->SetAutoresizesOutlineColumn(true);
  // The delegate goes in before the data source, so rows measured once the data is there can
  // already use HeightOfRowByItem.
  outline->SetDelegate(&controller);
  outline->SetDataSource(&controller);
  outlineScroll->SetDocumentView(outline.get());

  // The table and its header above it.
  const char* ids[] = {"page", "type", "author", "date", "text"};
  const char16_t* titles[] = {u"Page", u"Type", u"Author", u"Date", u"Text"};
  const double widths[] = {44, 70, 80, 80, 150};
  auto tableScroll = Make<pk::ScrollView>(pk::Rect{{380, 60}, {370, 450 - kHeaderHeight}});
  tableScroll->SetHasVerticalScroller(true);
  auto table = Make<pk::TableView>(pk::Rect{{0, 0}, {355, 450 - kHeaderHeight}});
  table->SetIdentifier("table");
  for (int i = 0; i < 5; ++i) {
    auto c = Make<pk::TableColumn>(ids[i]);
    c->SetHeaderTitle(titles[i]);
    c->SetMinWidth(30);
    c->SetWidth(widths[i]);
    table->AddTableColumn(c.get());
  }
  pk::TableRows rows;
  std::vector<pk::TableRows::Row> data;
  const char16_t* types[] = {u"Note", u"Highlight", u"Ink"};
  // Four rows share a page, so rows 0 to 39 cover pages 1 to 10. The day runs from 10 to 27 and
  // starts over at row 18, which keeps it at two digits and within the month.
  for (int r = 0; r < 40; ++r)
    data.push_back({{"page", U(std::to_string(r / 4 + 1))},
                    {"type", types[r % 3]},
                    {"author", r % 2 ? u"Alex" : u"Sam"},
                    {"date", U("2026-12-" + std::to_string(10 + r % 18))},
                    {"text", U("Comment " + std::to_string(r + 1))}});
  rows.SetRows(std::move(data));
  table->SetDataSource(&rows);
  table->SetSelectionDidChangeHandler([](pk::TableView* t) {
    Say("table selection: row " + std::to_string(t->SelectedRow()));
  });
  tableScroll->SetDocumentView(table.get());
  pk::TableHeaderView* header = table->HeaderView();
  // The table's scroll view ends at 60 + 450 - kHeaderHeight, which is exactly where the header
  // starts. Header and outline then share the top edge at 510.
  header->SetFrame({{380, 510 - kHeaderHeight}, {355, kHeaderHeight}});

  auto palette = Make<Palette>(pk::Rect{{10, 10}, {80, 40}});
  // The list's type is spelled out because its pointers have different classes and a bare braced
  // list could not be deduced.
  for (pk::View* v : std::initializer_list<pk::View*>{outlineScroll.get(), tableScroll.get(), header, palette.get()})
    content->AddSubview(v);
  window->MakeKeyAndOrderFront();
  window->MakeFirstResponder(outline.get());
  if (snapshot) {
    // The order matters: opening Page 1 turns its notes into rows 1 to 9, so row 2 is now Note 2,
    // and the next line opens that note's replies. Before this call row 2 was Page 3.
    outline->ExpandItem(outline->ItemAtRow(0));
    outline->ExpandItem(outline->ItemAtRow(2));
    outline->SelectRow(2);
    table->SelectRow(2);
    // Lets pending layout and drawing finish before the pixels are taken.
    pk::test::RunUntilIdle();
    if (!window->GrabToPNG(snapshot)) {
      std::fprintf(stderr, "pk-demo: cannot write %s\n", snapshot);
      return kFailed;
    }
    std::printf("wrote %s\n", snapshot);
    // The controller and the rows are destroyed before the views that point at them, so the views
    // are cut loose first.
    outline->SetDelegate(nullptr);
    outline->SetDataSource(nullptr);
    table->SetDataSource(nullptr);
    window->Close();
    return 0;
  }
  pk::RunLoop::Main().Run(pk::kDefaultMode);
  return 0;
}

// Qt's font database keeps fontconfig's patterns until the program ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this function by its name and leaves out leaks whose stack matches the
  // pattern. In a build without it nothing here calls the function.
  return "leak:libfontconfig.so\n";
}
