// The application's window in-process, as a user works with it: on Qt's
// offscreen platform, or with --x11 on an Xvfb with openbox that the program
// starts, where xdotool gives the input, xwd the pixels and xclip reads the
// clipboard. Text selected by the built-in kind, by a drag, by a double click
// and by Ctrl+A tints the middle of each selected word (pdftotext's boxes)
// and nothing outside those words; Copy puts the text on the desktop
// clipboard; Tab draws the focus frame; a text link asks Yes/No first; a
// GoTo link moves the view; a drag on empty space scrolls it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppDelegate.h"
#include "WindowKitTestSupport.h"
#include "bl/BLTextSelection.h"
#include "pk/Clipboard.h"
#include "pk/TestDriver.h"
#include "ui/PasswordSheet.h"
#include "pk/TextEditing.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "bl/FontHost.h"
#include "bl/InitService.h"
#include "service-common/ServiceProvider.h"
#include "support-proxy/typed-settings/Options.h"

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(ORLO_SOURCE_DIR) + "/App/src/controller-logic/tests/data/";
bool g_x11 = false;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kTint = 0xC8E7FF;  // the default highlight on white
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr int kTolerance = 1;
constexpr auto kPause = std::chrono::milliseconds(20);
constexpr auto kLongestWait = std::chrono::seconds(60);
constexpr int kQuietRounds = 10;
constexpr pk::Size kX11Size{860, 600};
// xkb keycodes of the keys pressed (evdev + 8).
constexpr uint32_t kXkbA = 38, kXkbTab = 23, kXkbReturn = 36, kXkbBackSpace = 22, kXkbDelete = 119;

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, rows from the top
  uint32_t At(int x, int y) const { return rgb[size_t(y) * width + x]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

bool ReadPpm(const std::string& path, Image* out) {
  wkt::PpmImage ppm;
  if (!wkt::ReadPpm(path, &ppm)) return false;
  out->width = ppm.width;
  out->height = ppm.height;
  out->rgb.resize(size_t(ppm.width) * ppm.height);
  for (int y = 0; y < ppm.height; ++y)
    for (int x = 0; x < ppm.width; ++x) out->rgb[size_t(y) * ppm.width + x] = ppm.At(x, y);
  return true;
}

// With ORLO_TEST_DUMP set, a failing comparison's grabs are written there.
void Dump(const Image& img, const std::string& name) {
  const char* folder = std::getenv("ORLO_TEST_DUMP");
  if (!folder || !*folder) return;
  std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << img.width << " " << img.height << "\n255\n";
  for (uint32_t p : img.rgb) out << char(p >> 16) << char(p >> 8) << char(p);
}

// A word of pdftotext -bbox: its page (from 0) and box in page space
// (y upward).
struct Word {
  unsigned page = 0;
  std::string text;
  SLRectF box{};
};

double Attribute(const std::string& tag, const std::string& name) {
  const auto at = tag.find(name + "=\"");
  return at == std::string::npos ? NAN : std::atof(tag.c_str() + at + name.size() + 2);
}

std::vector<Word> PdfToTextWords(const std::string& file) {
  std::string out;
  EXPECT_EQ(pk::test::RunTool({"pdftotext", "-bbox", file, "-"}, &out), 0);
  std::vector<Word> words;
  int page = -1;
  double height = 0;
  for (size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
    const size_t end = out.find('>', at);
    const std::string tag = out.substr(at, end - at + 1);
    if (tag.rfind("<page ", 0) == 0) {
      ++page;
      height = Attribute(tag, "height");
    } else if (tag.rfind("<word ", 0) == 0) {
      Word w;
      w.page = unsigned(page);
      w.text = out.substr(end + 1, out.find('<', end) - end - 1);
      w.box = SLRectF{float(Attribute(tag, "xMin")), float(height - Attribute(tag, "yMax")),
                      float(Attribute(tag, "xMax")), float(height - Attribute(tag, "yMin"))};
      words.push_back(w);
    }
  }
  return words;
}

std::vector<Word> Pick(const std::vector<Word>& all, unsigned page, const std::vector<std::string>& texts) {
  std::vector<Word> out;
  for (const Word& w : all)
    if (w.page == page && std::find(texts.begin(), texts.end(), w.text) != texts.end()) out.push_back(w);
  EXPECT_EQ(out.size(), texts.size()) << "words of page " << page;
  return out;
}

// The program's window over one file, with input and grabs through the
// platform it runs on.
class Window {
 public:
  explicit Window(const std::string& file) {
    if (!pk::DesktopClipboardInstalled()) pk::InstallDesktopClipboard();
    app_.SetLastWindowClosed([] {});
    app_.OpenWindowStore();
    ok_ = app_.ApplicationOpenFile(nullptr, file) && app_.Store()->WindowCount() == 1;
    if (!ok_) return;
    win_ = app_.Store()->CurrentWindow();
    ok_ = win_ != nullptr;
    if (!ok_) return;
    render_ = win_->getPDFDocumentViewController();
    render_->SetZoom(1.0f, nullptr);
    if (g_x11) {
      id_ = std::to_string(pk::test::NativeWindowId(win_->getMainWindow()));
      ok_ = pk::test::ProcessUntil([&] { return pk::test::IsViewable(id_); }, 500);
      // The first window's place and size put its top above a 768-row
      // screen under openbox's title, where xwd grabs nothing: it is made
      // to fit.
      Native()->SetContentSize(kX11Size);
      pk::test::RunTool({"timeout", pk::test::kSyncSeconds, "xdotool", "windowmove", "--sync", id_, "40", "40"});
      pk::test::RunTool({"timeout", pk::test::kSyncSeconds, "xdotool", "windowactivate", "--sync", id_});
      pk::test::ProcessUntil([] { return false; }, 20);
    }
    ok_ = ok_ && Settle();
  }
  ~Window() {
    // A check that edited the document lets the edits go when the window
    // asks.
    pk::test::AnswerAlert(UI::ProductWindowTitle(), "Don't Save");
    if (win_ && win_->getMainWindow()) win_->getMainWindow()->PerformClose();
    pk::test::RunUntilIdle();
    pk::test::ClearModalAnswers();
  }
  bool ok() const { return ok_; }
  SODetails::BasicServiceObjectPtr<BLDocumentView> View() const { return render_->GetDocumentViewWeak(); }
  UI::PageRenderWindow* Render() const { return render_.get(); }
  double ScrollHeight() const { return win_->DocumentScrollView()->Frame().size.height; }
  pk::Window* Native() const { return win_->getMainWindow(); }
  UI::PDFDocumentScrollView* Scroll() const { return win_->DocumentScrollView(); }

  bool Settle() {
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    int quiet = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      Pump();
      Native()->DisplayIfNeeded();
      Pump();
      if (!render_->IsAnimating() && !win_->DocumentScrollView()->PaintPending()) {
        if (++quiet >= kQuietRounds) return true;
      } else {
        quiet = 0;
      }
      std::this_thread::sleep_for(kPause);
    }
    return false;
  }

  // A point of the view (points, from its top left) in the window's
  // surface (points, from its top left).
  pk::Point Surface(double x, double y) const {
    auto* scroll = win_->DocumentScrollView();
    const pk::Point base = scroll->ConvertPointToView({x, scroll->Frame().size.height - y}, nullptr);
    return {base.x, HostHeight() - base.y};
  }
  // The centre of a page-space point in the window's surface.
  pk::Point PagePoint(unsigned page, float x, float y) const {
    const SLPointF p{x, y};
    SLPointI d{0, 0};
    View()->MapPointToDevice(page, &p, &d);
    return Surface(d.x, d.y);
  }
  // A page-space rectangle in the grab's device pixels (left, top, right,
  // bottom).
  void DeviceRect(unsigned page, const SLRectF& r, double out[4]) const {
    SLRectI d{0, 0, 0, 0};
    View()->MapRectToDevice(page, &r, &d);
    const double ratio = Native()->BackingScaleFactor();
    const pk::Point a = Surface(d.left, d.top), b = Surface(d.right, d.bottom);
    out[0] = std::min(a.x, b.x) * ratio, out[1] = std::min(a.y, b.y) * ratio;
    out[2] = std::max(a.x, b.x) * ratio, out[3] = std::max(a.y, b.y) * ratio;
  }

  void Press(pk::Point at) {
    if (g_x11) {
      Xdo({"mousemove", "--window", id_, Num(at.x), Num(at.y), "mousedown", "1"});
    } else {
      pk::test::MouseDown(Native(), Base(at));
    }
    Pump();
  }
  void MoveHeld(pk::Point at) {
    if (g_x11) {
      Xdo({"mousemove", "--window", id_, Num(at.x), Num(at.y)});
    } else {
      pk::test::MouseMove(Native(), Base(at), 0);
    }
    Pump();
  }
  void Release(pk::Point at) {
    if (g_x11) {
      Xdo({"mousemove", "--window", id_, Num(at.x), Num(at.y), "mouseup", "1"});
    } else {
      pk::test::MouseUp(Native(), Base(at));
    }
    Pump();
  }
  void Drag(pk::Point from, pk::Point to) {
    constexpr int kSteps = 6;
    Hover(from);
    Press(from);
    for (int k = 1; k <= kSteps; ++k)
      MoveHeld({from.x + (to.x - from.x) * k / kSteps, from.y + (to.y - from.y) * k / kSteps});
    Release(to);
  }
  // The pointer comes to the place first, as a user's does, from a point
  // beside it (the first move into the view only enters it).
  void Hover(pk::Point at) {
    for (pk::Point p : {pk::Point{at.x - 2, at.y - 2}, at}) {
      if (g_x11) {
        Xdo({"mousemove", "--window", id_, Num(p.x), Num(p.y)});
      } else {
        pk::test::MouseMove(Native(), Base(p));
      }
      Pump();
    }
  }
  void Click(pk::Point at) {
    Hover(at);
    Press(at);
    Release(at);
  }
  void DoubleClick(pk::Point at) {
    if (g_x11) {
      Xdo({"mousemove", "--window", id_, Num(at.x), Num(at.y), "click", "--repeat", "2", "--delay", "60", "1"});
      Pump();
    } else {
      Click(at);
      Click(at);
    }
  }
  // A key by its xkb keycode, with Ctrl when asked.
  void Key(uint32_t xkb, bool ctrl) { KeyTo(Native(), xkb, ctrl); }
  static void KeyTo(pk::Window* w, uint32_t xkb, bool ctrl) {
    if (g_x11) {
      const std::string id = std::to_string(pk::test::NativeWindowId(w));
      pk::test::RunTool({"timeout", pk::test::kSyncSeconds, "xdotool", "windowactivate", "--sync", id});
      const std::string name = xkb == kXkbA           ? "a"
                               : xkb == kXkbTab       ? "Tab"
                               : xkb == kXkbBackSpace ? "BackSpace"
                               : xkb == kXkbDelete    ? "Delete"
                                                      : "Return";
      pk::test::RunTool({"xdotool", "key", "--clearmodifiers", ctrl ? "ctrl+" + name : name});
    } else {
      pk::test::PressKey(w, "us", xkb, ctrl ? pk::kCommandKeyMask : 0);
    }
    Pump();
  }

  bool Grab(Image* out) {
    if (!Settle()) return false;
    if (!g_x11) {
      std::vector<uint32_t> px = Native()->GrabPixels(&out->width, &out->height);
      out->rgb.resize(px.size());
      for (size_t i = 0; i < px.size(); ++i) out->rgb[i] = px[i] & 0xFFFFFFu;
      return out->width > 0;
    }
    const std::string xwd = wkt::WorkFolder() + "/grab.xwd", ppm = wkt::WorkFolder() + "/grab.ppm";
    if (pk::test::RunTool({"xwd", "-id", id_, "-silent", "-out", xwd}) != 0) return false;
    if (pk::test::RunTool({"convert", xwd, ppm}) != 0) return false;
    return ReadPpm(ppm, out);
  }

  // What the desktop clipboard holds as text.
  std::string ClipboardText() {
    if (!g_x11) return conv::details::w2utf_conv(Clipboard().GetUnicodeText()).str();
    std::string out;
    pk::test::RunToolServing({"xclip", "-o", "-selection", "clipboard"}, &out);
    return out;
  }

  static void Pump() {
    if (g_x11) pk::test::ProcessUntil([] { return false; }, 5);
    pk::test::RunUntilIdle();
  }

 private:
  static std::string Num(double v) { return std::to_string(int(std::lround(v))); }
  double HostHeight() const { return Native()->ContentRect().size.height; }
  pk::Point Base(pk::Point surface) const { return {surface.x, HostHeight() - surface.y}; }
  void Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    pk::test::RunTool(args);
  }

  AppDelegate app_;
  UI::MainWindowController* win_ = nullptr;
  std::shared_ptr<UI::PageRenderWindow> render_;
  std::string id_;
  bool ok_ = false;
};

