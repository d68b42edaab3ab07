#include <QString>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "KitInternal.h"
#include "pk/Controls.h"
#include "pk/Foundation.h"
#include "pk/Panels.h"
#include "pk/Text.h"
#include "pk/TextEditing.h"
#include "pk/Window.h"

namespace pk {

namespace {
// Credits larger than this are not read.
constexpr size_t kMaxRtfBytes = 4u << 20;
// Groups nested deeper than this are read as if flat.
constexpr size_t kMaxRtfDepth = 256;

std::u16string U16(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }

// Windows-1252's characters for 0x80..0x9F (0 where it has none).
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Outside 0x80..0x9F the byte equals its Unicode code. Inside, 0x93 gives U+201C, while 0x81 has a
// zero entry and gives a question mark.
char16_t FromCp1252(unsigned c) {
  constexpr unsigned kHighFirst = 0x80, kHighLast = 0x9F;
  if (c >= kHighFirst && c <= kHighLast) return kCp1252High[c - kHighFirst] ? kCp1252High[c - kHighFirst] : u'?';
  return char16_t(c);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// The credits as runs of one style each, wrapping between runs.
class CreditsView : public View {
 public:
  CreditsView(Rect frame, std::vector<RichRun> runs) : View(frame), runs_(std::move(runs)) {
    // Flipped, so that y grows downwards and DrawRect can add line heights to move to the next
    // line.
    SetFlipped(true);
    SetIdentifier("about-credits");
  }
  // The pen position carries over between runs, so different styles can share a line. Everything
  // is laid out whatever rectangle is asked for, since each position depends on the text before
  // it.
  void DrawRect(const Rect&) override {
    const double width = Bounds().size.width;
    double x = 0, y = 0, line = 0;
    for (const RichRun& run : runs_) {
      unsigned traits = 0;
      if (run.bold) traits |= kBoldFontMask;
      if (run.italic) traits |= kItalicFontMask;
      ui::Ref<Font> base = Font::SystemFont(kSmallSystemFontSize);
      ui::Ref<Font> font = traits ? base->WithTraits(traits) : base;
      TextAttributes a;
      a.font = font ? font.get() : base.get();
      a.wrap = false;
      size_t start = 0;
      while (start <= run.text.size()) {
        const size_t nl = run.text.find(u'\n', start);
        const std::u16string piece = run.text.substr(start, nl == std::u16string::npos ? nl : nl - start);
        if (!piece.empty()) {
          const Size s = MeasureText(piece, a, 0);
          // A piece wraps as a whole and is never split: with a width of 268, one 100 wide at x =
          // 200 would end at 300 and moves down. At x = 0 it stays, as a new line gives no more
          // room.
          if (x > 0 && x + s.width > width) {
            x = 0;
            y += line;
            line = 0;
          }
          DrawText(piece, a, {{x, y}, {std::max(0.0, width - x), s.height}});
          x += s.width;
          line = std::max(line, s.height);
        }
        if (nl == std::u16string::npos) break;
        x = 0;
        // A blank line has drawn nothing to take its height from, so an X in the run's font is
        // measured.
        y += line > 0 ? line : MeasureText(u"X", a, 0).height;
        line = 0;
        start = nl + 1;
      }
    }
  }
  std::u16string Text() const { return RichText(runs_); }

 private:
  std::vector<RichRun> runs_;
};

// The frame's height of 18 equals kLine in Show, which spaces the rows by it; change both
// together.
ui::Ref<TextField> Label(const std::u16string& text, double width, bool bold, const char* id) {
  auto field = ui::Ref<TextField>::Adopt(new TextField({{0, 0}, {width, 18}}));
  field->SetEditable(false);
  field->SetSelectable(true);
  field->SetBezeled(false);
  field->SetDrawsBackground(false);
  field->SetAlignment(TextAlignment::Center);
  ui::Ref<Font> f = bold ? Font::BoldSystemFont(kSystemFontSize) : Font::SystemFont(kSmallSystemFontSize);
  field->SetFont(f.get());
  field->SetStringValue(text);
  field->SetIdentifier(id);
  return field;
}

ui::Ref<Window> gAbout;
}  // namespace

// Understands text, bold, italic and a few special characters. Unknown control words are dropped
// but the text around them stays. Input without the RTF signature becomes one plain run.
std::vector<RichRun> ReadRtf(const std::string& bytes) {
  std::vector<RichRun> runs;
  if (bytes.size() > kMaxRtfBytes) {
    Log("credits larger than " + std::to_string(kMaxRtfBytes) + " bytes are not read");
    return runs;
  }
  if (bytes.compare(0, 5, "{\\rtf") != 0) {
    // Not RTF: the file's text as it is.
    if (!bytes.empty()) runs.push_back({U16(bytes), false, false});
    return runs;
  }
  // An opening brace copies this state and the closing one drops the copy, so bold set inside a
  // group ends with it, and skip also covers the groups nested inside.
  struct State {
    bool bold = false, italic = false, skip = false;
    int skipAfterUnicode = 1;
  };
  std::vector<State> stack{State{}};
  size_t flatDepth = 0;
  const auto emit = [&](char16_t c) {
    const State& s = stack.back();
    if (s.skip) return;
    if (runs.empty() || runs.back().bold != s.bold || runs.back().italic != s.italic)
      runs.push_back({u"", s.bold, s.italic});
    runs.back().text.push_back(c);
  };
  int pendingSkip = 0;  // fallback characters after \u
  // Destinations whose text is not shown.
  static const char* const kSkipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer",
                                         "object", "listtable", "listoverridetable", "generator", "expandedcolortbl"};
  size_t i = 0;
  const size_t n = bytes.size();
  bool groupStart = false;
  while (i < n) {
    const char c = bytes[i];
    if (c == '{') {
      // Past the limit groups are only counted, which bounds the stack. Their closing braces use
      // up that count first, so the outer groups still pair with the right braces.
      if (stack.size() < kMaxRtfDepth)
        stack.push_back(stack.back());
      else
        ++flatDepth;
      groupStart = true;
      ++i;
      continue;
    }
    if (c == '}') {
      // The bottom state is never popped, so a stray closing brace cannot leave stack.back()
      // without an element.
      if (flatDepth > 0)
        --flatDepth;
      else if (stack.size() > 1)
        stack.pop_back();
      groupStart = false;
      ++i;
      continue;
    }
    // True only for what directly follows an opening brace; the words in kSkipped hide text there
    // and are ignored elsewhere.
    const bool atGroupStart = groupStart;
    groupStart = false;
    if (c == '\\') {
      if (i + 1 >= n) break;
      const char d = bytes[i + 1];
      if (std::isalpha(static_cast<unsigned char>(d))) {
        size_t j = i + 1;
        while (j < n && std::isalpha(static_cast<unsigned char>(bytes[j]))) ++j;
        const std::string word = bytes.substr(i + 1, j - i - 1);
        bool hasParam = false;
        long param = 0;
        bool negative = false;
        if (j < n && bytes[j] == '-') {
          negative = true;
          ++j;
        }
        constexpr long kParamLimit = 1L << 20;
        while (j < n && std::isdigit(static_cast<unsigned char>(bytes[j]))) {
          hasParam = true;
          param = std::min(kParamLimit, param * 10 + (bytes[j] - '0'));
          ++j;
        }
        if (negative) param = -param;
        if (j < n && bytes[j] == ' ') ++j;
        i = j;
        State& s = stack.back();
        if (word == "b") {
          s.bold = !hasParam || param != 0;
        } else if (word == "i") {
          s.italic = !hasParam || param != 0;
        } else if (word == "plain") {
          s.bold = s.italic = false;
        } else if (word == "par" || word == "line") {
          emit(u'\n');
        } else if (word == "tab") {
          emit(u'\t');
        } else if (word == "uc") {
          s.skipAfterUnicode = int(std::clamp(param, 0L, 8L));
        } else if (word == "u") {
          constexpr long kUnitRange = 0x10000;
          emit(char16_t(param < 0 ? param + kUnitRange : param));
          pendingSkip = s.skipAfterUnicode;
        } else if (atGroupStart &&
                   std::any_of(std::begin(kSkipped), std::end(kSkipped), [&](const char* k) { return word == k; })) {
          s.skip = true;
        }
        continue;
      }
      if (d == '*') {
        // An optional destination: not shown.
        stack.back().skip = true;
        i += 2;
        continue;
      }
      if (d == '\'') {
        const int hi = i + 2 < n ? HexDigit(bytes[i + 2]) : -1;
        const int lo = i + 3 < n ? HexDigit(bytes[i + 3]) : -1;
        i += 2;
        if (hi >= 0 && lo >= 0) {
          i += 2;
          if (pendingSkip > 0)
            --pendingSkip;
          else
            emit(FromCp1252(unsigned(hi * 16 + lo)));
        }
        continue;
      }
      i += 2;
      if (d == '\\' || d == '{' || d == '}') {
        if (pendingSkip > 0)
          --pendingSkip;
        else
          emit(char16_t(d));
      } else if (d == '~') {
        emit(u'\u00A0');
      } else if (d == '_') {
        emit(u'-');
      } else if (d == '\n' || d == '\r') {
        emit(u'\n');
      }
      continue;
    }
    ++i;
    // Bare line breaks only lay out the source. They are dropped before the fallback check, so
    // they do not use up pendingSkip.
    if (c == '\n' || c == '\r') continue;
    if (pendingSkip > 0) {
      --pendingSkip;
      continue;
    }
    // Text bytes are UTF-8 here when they are not 7-bit (a Latin-1 byte
    // that is not valid UTF-8 is taken as Windows-1252).
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      emit(char16_t(u));
      continue;
    }
    // The lead byte gives the sequence's length, 0 where it cannot start one. i already stands one
    // past that byte, hence i - 1. C3 A9 is one character of length 2; E9 before a plain letter
    // fails the continuation test.
    size_t len = (u & 0xE0) == 0xC0 ? 2 : (u & 0xF0) == 0xE0 ? 3 : (u & 0xF8) == 0xF0 ? 4 : 0;
    bool valid = len > 0 && i - 1 + len <= n;
    for (size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(bytes[i - 1 + k]) & 0xC0) == 0x80;
    if (!valid) {
      emit(FromCp1252(u));
      continue;
    }
    for (char16_t unit : U16(bytes.substr(i - 1, len))) emit(unit);
    i += len - 1;
  }
  // Trailing paragraph marks add nothing to show.
  while (!runs.empty() && !runs.back().text.empty() && runs.back().text.back() == u'\n') {
    // Emptied runs are removed so that the loop goes on to newlines ending the run before.
    runs.back().text.pop_back();
    if (runs.back().text.empty()) runs.pop_back();
  }
  return runs;
}

