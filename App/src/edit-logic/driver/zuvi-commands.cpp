// zuvi-commands: the edit module's text commands run by name through a
// document's command stack, then undone and redone, and the file saved.
//
//   zuvi-commands [--undo N] [--redo N] IN OUT STEP...
//
// IN is opened through the document manager; each STEP runs through
// BLDocument::Do; then the last N commands are undone (--undo) and N of them
// redone (--redo); the document is saved to OUT. A position is a character
// number on the step's page as `zuvi-dump chars` numbers them, or P:N for
// character N of page P (pages counted from 0); the end of a page is its
// character count. A position past a page's text, or on a page without
// text, refuses its step.
//
//   InsertChar PAGE AT CODE            CODE decimal or 0x hexadecimal
//   InsertText PAGE AT TEXT
//   DeleteCharsRange PAGE FROM TO
//   ReplaceText PAGE FROM TO TEXT
//   ChangeFont PAGE FROM TO FAMILY     an installed TrueType family
//   ChangeFontStyle PAGE FROM TO STYLE 0 regular, 1 bold, 2 italic, 3 both
//   ChangeFontSize PAGE FROM TO SIZE
//   ChangeTextColor PAGE FROM TO AARRGGBB
//   MergeTextBlocks PAGE FROM TO
//   TransformTextBlock PAGE BLOCK X Y ANGLE WIDTH HEIGHT SCALE REFLECTED
//   NewTextBlock PAGE X Y SIZE
//   DeleteTextBlock PAGE BLOCK
//
// Typed text takes the font of the character at the position (the one
// before it at the end of a page). Each step prints "NAME ok", with the
// caret result as "caret P:N P:N fallback 0|1" or the merged range as
// "range P:N P:N". A refused step prints "NAME failed CODE: MESSAGE" and
// nothing is saved.
//
// Exit codes: 0 done; 1 a step, an undo, a redo or the save failed; 2 bad
// arguments or a file that does not open.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DriverArgs.h"
#include "DriverStartup.h"
#include "ManagedDocument.h"
#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "bl/TextCommands.h"
#include "caret_commands.h"
#include "service-common/task.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

using driver::kExitFailed;
using driver::kExitOk;
using driver::kExitUnusable;

constexpr int kMaxCount = 1 << 20;
constexpr int kDecimal = 10;
constexpr int kHex = 16;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr PDFontFormat kTrueTypeFamily = 1;

struct Shape {
  const char* name;
  int operands;  // after PAGE
};
constexpr Shape kShapes[] = {{"InsertChar", 2},       {"InsertText", 2},      {"DeleteCharsRange", 2},
                             {"ReplaceText", 3},      {"ChangeFont", 3},      {"ChangeFontStyle", 3},
                             {"ChangeFontSize", 3},   {"ChangeTextColor", 3}, {"MergeTextBlocks", 2},
                             {"TransformTextBlock", 8}, {"NewTextBlock", 3},  {"DeleteTextBlock", 1}};

struct Step {
  std::string name;
  int page = 0;
  std::vector<std::string> operands;
};

struct Options {
  int undo = 0;
  int redo = 0;
  std::string in, out;
  std::vector<Step> steps;
};

const char kUsage[] =
    "usage: zuvi-commands [--undo N] [--redo N] IN OUT STEP...\n"
    "       zuvi-commands --help\n"
    "Runs the text commands STEP... on IN through its command stack, undoes the last N of them and redoes N,\n"
    "then saves to OUT. A position AT, FROM or TO is a character number on the page, or P:N (pages from 0).\n"
    "  --undo N        the last N commands are undone (0)\n"
    "  --redo N        then N of them are redone (0)\n"
    "  --help, -h      this text (before IN)\n"
    "Steps:\n"
    "  InsertChar PAGE AT CODE            CODE decimal or 0x hexadecimal\n"
    "  InsertText PAGE AT TEXT\n"
    "  DeleteCharsRange PAGE FROM TO\n"
    "  ReplaceText PAGE FROM TO TEXT\n"
    "  ChangeFont PAGE FROM TO FAMILY     an installed TrueType family\n"
    "  ChangeFontStyle PAGE FROM TO STYLE 0 regular, 1 bold, 2 italic, 3 both\n"
    "  ChangeFontSize PAGE FROM TO SIZE\n"
    "  ChangeTextColor PAGE FROM TO AARRGGBB\n"
    "  MergeTextBlocks PAGE FROM TO\n"
    "  TransformTextBlock PAGE BLOCK X Y ANGLE WIDTH HEIGHT SCALE REFLECTED\n"
    "  NewTextBlock PAGE X Y SIZE\n"
    "  DeleteTextBlock PAGE BLOCK\n"
    "Exit codes: 0 done; 1 a step, an undo, a redo or the save failed; 2 bad arguments or a file that does not open.\n";

