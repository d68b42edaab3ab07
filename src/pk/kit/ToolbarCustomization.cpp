// The customisation sheet: the palette of allowed items, the default set,
// the current arrangement with add, remove and move, the display mode, the
// small size and Done.
#include <algorithm>
#include <cmath>

#include "ToolbarInternal.h"
#include "pk/TextEditing.h"
#include "pk/Toolbar.h"
#include "pk/Window.h"

namespace pk {

namespace {
constexpr double kSheetWidth = 560;
constexpr double kMargin = 16;
constexpr double kCellWidth = 96;
constexpr double kCellHeight = 64;
constexpr double kCellGap = 6;
constexpr double kButtonHeight = 24;
constexpr double kLabelHeight = 18;
constexpr double kArrangementHeight = 30;
constexpr double kArrangementEntryWidth = 88;
constexpr double kArrangementGap = 4;
// The arrangement wraps its entries in rows; below this width an entry's
// label no longer reads.
constexpr double kArrangementMinEntryWidth = 64;
constexpr int kLeastPaletteRows = 2;
// What the sheet holds besides its palette and arrangement rows: the intro,
// the default-set row, the arrangement's buttons, the bottom row, margins.
constexpr double kFixedHeight = 4 * kMargin + kLabelHeight + 2 * kButtonHeight + 5 * kCellGap + kButtonHeight;
constexpr double kInnerWidth = kSheetWidth - 2 * kMargin;

// Rounds up for n of zero or more: Ceil(11, 5) is 3, Ceil(0, 5) is 0.
int Ceil(int n, int d) { return (n + d - 1) / d; }

// With the inner width of 528 this gives int(534 / 102) = 5 cells. The gap is added to the width
// because a row of cells has one gap fewer than cells.
int PalettePerRow() { return std::max(1, int((kInnerWidth + kCellGap) / (kCellWidth + kCellGap))); }
int ArrangementPerRow() {
  return std::max(1, int((kInnerWidth + kArrangementGap) / (kArrangementMinEntryWidth + kArrangementGap)));
}
// Every palette item in view, and the arrangement with a row to spare for
// what gets added, so that nothing lies outside the sheet or over another
// control.
int PaletteRows(size_t allowed) { return std::max(kLeastPaletteRows, Ceil(int(allowed), PalettePerRow())); }
// Counted at the narrowest readable entry, 7 to a row: 12 items need 2 rows and get 3, an empty
// toolbar gets 1.
int ArrangementRows(size_t items) { return Ceil(int(items), ArrangementPerRow()) + 1; }
double PaletteHeight(int rows) { return rows * kCellHeight + (rows - 1) * kCellGap; }
constexpr double kPaletteButtonHeight = 20;

constexpr double kDragThreshold = 4;

template <class T, class... A>
ui::Ref<T> Make(A&&... a) {
  return ui::Ref<T>::Adopt(new T(std::forward<A>(a)...));
}

// A button that can also be dragged: a press that moves further than the
// threshold is a drag, dropped where it is let go (window points), and no
// click.
class DragButton : public Button {
 public:
  // Adds a drop callback to a plain button. The base class still sees press and drag events, so
  // its own tracking goes on as usual.
  DragButton(Rect frame, std::function<void(Point)> drop) : Button(frame), drop_(std::move(drop)) {}
  void MouseDown(const Event& e) override {
    start_ = e.locationInWindow;
    dragging_ = false;
    Button::MouseDown(e);
  }
  void MouseDragged(const Event& e) override {
    // Measured per axis and strictly greater, so 4 points is still a click and 5 up is a drag.
    // Once set, the flag stays set even if the pointer comes back to where it started.
    if (std::fabs(e.locationInWindow.x - start_.x) > kDragThreshold ||
        std::fabs(e.locationInWindow.y - start_.y) > kDragThreshold)
      dragging_ = true;
    Button::MouseDragged(e);
  }
  void MouseUp(const Event& e) override {
    if (!dragging_) return Button::MouseUp(e);
    dragging_ = false;
    // The drop callback may rebuild the arrangement and take this very button out of its
    // superview, so the button holds itself until the callback has returned.
    ui::Ref<Button> hold(this);
    // Ends the button's own tracking without a click.
    Event away = e;
    away.locationInWindow = {-View::kMaxViewExtent, -View::kMaxViewExtent};
    Button::MouseUp(away);
    // Passes the real release point from e, not the far-off one given to the base class.
    if (drop_) drop_(e.locationInWindow);
  }