std::u16string RichText(const std::vector<RichRun>& runs) {
  std::u16string out;
  for (const RichRun& r : runs) out += r.text;
  return out;
}

AboutPanel::Info AboutPanel::BundleInfo() {
  Info info;
  info.displayName = Application::BundleName();
  info.version = Application::BundleVersion();
  // The short version is the release's first two numbers.
  const size_t firstDot = info.version.find('.');
  const size_t secondDot = firstDot == std::string::npos ? std::string::npos : info.version.find('.', firstDot + 1);
  // 1.2.3 is cut at its second dot to 1.2; with fewer than two dots the position is npos and the
  // whole version stays.
  info.shortVersion = info.version.substr(0, secondDot);
  info.copyright = "Copyright \xC2\xA9 The " + info.displayName + " developers";
  const std::string bin = ExecutableFolder();
  const std::string icon = bin + "/../share/icons/hicolor/128x128/apps/orlopdf.png";
  if (Readable(icon)) info.iconPath = icon;
  const std::string credits = bin + "/../Resources/Credits.rtf";
  if (Readable(credits)) info.creditsPath = credits;
  return info;
}

Window* AboutPanel::Current() {
  if (gAbout && gAbout->IsClosed()) gAbout = nullptr;
  return gAbout.get();
}

Window* AboutPanel::Show(const Info& given) {
  const Info bundle = BundleInfo();
  Info info = given;
  if (info.displayName.empty()) info.displayName = bundle.displayName;
  if (info.version.empty()) info.version = bundle.version;
  if (info.shortVersion.empty()) info.shortVersion = bundle.shortVersion;
  // An open panel is only brought forward; the details passed in this time are not applied to it.
  if (Window* shown = Current()) {
    shown->MakeKeyAndOrderFront();
    return shown;
  }
  std::vector<RichRun> credits;
  if (!info.creditsPath.empty()) {
    std::ifstream in(info.creditsPath, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size >= 0 && size_t(size) <= kMaxRtfBytes) {
      in.seekg(0);
      std::string bytes(size_t(size), '\0');
      in.read(bytes.data(), size);
      credits = ReadRtf(bytes);
    } else {
      Log("the credits file is too large to show");
    }
  }
  constexpr double kWidth = 300, kMargin = 16, kIcon = 64, kGap = 6, kLine = 18, kCreditsHeight = 120;
  // 16 + 64 + 6 + 3 * 24 + 16 = 174, or 300 with the 126 for credits. Keep it in step with y
  // below, which drops 80 for the icon, 24 a label and 126 for credits, ending at 22 either way.
  const double height = kMargin + kIcon + kGap + 3 * (kLine + kGap) + (credits.empty() ? 0 : kCreditsHeight + kGap) + kMargin;
  ui::Ref<Panel> panel = Panel::Create({{0, 0}, {kWidth, height}}, kTitledWindowMask | kClosableWindowMask);
  panel->SetTitle("About " + info.displayName);
  auto content = ui::Ref<View>::Adopt(new View({{0, 0}, {kWidth, height}}));
  panel->SetContentView(content.get());
  double y = height - kMargin - kIcon;
  if (ui::Ref<Image> image = info.iconPath.empty() ? ui::Ref<Image>() : Image::FromFile(info.iconPath)) {
    auto icon = ui::Ref<Button>::Adopt(new Button({{(kWidth - kIcon) / 2, y}, {kIcon, kIcon}}));
    icon->SetBordered(false);
    icon->SetImage(image.get());
    icon->SetImagePosition(ImagePosition::ImageOnly);
    // A disabled, borderless button serves as a plain picture. Its space stays reserved when there
    // is no image, since y starts at the icon's bottom edge.
    icon->SetEnabled(false);
    icon->SetIdentifier("about-icon");
    content->AddSubview(icon.get());
  }
  const double textWidth = kWidth - 2 * kMargin;
  const auto place = [&](ui::Ref<TextField> f) {
    y -= kGap + kLine;
    f->SetFrameOrigin({kMargin, y});
    content->AddSubview(f.get());
  };
  place(Label(U16(info.displayName), textWidth, true, "about-name"));
  // Reads for instance Version 1.2 (1.2.3); a given applicationVersion replaces the part before
  // the brackets.
  const std::string versionLine = info.applicationVersion.empty() ? "Version " + info.shortVersion : info.applicationVersion;
  place(Label(U16(versionLine + " (" + info.version + ")"), textWidth, false, "about-version"));
  place(Label(U16(info.copyright), textWidth, false, "about-copyright"));
  if (!credits.empty()) {
    y -= kGap + kCreditsHeight;
    auto view = ui::Ref<CreditsView>::Adopt(new CreditsView({{kMargin, y}, {textWidth, kCreditsHeight}}, credits));
    content->AddSubview(view.get());
  }
  panel->Center();
  panel->MakeKeyAndOrderFront();
  gAbout = ui::Ref<Window>(panel.get());
  return panel.get();
}

}  // namespace pk