// The options come before IN: a step's text may be "-h".
int OptionsEnd(int argc, char** argv) {
  int i = 1;
  while (i < argc && argv[i][0] == '-') i += 2;
  return i < argc ? i : argc;
}

bool Parse(int argc, char** argv, Options* o) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
    if (i + 1 >= argc) return false;
    int* target = std::strcmp(argv[i], "--undo") == 0 ? &o->undo : std::strcmp(argv[i], "--redo") == 0 ? &o->redo : nullptr;
    if (!target || !driver::ParseInt(argv[i + 1], 0, kMaxCount, target)) return false;
  }
  if (i + 2 > argc) return false;
  o->in = argv[i++];
  o->out = argv[i++];
  while (i < argc) {
    const Shape* shape = nullptr;
    for (const Shape& s : kShapes)
      if (std::strcmp(argv[i], s.name) == 0) shape = &s;
    if (!shape || i + 1 + shape->operands >= argc) return false;
    Step step;
    step.name = shape->name;
    if (!driver::ParseInt(argv[i + 1], 0, kMaxCount, &step.page)) return false;
    for (int k = 0; k < shape->operands; ++k) step.operands.push_back(argv[i + 2 + k]);
    o->steps.push_back(step);
    i += 2 + shape->operands;
  }
  return !o->steps.empty() && o->redo <= o->undo;
}

[[noreturn]] void Bad(const std::string& what) {
  throw ServiceObjectException(SOResult::kInvalidArgument, conv::a2w("bad " + what), "zuvi-commands");
}

long Integer(const std::string& text, int base = kDecimal) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, base);
  if (text.empty() || *end || errno) Bad("number " + text);
  return v;
}

// Any number strtof reads, NaN and infinities too: the commands judge them.
float Real(const std::string& text) {
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (text.empty() || *end) Bad("number " + text);
  return v;
}

class Runner {
 public:
  explicit Runner(BLDocument* document) : document_(document) { document_->GetPDDoc(&doc_); }

  ZUVI::Page PageAt(long index) const {
    if (index < 0 || index > INT32_MAX) Bad("page");
    _PDPageRec* raw = nullptr;
    document_->GetPage(static_cast<unsigned>(index), &raw);
    return ZUVI::Page(raw, true);
  }

  // "N" on the step's page, or "P:N".
  ZUVI::CharIterator Position(const Step& step, const std::string& text) const {
    long page = step.page;
    std::string number = text;
    if (const auto colon = text.find(':'); colon != std::string::npos) {
      page = Integer(text.substr(0, colon));
      number = text.substr(colon + 1);
    }
    const long n = Integer(number);
    if (n < 0 || n > INT32_MAX) Bad("position " + text);
    const ZUVI::Page p = PageAt(page);
    int32_t blocks = 0;
    if (ZUVI_READ(PDPageGetNumTextBlocks)(p.get(), &blocks) != PDResultOK || blocks <= 0)
      throw ServiceObjectException(SOResult::kNotFound, conv::a2w("page " + std::to_string(page) + " has no text"),
                                   "zuvi-commands");
    ZUVI::CharIterator it = ZUVI::CharIteratorFactory::CreateBeginPage(p.get());
    const ZUVI::CharIterator end = ZUVI::CharIteratorFactory::CreateEndPage(p.get());
    for (long k = 0; k < n; ++k) {
      if (!(it < end))
        throw ServiceObjectException(SOResult::kIndexOutOfRange,
                                     conv::a2w("position " + text + " is past the " + std::to_string(k) +
                                               " characters of page " + std::to_string(page)),
                                     "zuvi-commands");
      ++it;
    }
    return it;
  }