 private:
  std::function<void(Point)> drop_;
  Point start_{};
  bool dragging_ = false;
};
}  // namespace

class ToolbarConfigPanel : public Window {
 public:
  static const ui::Class* PanelClass() {
    static const ui::Class cls(kToolbarConfigPanelClassName, ui::Object::RootClass(), {});
    return &cls;
  }
  explicit ToolbarConfigPanel(Toolbar* toolbar) : Window(PanelClass()), toolbar_(toolbar) {
    // Both row counts are settled before Init, since they decide the sheet's height, and Build
    // lays out with the same numbers. With 12 allowed items and 6 in the toolbar: 3 palette rows
    // (204) and 2 arrangement rows (60), so 184 + 204 + 60 = 448. Later additions don't resize the
    // sheet; they narrow the entries.
    paletteRows_ = PaletteRows(toolbar->AllowedIdentifiers().size());
    arrangementRows_ = ArrangementRows(toolbar->Items().size());
    Init({{0, 0}, {kSheetWidth, kFixedHeight + PaletteHeight(paletteRows_) + arrangementRows_ * kArrangementHeight}},
         kTitledWindowMask);
    SetTitle("Customize Toolbar");
    Build();
  }
  ~ToolbarConfigPanel() override {
    // The forwarders carry closures that capture this, so they are cleared while the panel still
    // exists.
    for (auto& f : forwarders_) ClearToolbarForwarder(f.get());
    // Takes borrowed item views back out of their palette cells. An item that has a toolbar is
    // passed over, because its view may sit there instead of here.
    for (auto& it : palette_)
      if (it->GetView() && !it->GetToolbar()) it->GetView()->RemoveFromSuperview();
  }
  // Called when the sheet ends. From then on the toolbar actions return early on the null pointer,
  // while Done still works.
  void Detach() { toolbar_ = nullptr; }

 private:
  // Builds a button whose action runs fn, and which can be dragged when a drop callback is given.
  // The returned pointer is not owning: the caller relies on the view hierarchy to keep the
  // button.
  Button* AddButton(View* into, const std::u16string& title, Rect frame, std::function<void(ui::Object*)> fn,
                    ButtonType type = ButtonType::MomentaryPushIn, std::function<void(Point)> drop = {}) {
    ui::Ref<Button> b = drop ? ui::Ref<Button>(Make<DragButton>(frame, std::move(drop)).get()) : Make<Button>(frame);
    b->SetTitle(title);
    b->SetButtonType(type);
    if (type == ButtonType::Switch) b->SetBordered(false);
    ui::Ref<ui::Object> f = MakeToolbarForwarder(std::move(fn));
    b->SetTarget(f.get());
    b->SetAction(ToolbarForwarderAction());
    // Kept until the panel is destroyed, so the forwarder of a replaced arrangement entry outlasts
    // a click that is still running through it.
    forwarders_.push_back(f);
    into->AddSubview(b.get());
    return b.get();
  }