// Compares a grab after a selection with one before it: where the page was
// white, the middle third (both ways) of each selected word's box is
// `colour`; outside the selected words' boxes grown by a quarter of their
// height nothing changed. Words of other pages count when the view shows
// them.
void ExpectHighlight(const Window& w, const Image& before, const Image& after, const std::vector<Word>& selected,
                     uint32_t colour, const std::string& label, const std::vector<Word>& alsoSelected = {}) {
  ASSERT_EQ(before.width, after.width) << label;
  ASSERT_EQ(before.height, after.height) << label;
  std::vector<std::array<double, 4>> grown;
  int inner = 0, tinted = 0;
  std::string firstMiss;
  for (const Word& word : selected) {
    double r[4];
    w.DeviceRect(word.page, word.box, r);
    const double width = r[2] - r[0], height = r[3] - r[1];
    const double quarter = height / 4;
    grown.push_back({r[0] - quarter, r[1] - quarter, r[2] + quarter, r[3] + quarter});
    for (int y = int(std::ceil(r[1] + height / 3)); y < int(std::floor(r[3] - height / 3)); ++y)
      for (int x = int(std::ceil(r[0] + width / 3)); x < int(std::floor(r[2] - width / 3)); ++x) {
        if (!after.Inside(x, y) || before.At(x, y) != kWhite) continue;
        ++inner;
        if (Near(after.At(x, y), colour, kTolerance)) {
          ++tinted;
        } else if (firstMiss.empty()) {
          char text[96];
          std::snprintf(text, sizeof text, "%s at %d,%d: %06X", word.text.c_str(), x, y, after.At(x, y));
          firstMiss = text;
        }
      }
  }
  for (const Word& space : alsoSelected) {
    double r[4];
    w.DeviceRect(space.page, space.box, r);
    const double quarter = (r[3] - r[1]) / 4;
    grown.push_back({r[0] - quarter, r[1] - quarter, r[2] + quarter, r[3] + quarter});
  }
  EXPECT_GT(inner, int(selected.size())) << label;
  EXPECT_EQ(tinted, inner) << label << ", first miss " << firstMiss;
  int changed = 0;
  std::string firstChange;
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x) {
      if (after.At(x, y) == before.At(x, y)) continue;
      bool covered = false;
      for (const auto& g : grown) covered = covered || (x + 1 > g[0] && x < g[2] && y + 1 > g[1] && y < g[3]);
      if (covered) continue;
      if (changed++ == 0) firstChange = std::to_string(x) + "," + std::to_string(y);
    }
  EXPECT_EQ(changed, 0) << label << ", first at " << firstChange;
  if (changed != 0 || tinted != inner) {
    Dump(before, label + "-before");
    Dump(after, label + "-after");
  }
}