  std::string Name(const ZUVI::CharIterator& it) const {
    int32_t page = -1;
    if (ZUVI_READ(PDECharIteratorGetPageIndex)(it.getHandle(), &page) != PDResultOK) return "?";
    int32_t count = 0;
    ZUVI_DOC(PDDocGetNumPages)(doc_, &count);
    if (page >= count) return "end";
    const ZUVI::Page p = PageAt(page);
    long n = 0;
    for (ZUVI::CharIterator walk = ZUVI::CharIteratorFactory::CreateBeginPage(p.get()); walk < it; ++walk) ++n;
    return std::to_string(page) + ":" + std::to_string(n);
  }

  // The font of the character at the position, or of the one before it.
  BLFontContext FontAt(const ZUVI::CharIterator& at) const {
    BLFontContext font{SL::kNoAtom, 0, 0, 0.0f, kOpaqueBlack};
    PDFontInfo info{SL::kNoAtom, 0, 0};
    float size = 0;
    uint32_t color = kOpaqueBlack;
    ZUVI::CharIterator probe = at;
    if (ZUVI_READ(PDECharIteratorGetFontInfo)(probe.getHandle(), &info, &size, &color) != PDResultOK) {
      if (probe == ZUVI::CharIteratorFactory::CreateBeginDocument(doc_)) return font;
      --probe;
      if (ZUVI_READ(PDECharIteratorGetFontInfo)(probe.getHandle(), &info, &size, &color) != PDResultOK) return font;
    }
    return BLFontContext{info.familyAtom, static_cast<PDFontStyle>(info.style), static_cast<PDFontFormat>(info.fontType),
                         size, color};
  }

  void Run(const Step& s) {
    const auto& o = s.operands;
    ResultHolder* raw = nullptr;
    const uint32_t atom = Atom(s.name.c_str());
    std::string shown = s.name + " ok";
    if (s.name == "InsertChar") {
      InsertCharParams p{document_, Position(s, o[0]), {}, static_cast<wchar_t>(Integer(o[1], 0))};
      p.font = FontAt(p.position);
      document_->Do(atom, &p, &raw);
    } else if (s.name == "InsertText") {
      InsertTextParams p{document_, Position(s, o[0]), {}, conv::details::utf2w_conv(o[1]).str()};
      p.font = FontAt(p.position);
      document_->Do(atom, &p, &raw);
    } else if (s.name == "DeleteCharsRange") {
      DeleteCharsRangeParams p{document_, Position(s, o[0]), Position(s, o[1])};
      document_->Do(atom, &p, &raw);
    } else if (s.name == "ReplaceText") {
      ReplaceTextParams p{document_, Position(s, o[0]), Position(s, o[1]), {}, conv::details::utf2w_conv(o[2]).str()};
      p.font = FontAt(p.start < p.end ? p.start : p.end);
      document_->Do(atom, &p, &raw);
    } else if (s.name == "ChangeFont") {
      ChangeFontParams p{document_, Position(s, o[0]), Position(s, o[1]), Atom(o[2].c_str()), kTrueTypeFamily};
      document_->Do(atom, &p, &raw);
    } else if (s.name == "ChangeFontStyle") {
      ChangeFontStyleParams p{{document_, Position(s, o[0]), Position(s, o[1])}, static_cast<PDFontStyle>(Integer(o[2]))};
      document_->Do(atom, &p, &raw);
    } else if (s.name == "ChangeFontSize") {
      ChangeFontSizeParams p{{document_, Position(s, o[0]), Position(s, o[1])}, Real(o[2])};
      document_->Do(atom, &p, &raw);
    } else if (s.name == "ChangeTextColor") {
      ChangeTextColorParams p{{document_, Position(s, o[0]), Position(s, o[1])},
                              static_cast<uint32_t>(std::strtoul(o[2].c_str(), nullptr, kHex))};
      document_->Do(atom, &p, &raw);
    } else if (s.name == "MergeTextBlocks") {
      CaretCommandData p{document_, Position(s, o[0]), Position(s, o[1])};
      document_->Do(atom, &p, &raw);
      const auto holder = Ptr<ResultHolder>::Attach(raw);
      raw = nullptr;
      ZUVI::CharRange range;
      if (holder && holder->GetResult(&range) == SOResult::kOk)
        shown += "\nrange " + Name(range.Begin()) + " " + Name(range.End());
    } else if (s.name == "TransformTextBlock") {
      TransformTextBlockData p{document_, static_cast<uint32_t>(s.page), static_cast<uint32_t>(Integer(o[0])),
                               Real(o[1]), Real(o[2]), Real(o[3]), Real(o[4]), Real(o[5]), Integer(o[6]) != 0,
                               Integer(o[7]) != 0};
      document_->Do(atom, &p, &raw);
    } else if (s.name == "NewTextBlock") {
      NewTextBlockParams p{document_, static_cast<uint32_t>(s.page), SLPointF{Real(o[0]), Real(o[1])},
                           BLFontContext{SL::kNoAtom, 0, 0, Real(o[2]), kOpaqueBlack}};
      document_->Do(atom, &p, &raw);
    } else {
      const ZUVI::Page page = PageAt(s.page);
      _PDETextBlockRec* block = nullptr;
      ZUVI_READ(PDPageGetTextBlock)(page.get(), static_cast<int32_t>(Integer(o[0])), &block);
      DeleteTextBlockParams p{document_, static_cast<uint32_t>(s.page), TextBlockHolder(block, true)};
      document_->Do(atom, &p, &raw);
    }
    const auto holder = Ptr<ResultHolder>::Attach(raw);
    CaretCommandResult result;
    if (holder && holder->GetResult(&result) == SOResult::kOk)
      shown += "\ncaret " + Name(result.first) + " " + Name(result.second) + " fallback " +
               (result.fontFallback ? "1" : "0");
    std::printf("%s\n", shown.c_str());
  }