  void Build() {
    View* content = ContentView();
    const double w = kSheetWidth;
    const double paletteHeight = PaletteHeight(paletteRows_);
    // y goes up from the bottom edge. Each block below first takes its gap and height off y and
    // then uses y as its own bottom edge, so the order of the blocks is the order on screen.
    double y = ContentView()->Frame().size.height - kMargin - kLabelHeight;
    auto intro = TextField::Label(u"Click an item to add it to the toolbar.", {{kMargin, y}, {w - 2 * kMargin, kLabelHeight}});
    content->AddSubview(intro.get());

    // The palette: every allowed item, built as the palette's (not to be
    // inserted), so a delegate can show it enabled.
    y -= kCellGap + paletteHeight;
    palette_view_ = Make<View>(Rect{{kMargin, y}, {w - 2 * kMargin, paletteHeight}});
    palette_view_->SetIdentifier("NSToolbarPalette");
    content->AddSubview(palette_view_.get());
    std::vector<std::string> allowed = toolbar_->AllowedIdentifiers();
    const int perRow = PalettePerRow();
    int index = 0;
    for (const auto& id : allowed) {
      ui::Ref<ToolbarItem> item = toolbar_->MakeItem(id, false);
      // Skipped before index advances, so an identifier that yields no item leaves no hole in the
      // grid.
      if (!item) continue;
      palette_.push_back(item);
      // Row 0 is at the top. With 2 rows (height 134), index 7 is row 1, column 2: x = 2 * 102 =
      // 204, y = 134 - 128 - 6 = 0.
      const int row = index / perRow, col = index % perRow;
      ++index;
      auto cell = Make<View>(Rect{{col * (kCellWidth + kCellGap), paletteHeight - (row + 1) * kCellHeight - row * kCellGap},
                                  {kCellWidth, kCellHeight}});
      palette_view_->AddSubview(cell.get());
      // An item that already sits in a toolbar (a delegate that hands out
      // one object twice) keeps its view there.
      View* v = item->GetToolbar() ? nullptr : item->GetView();
      if (v) {
        // The item's minimum size wins where it is positive, otherwise the view's present size,
        // capped at the 96 by 44 points above the button. A 60 by 24 view is centred at x = 18, y
        // = 30.
        const Size min = item->MinSize();
        const double vw = std::min(kCellWidth, min.width > 0 ? min.width : v->Frame().size.width);
        const double vh = std::min(kCellHeight - kPaletteButtonHeight, min.height > 0 ? min.height : v->Frame().size.height);
        v->SetFrame({{(kCellWidth - vw) / 2, kPaletteButtonHeight + (kCellHeight - kPaletteButtonHeight - vh) / 2}, {vw, vh}});
        cell->AddSubview(v);
      }
      // Under a view the button is a 20 point strip; without one it fills the cell and carries the
      // image. The closures copy id because they outlive the loop.
      Button* add = AddButton(cell.get(), item->PaletteLabel(), {{0, 0}, {kCellWidth, v ? kPaletteButtonHeight : kCellHeight}},
                              [this, id](ui::Object*) { AddItem(id); }, ButtonType::MomentaryPushIn,
                              [this, id](Point at) {
                                const int index = DropIndex(at, false);
                                // The test matters: AddItem reads a negative index as "choose a
                                // place", so a drop outside the arrangement would otherwise still
                                // add the item.
                                if (index >= 0) AddItem(id, index);
                              });
      add->SetBordered(false);
      add->SetIdentifier("palette:" + id);
      if (!v && item->GetImage()) {
        add->SetImage(item->GetImage());
        add->SetImagePosition(ImagePosition::ImageAbove);
      }
    }

    y -= kCellGap + kButtonHeight;
    auto defaultLabel = TextField::Label(u"\u2026or use the default set:", {{kMargin, y + 3}, {220, kLabelHeight}});
    content->AddSubview(defaultLabel.get());
    AddButton(content, u"Use Default Set", {{kMargin + 230, y}, {140, kButtonHeight}}, [this](ui::Object*) {
      if (!toolbar_) return;
      // toolbar_ is a plain pointer, so the toolbar is held for the length of the action. The
      // other actions that change it do the same.
      ui::Ref<Toolbar> hold(toolbar_);
      toolbar_->ResetToDefaultItems();
      // The old index says nothing about the new set of items.
      selected_ = -1;
      RebuildArrangement();
    })->SetIdentifier("useDefaultSet");

    y -= kCellGap + arrangementRows_ * kArrangementHeight;
    arrangement_ = Make<View>(Rect{{kMargin, y}, {w - 2 * kMargin, arrangementRows_ * kArrangementHeight}});
    arrangement_->SetIdentifier("NSToolbarArrangement");
    content->AddSubview(arrangement_.get());

    y -= kCellGap + kButtonHeight;
    AddButton(content, u"Remove", {{kMargin, y}, {90, kButtonHeight}}, [this](ui::Object*) {
      if (!toolbar_ || selected_ < 0) return;
      ui::Ref<Toolbar> hold(toolbar_);
      toolbar_->RemoveItemAtIndex(selected_);
      // The item that followed moves into the selection. Removing index 3 of 4 selects 2, and
      // removing the sole item gives -1, no selection.
      selected_ = std::min(selected_, int(toolbar_->Items().size()) - 1);
      RebuildArrangement();
    })->SetIdentifier("removeItem");
    AddButton(content, u"Move Left", {{kMargin + 100, y}, {100, kButtonHeight}}, [this](ui::Object*) { Move(-1); })
        ->SetIdentifier("moveLeft");
    AddButton(content, u"Move Right", {{kMargin + 210, y}, {100, kButtonHeight}}, [this](ui::Object*) { Move(1); })
        ->SetIdentifier("moveRight");

    // The display mode: a group of exactly a label and the pop-up.
    const double bottom = kMargin;
    auto group = Make<View>(Rect{{kMargin, bottom}, {220, kButtonHeight}});
    group->SetIdentifier("displayModeGroup");
    auto show = TextField::Label(u"Show", {{0, 3}, {44, kLabelHeight}});
    group->AddSubview(show.get());
    popup_ = Make<PopUpButton>(Rect{{48, 0}, {160, kButtonHeight}});
    popup_->SetIdentifier("displayMode");
    const auto addMode = [&](const char16_t* title, int tag) {
      PopUpMenuItem it;
      it.title = title;
      it.tag = tag;
      popup_->AddItem(it);
    };
    addMode(u"Icon and Text", kToolbarIconAndLabelTag);
    addMode(u"Icon Only", kToolbarIconOnlyTag);
    addMode(u"Text Only", kToolbarLabelOnlyTag);
    // Default has no entry of its own and is shown as Icon and Text, without changing the toolbar.
    // Other modes are looked up by their enum value, so the tags must equal the ToolbarDisplayMode
    // values; the action below casts a tag straight back.
    const int mode = toolbar_->DisplayMode() == ToolbarDisplayMode::Default ? kToolbarIconAndLabelTag
                                                                            : int(toolbar_->DisplayMode());
    popup_->SelectItemWithTag(mode);
    // The pop-up doesn't go through AddButton, so its forwarder is wired and stored by hand here.
    ui::Ref<ui::Object> pf = MakeToolbarForwarder([this](ui::Object*) {
      if (!toolbar_ || popup_->IndexOfSelectedItem() < 0) return;
      const int tag = popup_->Items()[size_t(popup_->IndexOfSelectedItem())].tag;
      ui::Ref<Toolbar> hold(toolbar_);
      toolbar_->SetDisplayMode(ToolbarDisplayMode(tag));
    });
    popup_->SetTarget(pf.get());
    popup_->SetAction(ToolbarForwarderAction());
    forwarders_.push_back(pf);
    group->AddSubview(popup_.get());
    content->AddSubview(group.get());

    // The closure reads small_ through this when clicked, by which time the assignment has been
    // made.
    small_ = AddButton(content, u"Use small size", {{kMargin + 236, bottom}, {140, kButtonHeight}},
                       [this](ui::Object*) {
                         if (!toolbar_) return;
                         ui::Ref<Toolbar> hold(toolbar_);
                         toolbar_->SetSizeMode(small_->State() == kOnState ? ToolbarSizeMode::Small
                                                                          : ToolbarSizeMode::Regular);
                         // Read back from the toolbar, so the box shows the size mode actually in
                         // force.
                         small_->SetState(toolbar_->SizeMode() == ToolbarSizeMode::Small ? kOnState : kOffState);
                       },
                       ButtonType::Switch);
    small_->SetIdentifier("useSmallSize");
    small_->SetState(toolbar_->SizeMode() == ToolbarSizeMode::Small ? kOnState : kOffState);

    Button* done = AddButton(content, u"Done", {{w - kMargin - 90, bottom}, {90, kButtonHeight}}, [this](ui::Object*) {
      // Ending the sheet leads to the completion handler in RunCustomizationPalette, which lets go
      // of the panel and closes it, so the panel is held until this action is done.
      ui::Ref<Window> hold(this);
      if (SheetParent()) SheetParent()->EndSheet(this);
    });
    done->SetKeyEquivalent(u"\r");
    done->SetIdentifier("done");
    // Comes after arrangement_ has been created, since the entries are put into it.
    RebuildArrangement();
  }

