// The document library and the kit started once per test program on Qt's
// offscreen platform, and a window whose document area is a scroll view
// over a render window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pk/Window.h"
#include "ui/DocumentScrollView.h"
#include "ui/DocumentViewController.h"
#include "ui/PageRenderWindow.h"

namespace wkt {

inline const std::string kSecurityFixtures = std::string(ORLO_SOURCE_DIR) + "/ZUVI/src/docmodel/security/tests/data/";
inline constexpr uint32_t kBackground = 0xFF8C929Bu;

// Registers the environment that starts and stops the library.
void InstallEnvironment();
// A folder of this program's own for files the tests write.
const std::string& WorkFolder();
std::string WriteFile(const std::string& name, const std::string& bytes);
// A PDF of the objects, numbered from 1 with the catalog first, and its
// cross-reference table.
std::string WritePdf(const std::vector<std::string>& objects);
// A one-page PDF of size w x h points filled with the RGB colour given.
std::string ColourPdf(double w, double h, double r, double g, double b);

// A two-page PDF of size w x h points with the content streams given
// (Helvetica as /F1).
std::string TwoPagePdf(double w, double h, const std::string& content1, const std::string& content2);

struct Host {
  explicit Host(pk::Size size = {600, 500});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  // Runs the loop until no page renders and no paint waits for a while;
  // false when that did not come within the longest wait.
  bool Settle();
  // The window's pixels (device pixels, rows from the top).
  std::vector<uint32_t> Grab(int* w, int* h);

  ui::Ref<pk::Window> window;
  ui::Ref<UI::PDFDocumentViewController> controller;
  ui::Ref<UI::PDFDocumentScrollView> scroll;
  std::shared_ptr<UI::PageRenderWindow> render;
};

// Runs the loop until the render window's asynchronous open ended; false
// when it did not within the longest wait.
bool WaitForOpen(UI::PageRenderWindow& render);

// Answers the next password alert by typing `text` (when not empty) and
// pressing the button titled `button`; records whether OK was enabled
// before anything was typed.
void AnswerPassword(const std::u16string& text, const std::string& button, bool* okEnabledEmpty = nullptr);
// Answers the next wrong-password alert with its OK.
void AnswerWrongPassword();

uint32_t Rgb(uint32_t argb);

// A binary PPM image (P6, 8 bits), rows from the top.
struct PpmImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // 0xRRGGBB at (x, y).
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

// Reads a P6 file, header comments skipped; false for anything else.
bool ReadPpm(const std::string& path, PpmImage* out);

}  // namespace wkt
