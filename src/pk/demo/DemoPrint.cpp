// pk-demo print: open and save buttons showing the chosen paths, a
// three-page test view printed through the print panel (to a PDF file or a
// printer), the page-layout panel and the about panel. With --script the
// panels are answered by the test driver and the results printed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pk/Controls.h"
#include "pk/Graphics.h"
#include "pk/PanelTestDriver.h"
#include "pk/Panels.h"
#include "pk/Printing.h"
#include "pk/TestDriver.h"
#include "pk/Text.h"
#include "pk/TextEditing.h"
#include "pk/Window.h"

namespace {

template <class T, class... A>
ui::Ref<T> Make(A&&... a) {
  return ui::Ref<T>::Adopt(new T(std::forward<A>(a)...));
}

// The flush puts each result out before a panel blocks the program.
void Say(const std::string& what) {
  std::printf("%s\n", what.c_str());
  std::fflush(stdout);
}

// Each byte becomes one UTF-16 unit. Going through unsigned char keeps a byte above 0x7F from
// being sign-extended into a quite different unit.
std::u16string U16(const std::string& s) {
  std::u16string out;
  for (const unsigned char c : s) out.push_back(c);  // the demo's texts are ASCII
  return out;
}

constexpr pk::Rect kWindowRect{{200, 200}, {560, 200}};

// Three pages, each with its number and a frame; the current page shows
// where the print operation is.
class TestPages : public pk::View, public pk::Printable {
 public:
  // The view is the three 400 x 500 pages stacked on top of each other, 1,500 high in all.
  TestPages() : pk::View({{0, 0}, {400, 3 * 500}}) {}
  // Pages count from 1, so the range is 1 to 3 and RectForPage is written for those numbers.
  bool KnowsPageRange(pk::Range* r) override {
    r->location = 1;
    r->length = 3;
    return true;
  }
  // The first page is at the top, where y is largest: page 1 starts at 1000, page 2 at 500 and
  // page 3 at 0.
  pk::Rect RectForPage(int n) override { return {{0, double(3 - n) * 500}, {400, 500}}; }
  void DrawRect(const pk::Rect& dirty) override {
    pk::GraphicsContext* c = pk::GraphicsContext::Current();
    if (!c) return;
    // Undoes RectForPage: a y of 1000 gives 3 - 2 = 1, and 0 gives 3. This takes the dirty
    // rectangle to be one whole page, and all the drawing below is placed from its origin.
    const int n = 3 - int(dirty.origin.y / 500);
    c->SetStrokeColor(pk::Color::Black());
    c->SetLineWidth(2);
    c->StrokeRect({{dirty.origin.x + 10, dirty.origin.y + 10}, {380, 480}});
    c->SetFillColor(n == 1 ? pk::Color{0.8, 0.1, 0.1, 1} : n == 2 ? pk::Color{0.1, 0.6, 0.1, 1} : pk::Color{0.1, 0.2, 0.8, 1});
    // The square moves 100 to the right per page, to 40, 140 and 240, so the pages differ even
    // when printed without colour.
    c->FillRect({{dirty.origin.x + 40 + (n - 1) * 100, dirty.origin.y + 380}, {80, 80}});
    pk::TextAttributes a;
    ui::Ref<pk::Font> font = pk::Font::BoldSystemFont(36);
    // Only the plain pointer goes into the attributes, so the font's Ref has to live until
    // DrawText is done.
    a.font = font.get();
    pk::DrawText(U16("Page " + std::to_string(n) + " of 3"), a, {{dirty.origin.x + 40, dirty.origin.y + 200}, {320, 60}});
  }
};

// Carries out the five buttons' actions. Open and page layout wait for their answer on the spot,
// while save and print return at once and report from a callback; both callbacks use this object,
// so it has to outlive them.
struct Controller : pk::Responder {
  ui::Ref<pk::Window> window;
  ui::Ref<pk::TextField> shown;
  ui::Ref<TestPages> pages;
  // Prints the result and, once the text field exists, shows it there. The script also watches
  // that field to learn when printing is over.
  void Show(const std::string& text) {
    Say(text);
    if (shown) shown->SetStringValue(U16(text));
  }
  // These names must match the branches of TryToPerform and the actions that PrintDemo gives its
  // buttons.
  bool RespondsToAction(const ui::Selector& a) const override {
    return a.Name() == "open:" || a.Name() == "save:" || a.Name() == "print:" || a.Name() == "pageLayout:" ||
           a.Name() == "about:";
  }
  bool TryToPerform(const ui::Selector& a, ui::Object*) override {
    const std::string name = a.Name();
    if (name == "open:") {
      auto panel = pk::OpenPanel::Create();
      panel->SetAllowedFileTypes({"pdf"});
      panel->SetAllowsMultipleSelection(true);
      if (panel->RunModal() == pk::kFileHandlingPanelOKButton) {
        std::string all;
        for (const std::string& p : panel->Paths()) all += (all.empty() ? "" : ", ") + p;
        Show("open: " + all);
      } else {
        Show("open: cancelled");
      }
    } else if (name == "save:") {
      auto panel = pk::SavePanel::Create();
      panel->SetAllowedFileTypes({"pdf"});
      panel->SetNameFieldStringValue("Untitled");
      // The local panel goes out of scope before the sheet is answered. The copy captured by the
      // callback keeps the panel alive so that its path can still be read.
      ui::Ref<pk::SavePanel> hold = panel;
      panel->BeginSheetModalForWindow(window.get(), [this, hold](int code) {
        Show(code == pk::kFileHandlingPanelOKButton ? "save: " + hold->Path() : "save: cancelled");
      });
    } else if (name == "print:") {
      auto op = pk::PrintOperation::PrintOperationWithView(pages.get());
      op->GetPrintPanel()->SetOptions(0x2003F);
      op->SetCanSpawnSeparateThread(true);
      op->SetJobTitle("pk-demo test pages");
      op->RunOperationModalForWindow(window.get(), [this](pk::PrintOperation* done, bool ok) {
        const pk::PrintInfo* info = done->GetPrintInfo();
        // An empty printer name means the pages went to a file, so the save path is shown instead.
        Show(ok ? "printed to " + (info->PrinterName().empty() ? info->SavePath() : "printer " + info->PrinterName())
                : "print: " + done->Error());
        // Comes last, because the print info and the error text above are read from the operation.
        done->CleanUpOperation();
      });
    } else if (name == "pageLayout:") {
      auto layout = pk::PageLayout::Create();
      if (layout->RunModalWithPrintInfo() == pk::kPrintPanelOK) {
        // The chosen paper is read back from the shared print info, not from the panel.
        const pk::PrintInfo* info = pk::PrintInfo::SharedPrintInfo();
        const pk::Size s = info->PaperSize();
        Show("paper " + (info->PaperName().empty() ? std::string("custom") : info->PaperName()) + " " +
             std::to_string(int(s.width)) + " x " + std::to_string(int(s.height)) +
             (info->Orientation() == pk::PaperOrientation::Landscape ? " landscape" : " portrait"));
      }
    } else if (name == "about:") {
      pk::Window* about = pk::AboutPanel::Show();
      Show("about: " + (about ? about->Title() : std::string("not shown")));
    }
    return true;
  }
};

// Each answer is queued before its action is sent, since a modal panel would otherwise wait with
// nobody to answer it. All files go into a fresh temporary directory.
void Script(Controller& c) {
  // A writable array and not a pointer to a literal, because mkdtemp writes the final name over
  // the X's.
  char tmpl[] = "/tmp/pk-demo-print-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string doc = dir + "/document.pdf";
  if (FILE* f = std::fopen(doc.c_str(), "w")) {
    std::fputs("%PDF-1.4\n", f);
    std::fclose(f);
  }
  using pk::test::AnswerFilePanel;
  using pk::test::AnswerPrintPanel;
  Say("-- open, answered with " + doc);
  AnswerFilePanel([&](pk::SavePanel* p) {
    // The cast holds because the next panel to open is the one from "open:", which creates an
    // OpenPanel.
    static_cast<pk::OpenPanel*>(p)->SetChosenPaths({doc});
    p->Ok();
  });
  c.TryToPerform(ui::Selector("open:"), nullptr);
  Say("-- save, answered with the name \"copy\" in " + dir);
  AnswerFilePanel([&](pk::SavePanel* p) {
    p->SetDirectory(dir);
    p->SetNameFieldStringValue("copy");
    p->Ok();
  });
  c.TryToPerform(ui::Selector("save:"), nullptr);
  // Saving uses a sheet, so the action has returned before the answer is applied. Without this
  // wait the page layout step could start with the sheet still open.
  pk::test::ProcessUntil([&] { return pk::test::PendingPanelAnswers() == 0; });
  pk::test::RunUntilIdle();
  Say("-- page layout, answered with A4 landscape");
  AnswerPrintPanel([](pk::PrintPanel* p) {
    p->Choices()->SetPaperName("A4");
    p->Choices()->SetOrientation(pk::PaperOrientation::Landscape);
    p->Ok();
  });
  c.TryToPerform(ui::Selector("pageLayout:"), nullptr);
  const std::string out = dir + "/pages.pdf";
  Say("-- print, answered with the file " + out);
  bool printed = false;
  AnswerPrintPanel([&](pk::PrintPanel* p) {
    // With the printer name empty, the result line shows the save path.
    p->Choices()->SetPrinterName("");
    p->Choices()->SetSavePath(out);
    p->Ok();
  });
  c.TryToPerform(ui::Selector("print:"), nullptr);
  // Waits for both the file and the result text, as the file can appear before the callback has
  // run. The field still holds the "paper" line until then, so the prefix "print" cannot match too
  // early. If no file turns up, the limit ends the wait.
  pk::test::ProcessUntil([&] {
    printed = access(out.c_str(), F_OK) == 0;
    return printed && c.shown && pk::UTF8(c.shown->StringValue()).rfind("print", 0) == 0;
  }, 20000);
  pk::test::RunUntilIdle();
  Say("-- about");
  c.TryToPerform(ui::Selector("about:"), nullptr);
  if (pk::Window* about = pk::AboutPanel::Current()) about->Close();
  Say("(the files are in " + dir + ")");
}

}  // namespace