  // Where a drop at a window point lands in the arrangement: an insertion
  // index (0..n), or for a move the place (0..n-1); -1 outside it.
  int DropIndex(Point inWindow, bool move) {
    if (!toolbar_) return -1;
    const Point p = arrangement_->ConvertPointFromView(inWindow, nullptr);
    const Rect b = arrangement_->Bounds();
    if (p.y < b.origin.y || p.y > b.origin.y + b.size.height || p.x < b.origin.x || p.x > b.origin.x + b.size.width)
      return -1;
    const int n = int(toolbar_->Items().size());
    // Rows count from the top. In a view 60 high with 5 entries a row, the point (200, 20) gives
    // row int(40 / 30) = 1 and column floor(202 / 92) = 2, so place 7; with 6 items that becomes 6
    // for an insertion and 5 for a move. The clamps also catch points right on the bottom or right
    // edge. Adding half the gap splits the space between two entries evenly between them.
    const int row = std::clamp(int((b.origin.y + b.size.height - p.y) / kArrangementHeight), 0, arrangementRows_ - 1);
    const int col = std::clamp(int(std::floor((p.x + kArrangementGap / 2) / (entryWidth_ + kArrangementGap))), 0,
                               perRow_ - 1);
    return std::clamp(row * perRow_ + col, 0, move ? std::max(0, n - 1) : n);
  }