std::string WithoutSpaces(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

void SendCopy(Window& w) {
  const BLInputEvent copy{kBLInputCommand, SL::AtomOf("Copy"), 0, 0, 0};
  w.Render()->DispatchEvent(copy);
  Window::Pump();
}

// The quadrilaterals of the spaces zuvi-dump reads, by page: the line ends
// the document model gives the text are selected with it.
std::vector<Word> Spaces(const std::string& file) {
  std::string out;
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  EXPECT_EQ(pk::test::RunTool({std::string(ORLO_STAGE_DIR) + "/bin/zuvi-dump", "chars", file}, &out), 0);
  std::vector<Word> spaces;
  unsigned page = 0;
  for (size_t at = 0; (at = out.find('"', at)) != std::string::npos; ++at) {
    // A page's own index comes before its "acquire" (the characters'
    // neighbours name pages too).
    if (out.compare(at, 8, "\"page\": ") == 0 && out.find("\"acquire\"", at) == out.find('"', out.find(',', at)))
      page = unsigned(std::atoi(out.c_str() + at + 8));
    if (out.compare(at, 13, "\"unicode\": 32") != 0 || std::isdigit(static_cast<unsigned char>(out[at + 13]))) continue;
    const size_t quad = out.find("\"quad\"", at);
    std::vector<float> v;
    for (size_t p = out.find('[', quad); v.size() < 8 && p != std::string::npos; ++p)
      if (std::isdigit(static_cast<unsigned char>(out[p])) || out[p] == '-') {
        char* end = nullptr;
        v.push_back(std::strtof(out.c_str() + p, &end));
        p = size_t(end - out.c_str());
      }
    if (v.size() < 8) break;
    spaces.push_back({page, " ", SLRectF{std::min(v[0], v[4]), std::min(v[1], v[5]), std::max(v[2], v[6]),
                                       std::max(v[1], v[5])}});
  }
  return spaces;
}

// The built-in kind selects the whole text; a drag along one line selects
// its words, Ctrl+A their block, and Copy puts the block's text where the
// desktop reads it; a later highlight colour reaches later selections only.
TEST(WindowText, SelectionsHighlightTheirWordsAndCopyReachesTheDesktop) {
  const std::string file = kData + "lines.pdf";
  const std::vector<Word> words = PdfToTextWords(file);
  const std::vector<Word> spaces = Spaces(file);
  ASSERT_FALSE(words.empty());
  ASSERT_FALSE(spaces.empty());
  Window w(file);
  ASSERT_TRUE(w.ok());
  Image clean;
  ASSERT_TRUE(w.Grab(&clean));

  auto texts = SP::GetServiceAs<BLTextSelectionService>("BLTextSelectionService");
  ASSERT_TRUE(texts);
  auto selectAll = [&] {
    EXPECT_EQ(texts->CreateAndSetDocumentTextSelection(SL::AtomOf("DocumentAllTextCopySelection"), w.View().get()), 0);
  };
  selectAll();
  Image all;
  ASSERT_TRUE(w.Grab(&all));
  _BLPageRange range{0, 0};
  w.View()->GetVisibleRange(&range);
  std::vector<Word> shown;
  for (const Word& word : words)
    if (word.page >= range.first && word.page <= range.last) shown.push_back(word);
  ExpectHighlight(w, clean, all, shown, kTint, "all text", spaces);

  // A drag from the left of "world" to the right of "again" on page 1.
  const std::vector<Word> dragged = Pick(words, 0, {"world", "again"});
  ASSERT_EQ(dragged.size(), 2u);
  const float mid = (dragged[0].box.y1 + dragged[0].box.y2) / 2;
  w.Drag(w.PagePoint(0, dragged[0].box.x1 + 1, mid), w.PagePoint(0, dragged[1].box.x2 - 1, mid));
  Image drag;
  ASSERT_TRUE(w.Grab(&drag));
  ExpectHighlight(w, clean, drag, dragged, kTint, "drag");

  // Ctrl+A: the block, here the line.
  const std::vector<Word> line = Pick(words, 0, {"Hello", "world", "again"});
  w.Key(kXkbA, true);
  Image block;
  ASSERT_TRUE(w.Grab(&block));
  ExpectHighlight(w, clean, block, line, kTint, "Ctrl+A");

  try {
    Clipboard board;
    board.Clear();
  } catch (const ServiceObjectException& e) {
    ADD_FAILURE() << conv::details::w2utf_conv(e.GetMessage()).str();
  }
  SendCopy(w);
  EXPECT_EQ(WithoutSpaces(w.ClipboardText()), "Helloworldagain");

  // A new colour leaves the selection drawn as it was, even when redrawn;
  // the next selection takes it.
  auto& colour = __TypeSettingOptions::Instance()->LookAndFeel.TextCopySelectionColor;
  const uint32_t kept = colour.Value();
  colour.Value(kOpaqueBlack);
  w.View()->Invalidate();
  Image redrawn;
  ASSERT_TRUE(w.Grab(&redrawn));
  ExpectHighlight(w, clean, redrawn, line, kTint, "the block after the colour changed");
  selectAll();
  Image later;
  const bool grabbed = w.Grab(&later);
  colour.Value(kept);
  ASSERT_TRUE(grabbed);
  ExpectHighlight(w, clean, later, shown, kBlack, "a later selection", spaces);
}

// A double click selects the word; Ctrl+A then its block.
TEST(WindowText, ADoubleClickSelectsTheWordAndCtrlAItsBlock) {
  const std::string file = kData + "lines.pdf";
  const std::vector<Word> words = PdfToTextWords(file);
  Window w(file);
  ASSERT_TRUE(w.ok());
  Image clean;
  ASSERT_TRUE(w.Grab(&clean));
  const std::vector<Word> line = Pick(words, 0, {"line"});
  ASSERT_EQ(line.size(), 1u);
  const SLRectF& box = line[0].box;
  w.DoubleClick(w.PagePoint(0, (box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2));
  Image word;
  ASSERT_TRUE(w.Grab(&word));
  ExpectHighlight(w, clean, word, line, kTint, "double click");
  w.Key(kXkbA, true);
  Image block;
  ASSERT_TRUE(w.Grab(&block));
  ExpectHighlight(w, clean, block, Pick(words, 0, {"second", "line", "here"}), kTint, "Ctrl+A");
}

// annots.pdf: page index 0 has "www.example.org" in its text, a link to
// page index 7 at 200 200 300 230, a web link first in Tab order at
// 200 240 300 270, and nothing at 330..390 x 60..120.
const SLRectF kFirstLink{200, 240, 300, 270};
const SLRectF kGoToLink{200, 200, 300, 230};
constexpr unsigned kGoToPage = 7;

// A recording launcher: each call's first argument on a line.
class Launcher {
 public:
  Launcher() {
    const std::string script = wkt::WorkFolder() + "/launcher";
    std::filesystem::remove(log_);
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << log_ << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("ORLO_SHELL_LAUNCHER", script.c_str(), 1);
  }
  ~Launcher() { unsetenv("ORLO_SHELL_LAUNCHER"); }
  std::vector<std::string> Calls(size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) {
      lines.clear();
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

 private:
  const std::string log_ = wkt::WorkFolder() + "/launches.txt";
};

// Tab draws a dashed black frame along the first link's rectangle.
TEST(WindowDefaultTool, TabDrawsTheFocusFrame) {
  Window w(kData + "annots.pdf");
  ASSERT_TRUE(w.ok());
  Image before;
  ASSERT_TRUE(w.Grab(&before));
  w.Key(kXkbTab, false);
  Image after;
  ASSERT_TRUE(w.Grab(&after));
  double r[4];
  w.DeviceRect(0, kFirstLink, r);
  // Each edge is dashed: every four device pixels along it hold a dark
  // pixel and a light one, and nothing there was dark before.
  const int left = int(std::lround(r[0])), top = int(std::lround(r[1]));
  const int right = int(std::lround(r[2])), bottom = int(std::lround(r[3]));
  constexpr int kDark = 0x80, kLight = 0xE0, kPeriod = 4;
  auto level = [](const Image& img, int x, int y) { return img.Inside(x, y) ? int(img.At(x, y) & 0xFF) : 0xFF; };
  // The darkest of a pixel and its neighbours across the edge.
  auto across = [&](const Image& img, int x, int y, bool horizontal) {
    int least = 0xFF;
    for (int d = -1; d <= 1; ++d) least = std::min(least, horizontal ? level(img, x, y + d) : level(img, x + d, y));
    return least;
  };
  int periods = 0, dashed = 0, darkBefore = 0;
  auto edge = [&](int from, int to, int fixed, bool horizontal) {
    for (int a = from + 2; a + kPeriod <= to - 2; a += kPeriod) {
      bool dark = false, light = false;
      for (int k = 0; k < kPeriod; ++k) {
        const int x = horizontal ? a + k : fixed, y = horizontal ? fixed : a + k;
        const int v = across(after, x, y, horizontal);
        dark = dark || v < kDark;
        light = light || v > kLight;
        darkBefore += across(before, x, y, horizontal) < kDark;
      }
      ++periods;
      dashed += dark && light;
    }
  };
  // The frame's corners lie on the pixels the rectangle's edges fall in
  // (the view's points are whole, its device pixels may not be: one off).
  edge(left, right, top, true);
  edge(left, right, bottom, true);
  edge(top, bottom, left, false);
  edge(top, bottom, right, false);
  EXPECT_EQ(darkBefore, 0);
  EXPECT_GT(periods, 0);
  EXPECT_EQ(dashed, periods) << "along " << left << "," << top << " " << right << "," << bottom;
  if (dashed != periods) Dump(after, "tab-after");
  // And the pixels well inside the rectangle are as before.
  int changedInside = 0;
  for (int y = top + 4; y < bottom - 4; ++y)
    for (int x = left + 4; x < right - 4; ++x) changedInside += after.At(x, y) != before.At(x, y);
  EXPECT_EQ(changedInside, 0);
}

// A click on "www.example.org" in the text asks first; Return (Yes) hands
// the launcher exactly the address asked about.
TEST(WindowDefaultTool, ATextLinkAsksAndReturnOpensIt) {
  Launcher launcher;
  Window w(kData + "annots.pdf");
  ASSERT_TRUE(w.ok());
  const std::vector<Word> link = Pick(PdfToTextWords(kData + "annots.pdf"), 0, {"www.example.org"});
  ASSERT_EQ(link.size(), 1u);
  std::string asked;
  pk::test::AnswerModal("Orlo PDF", [&asked](pk::Window* box) {
    std::function<void(pk::View*)> collect = [&](pk::View* v) {
      if (auto* field = dynamic_cast<pk::TextField*>(v)) asked += pk::UTF8(field->StringValue()) + "\n";
      for (const auto& sub : v->Subviews()) collect(sub.get());
    };
    if (box->ContentView()) collect(box->ContentView());
    Window::KeyTo(box, kXkbReturn, false);
  });
  const SLRectF& box = link[0].box;
  w.Click(w.PagePoint(0, (box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2));
  w.Settle();
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  pk::test::ClearModalAnswers();
  EXPECT_NE(asked.find("http://www.example.org"), std::string::npos) << asked;
  EXPECT_EQ(launcher.Calls(1), std::vector<std::string>{"http://www.example.org"});
}

// A drag on empty space scrolls the view by the pointer's travel.
TEST(WindowDefaultTool, ADragOnEmptySpaceScrolls) {
  Window w(kData + "annots.pdf");
  ASSERT_TRUE(w.ok());
  constexpr float kEmptyX = 360, kEmptyY = 90;
  constexpr double kTravel = 100;
  const SLRectF page{0, 0, 400, 300};
  Image before;
  ASSERT_TRUE(w.Grab(&before));
  const pk::Point from = w.PagePoint(0, kEmptyX, kEmptyY);
  double shown[4];
  w.DeviceRect(0, page, shown);
  w.Drag(from, {from.x, from.y - kTravel});
  Image scrolled;
  ASSERT_TRUE(w.Grab(&scrolled));
  double moved[4];
  w.DeviceRect(0, page, moved);
  const double ratio = w.Native()->BackingScaleFactor();
  EXPECT_NEAR(shown[1] - moved[1], kTravel * ratio, 1.0);
  // The grab moved up by as many rows over the page's width; annotation
  // appearances drawn anew may differ by a few steps where they are
  // smoothed, a wrong shift by far more along every edge of the text.
  constexpr int kRedrawTolerance = 8;
  const int shift = int(std::lround(kTravel * ratio));
  int differing = 0, compared = 0;
  std::string first;
  // Rows above the document area (the toolbar's) show no page.
  const int areaTop = int(std::ceil(w.Surface(0, 0).y * ratio));
  for (int y = std::max(int(moved[1]) + 2, areaTop); y < int(moved[3]) - 2; ++y)
    for (int x = int(moved[0]) + 2; x < int(moved[2]) - 2; ++x) {
      if (!scrolled.Inside(x, y) || !before.Inside(x, y + shift)) continue;
      ++compared;
      if (Near(scrolled.At(x, y), before.At(x, y + shift), kRedrawTolerance)) continue;
      if (differing++ == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%d,%d: %06X, was %06X", x, y, scrolled.At(x, y), before.At(x, y + shift));
        first = text;
      }
    }
  EXPECT_GT(compared, 0);
  EXPECT_EQ(differing, 0) << "first at " << first;
}

// A click on the GoTo link shows its target page at the view's top.
TEST(WindowDefaultTool, AGoToLinkMovesTheViewToItsPage) {
  Window w(kData + "annots.pdf");
  ASSERT_TRUE(w.ok());
  w.Click(w.PagePoint(0, (kGoToLink.x1 + kGoToLink.x2) / 2, (kGoToLink.y1 + kGoToLink.y2) / 2));
  Image gone;
  ASSERT_TRUE(w.Grab(&gone));
  EXPECT_EQ(w.Render()->GetFocusPage(), kGoToPage);
  double target[4];
  w.DeviceRect(kGoToPage, SLRectF{0, 0, 400, 300}, target);
  const double ratio = w.Native()->BackingScaleFactor();
  const double viewTop = w.Surface(0, 0).y * ratio;
  EXPECT_LE(target[1], viewTop + w.ScrollHeight() * ratio / 2) << "the page's top in the view's upper half";
  // The grab shows that page: white below its top edge.
  const int cx = int((target[0] + target[2]) / 2), cy = int(std::max(target[1], viewTop)) + 5;
  ASSERT_TRUE(gone.Inside(cx, cy));
  EXPECT_EQ(gone.At(cx, cy), kWhite);
}

// Text edited in place as a user edits it: the type-text tool and a click in page 2's
// margin start a block, typing and input-method commits go in at the caret,
// BackSpace and Delete take characters out, a double click selects a word in
// the text-edit tint, Bold and Bigger restyle their words, a pasted copy is
// undone, the size change undone and redone; the saved copy then reads so
// in pdftotext, keeps its other pages and checks clean in qpdf.
TEST(WindowTextEdit, TypingStylingUndoAndTheSavedFile) {
  const std::string source = std::string(ORLO_SOURCE_DIR) + "/App/src/edit-logic/tests/data/three-pages.pdf";
  const std::string file = wkt::WorkFolder() + "/edit-me.pdf";
  fs::copy_file(source, file, fs::copy_options::overwrite_existing);
  const std::vector<Word> words = PdfToTextWords(file);
  Window w(file);
  ASSERT_TRUE(w.ok());
  BLDocument* rawDocument = nullptr;
  w.View()->GetDocument(&rawDocument);
  const auto document = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(rawDocument);
  ASSERT_TRUE(document);
  // The editing plug-in's part: the edit module's tools, selections and
  // commands entered with the logic layer.
  ASSERT_EQ(ServiceProviderRegService("BLInitEditModule", "BLInitEditModule", "edit-logic.so", "single", 0), 0);
  const auto init = SP::GetServiceAs<InitService>("BLInitEditModule");
  ASSERT_TRUE(init);
  ASSERT_EQ(init->Init(), 0);
  BLFontHost* rawHost = nullptr;
  document->GetFontHost(&rawHost);
  const auto host = SODetails::BasicServiceObjectPtr<BLFontHost>::Attach(rawHost);
  ASSERT_TRUE(host);
  // What the window's Add Text, Bold and Bigger commands do; the commands
  // reach a window through its main menu.
  const auto addText = [&] {
    w.View()->SetActiveTool(SL::AtomOf("TypeText"), nullptr);
    Window::Pump();
  };
  const auto bold = [&] {
    BLFontContext font{};
    host->GetSelectedFont(&font);
    host->SetFontStyle(font.style ^ 1);
    Window::Pump();
  };
  const auto bigger = [&] {
    BLFontContext font{};
    host->GetSelectedFont(&font);
    host->SetFontSize(font.size + 2);
    Window::Pump();
  };
  const auto commit = [&](const std::u16string& text) {
    pk::test::CommitText(w.Native(), text);
    Window::Pump();
  };
  // The page's text, as pdftotext reads it, from the middle of a word.
  const auto mid = [](const Word& word, float across) {
    return SLPointF{word.box.x1 + (word.box.x2 - word.box.x1) * across, (word.box.y1 + word.box.y2) / 2};
  };

  // A point a device pixel: page 2 wholly shown in the smaller window on
  // the X server too.
  w.Render()->SetZoom(0.75f, nullptr);
  ASSERT_TRUE(w.Settle());
  addText();
  unsigned tool = 0;
  w.View()->GetActiveTool(&tool);
  EXPECT_EQ(tool, SL::AtomOf("TypeText"));
  w.Click(w.PagePoint(1, 300, 200));
  w.View()->GetActiveTool(&tool);
  EXPECT_EQ(tool, SL::AtomOf("TextEdit"));
  commit(u"Note");

  // Into "beta" before its "e", then an ASCII word and composed letters.
  const std::vector<Word> beta = Pick(words, 1, {"beta"});
  ASSERT_EQ(beta.size(), 1u);
  const SLPointF beforeE = mid(beta[0], 0.3f);
  w.Click(w.PagePoint(1, beforeE.x, beforeE.y));
  commit(u"xy");
  commit(u"\u00e9\u00df\u20ac");
  w.Key(kXkbBackSpace, false);  // the euro sign
  w.Key(kXkbDelete, false);     // the "e" of beta
  Image clean;
  ASSERT_TRUE(w.Grab(&clean));

  // A double click selects "epsilon" (its line kept its place) in the tint
  // of the text-edit selection.
  const std::vector<Word> epsilon = Pick(words, 1, {"epsilon"});
  ASSERT_EQ(epsilon.size(), 1u);
  const SLPointF inEpsilon = mid(epsilon[0], 0.5f);
  w.DoubleClick(w.PagePoint(1, inEpsilon.x, inEpsilon.y));
  Image selected;
  ASSERT_TRUE(w.Grab(&selected));
  double box[4];
  w.DeviceRect(1, epsilon[0].box, box);
  int tinted = 0, white = 0;
  // The middle third both ways: pdftotext's box reaches past the glyphs'.
  const double third[2] = {(box[2] - box[0]) / 3, (box[3] - box[1]) / 3};
  for (int y = int(box[1] + third[1]); y < int(box[3] - third[1]); ++y)
    for (int x = int(box[0] + third[0]); x < int(box[2] - third[0]); ++x) {
      if (!clean.Inside(x, y) || clean.At(x, y) != kWhite) continue;
      ++white;
      if (Near(selected.At(x, y), 0xA0CAEA, 2)) ++tinted;
    }
  EXPECT_GT(white, 0);
  EXPECT_EQ(tinted, white);
  if (tinted != white || white == 0) {
    Dump(selected, "text-edit-selected");
    Dump(clean, "text-edit-clean");
  }
  bold();

  // "Alpha" bigger; then its copy pasted after "Delta".
  const std::vector<Word> alpha = Pick(words, 1, {"Alpha"});
  ASSERT_EQ(alpha.size(), 1u);
  const SLPointF inAlpha = mid(alpha[0], 0.5f);
  w.DoubleClick(w.PagePoint(1, inAlpha.x, inAlpha.y));
  bigger();
  SendCopy(w);
  EXPECT_EQ(w.ClipboardText(), "Alpha");
  const std::vector<Word> delta = Pick(words, 1, {"Delta"});
  ASSERT_EQ(delta.size(), 1u);
  const SLPointF afterDelta = mid(delta[0], 0.99f);
  w.Click(w.PagePoint(1, afterDelta.x, afterDelta.y));
  const BLInputEvent paste{kBLInputCommand, SL::AtomOf("Paste"), 0, 0, 0};
  w.Render()->DispatchEvent(paste);
  Window::Pump();
  // The paste and the size change undone, the size change redone.
  document->Undo();
  document->Undo();
  document->Redo();
  Window::Pump();

  const std::string saved = wkt::WorkFolder() + "/edited.pdf";
  const std::wstring wide = conv::PathToWide(saved);
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                   nullptr};
  ASSERT_EQ(document->Save(&params), 0);

  std::string out;
  EXPECT_EQ(pk::test::RunTool({"qpdf", "--check", saved}, &out), 0) << out;
  out.clear();
  pk::test::RunTool({"pdfinfo", saved}, &out);
  EXPECT_NE(out.find("Pages:           3\n"), std::string::npos) << out;
  const auto pageText = [](const std::string& pdf, int page) {
    std::string text;
    pk::test::RunTool({"pdftotext", "-raw", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"}, &text);
    std::string squeezed;
    for (char c : text) {
      const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
      if (space && (squeezed.empty() || squeezed.back() == ' ')) continue;
      squeezed.push_back(space ? ' ' : c);
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    return squeezed;
  };
  EXPECT_EQ(pageText(saved, 2), "Alpha bxy\u00e9\u00dfta gamma Delta epsilon Turned words Note");
  EXPECT_EQ(pageText(saved, 1), pageText(file, 1));
  EXPECT_EQ(pageText(saved, 3), pageText(file, 3));
  out.clear();
  pk::test::RunTool({"pdffonts", saved}, &out);
  EXPECT_NE(out.find("Bold"), std::string::npos) << out;
  const std::vector<Word> after = PdfToTextWords(saved);
  const std::vector<Word> grown = Pick(after, 1, {"Alpha"});
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_GT(grown[0].box.y2 - grown[0].box.y1, alpha[0].box.y2 - alpha[0].box.y1);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<pk::test::XServer> server;
  for (int i = 1; i < argc; ++i) g_x11 = g_x11 || std::string(argv[i]) == "--x11";
  if (g_x11) {
    server = std::make_unique<pk::test::XServer>();
    // scripts/install-deps installs Xvfb and openbox: a server that does not
    // start is a failure.
    if (!server->StartKit()) {
      std::fprintf(stderr, "no X server: %s\n", server->Error().c_str());
      return 1;
    }
  }
  wkt::InstallEnvironment();
  if (!g_x11) {
    // New windows are fitted into the screen they open on, and the offscreen
    // platform's own screen is 800 x 600 device pixels: at two pixels a
    // point the window would be smaller than these checks were written for.
    // The screen they get is that of a high-density desktop.
    const std::string config = wkt::WriteFile(
        "offscreen-screens.json",
        R"({"screens": [{"name": "Offscreen", "x": 0, "y": 0, "width": 3200, "height": 2400, )"
        R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  }
  return RUN_ALL_TESTS();
}