int PrintDemo(bool script) {
  if (script) pk::test::UseOffscreenPlatform();
  pk::Application* app = pk::Application::Shared();
  // Held through a Ref from the start, as the buttons take it as their target and the panel
  // callbacks use it later.
  ui::Ref<Controller> held = Make<Controller>();
  Controller& controller = *held;
  auto window = pk::Window::Create(kWindowRect);
  window->SetTitle("pk-demo print");
  controller.window = window;
  controller.pages = Make<TestPages>();
  auto content = Make<pk::View>(pk::Rect{{0, 0}, kWindowRect.size});
  content->SetLayerBackgroundColor(0xFFF4F4F4u);
  window->SetContentView(content.get());
  const char* const titles[] = {"Open…", "Save…", "Print…", "Page Setup…", "About"};
  const char* const actions[] = {"open:", "save:", "print:", "pageLayout:", "about:"};
  for (int i = 0; i < 5; ++i) {
    // Buttons start at 20, 126, 232, 338 and 444, with gaps of 6; the last ends at 544, inside the
    // window's 560. The 106.0 makes the sum a double, which the braces need to avoid a narrowing
    // conversion.
    auto b = Make<pk::Button>(pk::Rect{{20 + i * 106.0, 140}, {100, 28}});
    std::u16string title;
    for (const char* p = titles[i]; *p;) {
      // The titles hold one non-ASCII character, the ellipsis.
      if (static_cast<unsigned char>(*p) == 0xE2) {
        title.push_back(u'\u2026');
        // The ellipsis is three bytes in UTF-8 (E2 80 A6) but one UTF-16 unit, so the pointer
        // skips all three. The loop has no step of its own; each branch must advance it.
        p += 3;
      } else {
        title.push_back(char16_t(*p++));
      }
    }
    b->SetTitle(title);
    b->SetTarget(held.get());
    b->SetAction(ui::Selector(actions[i]));
    content->AddSubview(b.get());
  }
  controller.shown = Make<pk::TextField>(pk::Rect{{20, 40}, {520, 80}});
  controller.shown->SetEditable(false);
  controller.shown->SetStringValue(u"Choose a file, save, print the three test pages, set up the page.");
  content->AddSubview(controller.shown.get());
  window->MakeKeyAndOrderFront();
  if (script) {
    // Runs only after the pages and the text field are in place, since printing needs the one and
    // the wait for its result reads the other.
    Script(controller);
    window->Close();
    pk::test::RunUntilIdle();
    return 0;
  }
  app->Run();
  return 0;
}