  void AddItem(const std::string& id, int index = -1) {
    if (!toolbar_) return;
    ui::Ref<Toolbar> hold(toolbar_);
    const int n = int(toolbar_->Items().size());
    // A given index is capped at the end of the list. Without one the item goes right after the
    // selection, or last if nothing is selected: with 2 selected of 5, at is 3.
    const int at = index >= 0 ? std::min(index, n) : selected_ >= 0 && selected_ < n ? selected_ + 1 : n;
    toolbar_->InsertItemWithItemIdentifier(id, at);
    // The selection moves to the new item only if the list grew, so an insertion that had no
    // effect leaves it alone.
    if (int(toolbar_->Items().size()) > n) selected_ = at;
    RebuildArrangement();
  }

  void Move(int by) {
    if (!toolbar_ || selected_ < 0) return;
    ui::Ref<Toolbar> hold(toolbar_);
    const int to = selected_ + by;
    // At either end the move is dropped and the selection stays as it was.
    if (to < 0 || to >= int(toolbar_->Items().size())) return;
    toolbar_->MoveItem(selected_, to);
    selected_ = to;
    RebuildArrangement();
  }

  // Replaces all entries with fresh ones from the toolbar's current items and selected_. The
  // entries capture their index, so every change made through the sheet has to end here. After
  // Detach it just leaves the arrangement empty.
  void RebuildArrangement() {
    // The entries go on living until the next rebuild: the one clicked may
    // still be inside its own action.
    retired_ = arrangement_->Subviews();
    // Walks the saved list, because removing views changes the arrangement's own list of subviews.
    for (const auto& v : retired_) v->RemoveFromSuperview();
    if (!toolbar_) return;
    // Rows from the top, as many entries a row as the widest entries allow;
    // more entries than the rows hold make them narrower.
    const int n = int(toolbar_->Items().size());
    // At full width 5 entries fit a row. With 3 rows, 12 items stay at 5 a row and 88 wide; 21
    // items need 7 a row, and each becomes (528 - 24) / 7 = 72 wide.
    perRow_ = std::max(std::max(1, int((kInnerWidth + kArrangementGap) / (kArrangementEntryWidth + kArrangementGap))),
                       Ceil(n, arrangementRows_));
    entryWidth_ = std::min(kArrangementEntryWidth, (kInnerWidth - (perRow_ - 1) * kArrangementGap) / perRow_);
    const double height = arrangement_->Frame().size.height;
    int i = 0;
    for (const auto& item : toolbar_->Items()) {
      const int index = i++;
      const double x = (index % perRow_) * (entryWidth_ + kArrangementGap);
      // The 2 here and the 4 off the height leave 2 points free above and below each entry within
      // its row.
      const double y = height - (index / perRow_ + 1) * kArrangementHeight + 2;
      Button* b = AddButton(arrangement_.get(), item->PaletteLabel(), {{x, y}, {entryWidth_, kArrangementHeight - 4}},
                            [this, index](ui::Object*) {
                              selected_ = index;
                              RebuildArrangement();
                            },
                            ButtonType::PushOnPushOff, [this, index](Point at) {
                              // Asks for a place among the existing items, so the result can serve
                              // both as the move's target and as the new selection.
                              const int to = DropIndex(at, true);
                              if (to < 0 || !toolbar_) return;
                              ui::Ref<Toolbar> hold(toolbar_);
                              toolbar_->MoveItem(index, to);
                              selected_ = to;
                              RebuildArrangement();
                            });
      b->SetIdentifier("arranged:" + item->ItemIdentifier());
      // State follows selected_ alone, so clicking the selected entry again leaves it on instead
      // of toggling it off.
      b->SetState(index == selected_ ? kOnState : kOffState);
    }
  }

