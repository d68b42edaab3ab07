/*
 * Runs a list of text edits from the command line against one document through the tables, then
 * saves it. Parse and CheckValue turn the arguments into Steps before the document is opened. Run
 * carries out one Step and hands back a command object; the callback keeps these in order, undoes
 * them if asked and destroys them at the end. The first failing step stops the steps after it, and
 * the save happens only if the steps, and the undo if there is one, succeeded.
 */
#include "EditCommand.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TablePage.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/Wrappers.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "util/TextConversion.h"

using nlohmann::ordered_json;

namespace {

constexpr int kWrongArguments = 2;
constexpr int kFailed = 1;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kRgbMask = 0xFFFFFFu;
constexpr int kHexBase = 16;
constexpr long kMaxStyle = 3;
// The installed families the family step names are TrueType fonts.
constexpr int32_t kTrueTypeFamily = 1;

struct Step {
  std::string op;
  long page = 0, from = 0, to = 0;
  std::string text;  // typed text, family name, or the value of a restyle
};

// The operand count after PAGE, and whether the last one is text.
struct Shape {
  const char* op;
  int positions;
  bool text;
};
// Parse reads the operands by this table and Run picks the call by the same names. Run's last
// branch takes whatever is left as merge, so a new row here needs its own branch there.
constexpr Shape kShapes[] = {{"type", 1, true},  {"delete", 2, false}, {"replace", 2, true}, {"size", 2, true},
                             {"style", 2, true}, {"family", 2, true},  {"color", 2, true},   {"merge", 2, false}};

bool ReadIndex(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow through errno and does not clear it, hence the reset. The upper bound
  // matters because Run casts these values to int32_t. An empty string is refused first, as it
  // would otherwise pass as 0.
  errno = 0;
  out = std::strtol(s.c_str(), &end, 10);
  return errno == 0 && end && !*end && out >= 0 && out <= INT32_MAX;
}

struct Arguments {
  std::string password, in, out;
  bool havePassword = false, undo = false;
  std::vector<Step> steps;
};

bool Parse(int argc, const char* const* argv, Arguments& a) {
  std::vector<std::string> args(argv, argv + argc);
  // The environment gives a default that a later --password replaces.
  if (const char* env = std::getenv("ZUVI_PASSWORD")) a.password = env, a.havePassword = true;
  size_t i = 0;
  for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
    if (args[i] == "--password" && i + 1 < args.size()) {
      a.password = args[++i];
      a.havePassword = true;
    } else if (args[i] == "--undo") {
      a.undo = true;
    } else {
      return false;
    }
  }
  if (i + 2 > args.size()) return false;
  a.in = args[i++];
  a.out = args[i++];
  while (i < args.size()) {
    const Shape* shape = nullptr;
    for (const Shape& s : kShapes)
      if (args[i] == s.op) shape = &s;
    if (!shape) return false;
    // Counts the operands after the step's name. For "replace 0 5 9 Hi" it is 1 + 2 + 1 = 4: page
    // at i + 1, positions at i + 2 and i + 3, text at i + 4, next step at i + 5. For "type 0 5 Hi"
    // it is 3, and the step's end position stays 0.
    const size_t need = 1 + size_t(shape->positions) + (shape->text ? 1 : 0);
    if (i + 1 + need > args.size()) return false;
    Step step;
    step.op = args[i];
    if (!ReadIndex(args[i + 1], step.page) || !ReadIndex(args[i + 2], step.from)) return false;
    if (shape->positions == 2 && !ReadIndex(args[i + 3], step.to)) return false;
    if (shape->text) step.text = args[i + need];
    a.steps.push_back(step);
    i += 1 + need;
  }
  return !a.steps.empty();
}

// The value a restyle step sets, checked before the document opens.
bool CheckValue(const Step& s) {
  char* end = nullptr;
  if (s.op == "size") {
    const double v = std::strtod(s.text.c_str(), &end);
    return !s.text.empty() && !*end && std::isfinite(v) && v > 0;
  }
  if (s.op == "style") {
    long v = 0;
    return ReadIndex(s.text, v) && v <= kMaxStyle;
  }
  if (s.op == "color") {
    const unsigned long v = std::strtoul(s.text.c_str(), &end, kHexBase);
    // An overflowing number comes back as ULONG_MAX and fails the mask test. Fewer than six digits
    // pass: FF means 0000FF.
    return !s.text.empty() && !*end && v <= kRgbMask;
  }
  return true;
}