 private:
  static uint32_t Atom(const char* name) {
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString(name, &atom);
    return atom;
  }
  BLDocument* document_;
  _PDDocRec* doc_ = nullptr;
};

int Work(BLDocument* document, const Options& o) {
  Runner runner(document);
  for (const Step& s : o.steps) {
    try {
      runner.Run(s);
    } catch (const ServiceObjectException& e) {
      const ServiceObjectException& inner = e.Innermost();
      std::printf("%s failed %d: %ls\n", s.name.c_str(), inner.GetCode(), inner.GetMessage().c_str());
      return kExitFailed;
    }
  }
  try {
    for (int k = 0; k < o.undo; ++k) document->Undo();
    for (int k = 0; k < o.redo; ++k) document->Redo();
  } catch (const ServiceObjectException& e) {
    const ServiceObjectException& inner = e.Innermost();
    std::printf("undo/redo failed %d: %ls\n", inner.GetCode(), inner.GetMessage().c_str());
    return kExitFailed;
  }
  const std::wstring target = conv::details::utf2w_conv(o.out).str();
  const _PDDocSaveParamsRec save{sizeof save, 0, nullptr, target.c_str(), nullptr, nullptr, nullptr};
  if (document->Save(&save) != SOResult::kOk) {
    std::fprintf(stderr, "zuvi-commands: %s was not saved\n", o.out.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (driver::AsksForHelp(OptionsEnd(argc, argv), argv)) return driver::PrintHelp(kUsage);
  Options options;
  if (!Parse(argc, argv, &options)) {
    std::fprintf(stderr, "%.*s", static_cast<int>(std::strchr(kUsage, '\n') - kUsage + 1), kUsage);
    return kExitUnusable;
  }
  return driver::RunWithDocumentLibrary("zuvi-commands", [&options] {
    edit_logic::RegisterCommands();
    const int status = driver::WithManagedDocument("zuvi-commands", conv::details::utf2w_conv(options.in).str(),
                                                   options.in,
                                                   [&options](BLDocument* document) { return Work(document, options); });
    edit_logic::UnregisterCommands();
    return status;
  });
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