  // Not owned, and null once the sheet has ended.
  Toolbar* toolbar_;
  std::vector<ui::Ref<ToolbarItem>> palette_;
  std::vector<ui::Ref<ui::Object>> forwarders_;
  ui::Ref<View> palette_view_;
  ui::Ref<View> arrangement_;
  std::vector<ui::Ref<View>> retired_;
  ui::Ref<PopUpButton> popup_;
  Button* small_ = nullptr;
  // Index into the toolbar's items, -1 for none.
  int selected_ = -1;
  int paletteRows_ = kLeastPaletteRows;
  int arrangementRows_ = 1;
  // Set with entryWidth_ by RebuildArrangement and read by DropIndex, so that drops are measured
  // against the layout on screen.
  int perRow_ = 1;
  double entryWidth_ = kArrangementEntryWidth;
};

ui::Ref<Window> MakeToolbarConfigPanel(Toolbar* toolbar) {
  return ui::Ref<Window>::Adopt(new ToolbarConfigPanel(toolbar));
}

void Toolbar::RunCustomizationPalette(ui::Object*) {
  // A sheet_ that is already set means customisation is running, so a second call does nothing.
  if (!window_ || sheet_ || !allowsCustomization_ || !delegate_ || window_->IsClosed()) return;
  ui::Ref<Toolbar> hold(this);
  // Has to come before the panel is made, whose constructor sizes the arrangement from the item
  // count.
  EnsureItems();
  ui::Ref<Window> sheet = MakeToolbarConfigPanel(this);
  sheet_ = sheet;
  // The handler's captures keep both toolbar and panel alive while the sheet is up. It clears
  // sheet_ only if that is still this sheet, and detaches before closing, so that nothing set off
  // by the close reaches the toolbar through the panel.
  window_->BeginSheet(sheet.get(), [this, hold, sheet](int) {
    if (sheet_.get() == sheet.get()) sheet_ = nullptr;
    static_cast<ToolbarConfigPanel*>(sheet.get())->Detach();
    if (!sheet->IsClosed()) sheet->Close();
  });
}

}  // namespace pk