// Whether text is well-formed UTF-8: no overlong forms, no encoded
// surrogates, nothing past U+10FFFF, no sequence cut short. The conversion to
// wide text turns anything else into '?', which would then be typed as if the
// user had meant it.
bool IsUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p++;
    if (c < 0x80) continue;
    int more = 0;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      // The narrowed second byte carries the finer rules: below E0 A0 and F0 90 lie overlong
      // forms, above ED 9F the surrogates, above F4 8F the values past U+10FFFF. So ED A0 80
      // fails, as A0 is greater than 9F.
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The length is tested first, so *p is read only when that byte exists. For C3 A9, more is 1:
    // A9 lies between 80 and BF, the loop below has nothing to do and p moves on by 1.
    if (end - p < more || *p < low || *p > high) return false;
    for (int k = 1; k < more; ++k)
      if ((p[k] & 0xC0) != 0x80) return false;
    p += more;
  }
  return true;
}

// Releases its iterator on leaving scope, on the error paths too. A copy would release the same
// handle a second time, so it is passed by reference.
struct Iter {
  ~Iter() {
    if (it) ZUVI_READ(PDECharIteratorRelease)(it);
  }
  _PDECharIteratorRec* it = nullptr;
};

// One step through the table; its result code, and the command it made.
int32_t Run(_PDDocRec* doc, const Step& s, _PDETextCommandRec** command) {
  _PDPageRec* page = nullptr;
  int32_t r = ZUVI_DOC(PDDocAcquirePage)(doc, int32_t(s.page), &page);
  if (r != PDResultOK) return r;
  // Position n is found by moving n on from the page's start. This is done afresh for each step,
  // so a step's positions refer to the text as the earlier steps left it.
  auto at = [&](long n, Iter& out) {
    Iter begin;
    int32_t c = ZUVI_READ(PDECharIteratorAtBeginPage)(page, &begin.it);
    return c != PDResultOK ? c : ZUVI_READ(PDECharIteratorIncrementEx)(begin.it, int32_t(n), &out.it);
  };
  Iter a, b;
  r = at(s.from, a);
  // From here each stage runs only while r is still PDResultOK, and both outcomes reach the page
  // release at the end. A type step has one position, so b stays empty.
  if (r == PDResultOK && s.op != "type") r = at(s.to, b);
  if (r == PDResultOK && !IsUtf8(s.text)) r = PDResultInvalidArgument;
  if (r == PDResultOK) {
    const std::wstring text = Utf8ToWideChar(s.text);
    PDFontInfo info{SL::kNoAtom, 0, 0};
    float size = 0;
    uint32_t color = kOpaque;
    if (s.op == "type" || s.op == "replace") {
      // The caret's character gives the typed text its look; an empty page
      // leaves the defaults.
      ZUVI_READ(PDECharIteratorGetFontInfo)(a.it, &info, &size, &color);
    }
    if (s.op == "type") {
      r = ZUVI_WRITE(PDETextCreateInsertTextCommand)(doc, a.it, &info, size, color, text.data(),
                                                     uint32_t(text.size()), command);
    } else if (s.op == "delete") {
      r = ZUVI_WRITE(PDETextCreateDeleteRangeCommand)(doc, a.it, b.it, command);
    } else if (s.op == "replace") {
      r = ZUVI_WRITE(PDETextCreateReplaceTextCommand)(doc, a.it, b.it, &info, size, color, text.data(),
                                                      uint32_t(text.size()), command);
    } else if (s.op == "size") {
      r = ZUVI_WRITE(PDETextCreateChangeFontSizeCommand)(doc, a.it, b.it, std::strtof(s.text.c_str(), nullptr),
                                                         command);
    } else if (s.op == "style") {
      r = ZUVI_WRITE(PDETextCreateChangeFontStyleCommand)(doc, a.it, b.it, int32_t(std::strtol(s.text.c_str(), nullptr, 10)),
                                                          command);
    } else if (s.op == "family") {
      uint32_t atom = SL::kNoAtom;
      SLGetAtomFromString(s.text.c_str(), &atom);
      r = ZUVI_WRITE(PDETextCreateChangeFontCommand)(doc, a.it, b.it, atom, kTrueTypeFamily, command);
    } else if (s.op == "color") {
      r = ZUVI_WRITE(PDETextCreateChangeFontColorCommand)(
          doc, a.it, b.it, uint32_t(std::strtoul(s.text.c_str(), nullptr, kHexBase)), command);
    } else {
      r = ZUVI_WRITE(PDETextCreateMergeTextBlocksCommand)(doc, a.it, b.it, command);
    }
  }
  ZUVI_DOC(PDPageRelease)(page);
  return r;
}

// A step that reports a substituted font still counts as done; undo and save accept PDResultOK
// alone.
bool Succeeded(int32_t r) { return r == PDResultOK || r == PDResultFontSubstituted; }

}  // namespace

int ZuviDumpEdit(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  Arguments a;
  bool ok = Parse(argc, argv, a);
  for (const Step& s : a.steps) ok = ok && CheckValue(s);
  if (!ok) {
    err << "usage: zuvi-dump edit [--password PW] [--undo] IN OUT STEP...\n"
           "  STEP: type PAGE AT TEXT | delete PAGE FROM TO | replace PAGE FROM TO TEXT |\n"
           "        size PAGE FROM TO POINTS | style PAGE FROM TO 0-3 | family PAGE FROM TO NAME |\n"
           "        color PAGE FROM TO RRGGBB | merge PAGE FROM TO\n";
    return kWrongArguments;
  }
  ZUVI::InitializeTables();
  if (!g_DocmodelHFT || !g_PDEReadHFT || !g_PDEWriteHFT) {
    err << "zuvi-dump: the document tables are not available\n";
    return kWrongArguments;
  }
  ordered_json j;
  j["file"] = a.in;
  j["out"] = a.out;
  return WithTableDocument(a.in, a.havePassword ? &a.password : nullptr, j, out, err, [&](_PDDocRec* doc, int) {
    if (!doc) return kFailed;
    int status = 0;
    std::vector<_PDETextCommandRec*> made;
    ordered_json steps = ordered_json::array();
    for (const Step& s : a.steps) {
      _PDETextCommandRec* command = nullptr;
      const int32_t r = Run(doc, s, &command);
      steps.push_back({{"op", s.op}, {"page", s.page}, {"result", r}});
      // Kept before the result is tested, so that a command handed out by a failing step is still
      // undone and destroyed.
      if (command) made.push_back(command);
      if (!Succeeded(r)) {
        err << "zuvi-dump edit: " << s.op << " on page " << s.page << " answered " << r << "\n";
        status = kFailed;
        break;
      }
    }
    j["steps"] = steps;
    if (a.undo) {
      ordered_json undone = ordered_json::array();
      // Newest first, since a later edit was made on the text the earlier ones left. One failed
      // undo does not stop the others, but it prevents the save.
      for (auto c = made.rbegin(); c != made.rend(); ++c) {
        const int32_t r = ZUVI_WRITE(PDETextCommandUndo)(*c);
        undone.push_back(r);
        if (r != PDResultOK) status = kFailed;
      }
      j["undo"] = undone;
    }
    // A failed step saves nothing: OUT never holds half an edit.
    int32_t saved = PDResultFailed;
    if (status == 0) {
      const std::wstring target = conv::a2w(a.out);
      _PDDocSaveParamsRec save{sizeof save, 0, nullptr, target.c_str(), nullptr, nullptr, nullptr};
      saved = ZUVI_DOC(PDDocSave)(doc, &save);
      j["save"] = saved;
    } else {
      j["save"] = nullptr;
    }
    for (_PDETextCommandRec* c : made) ZUVI_WRITE(PDETextDestroyCommand)(c);
    // When the save was skipped, saved still has its starting value PDResultFailed, so the
    // callback returns kFailed then as well.
    return saved == PDResultOK ? status : kFailed;
  });
}
