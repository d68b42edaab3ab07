// A content-stream receiver that writes each call as one line of text:
// the operator, then the values it received. Numbers in shortest float form,
// names as /Name with #xx for unusual bytes, strings as <hex>.
#pragma once

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "file/ContentParser.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"

namespace Core {

// Turns the calls a content parser makes into a flat list of strings, so that a test can compare a
// whole sequence as text. An override hands its operator and operands to Rec, which formats each
// operand by its static type and appends one line to the shared list. Inline images take another
// path: their dictionary is recorded, then their data is read from the stream passed in and thrown
// away. Object is the common formatter for whatever arrives as a PDF object, and it calls itself
// for nested arrays and dictionaries.
class RecordingAdaptor : public ContentStreamAdaptor {
 public:
  // Kept in call order and not cleared by the class, so an adaptor used for a second stream
  // appends to the lines of the first.
  std::vector<std::string> lines;
  // Whether passed-over damage is written as a line "skip".
  bool recordSkips = false;

  // The shortest text that reads back as the same float, in fixed or scientific form, whichever is
  // shorter: 0.1f gives 0.1, and 100000 gives 1e+05. The locale has no influence. A float needs
  // far fewer than 48 characters, so the error code is not looked at.
  static std::string Number(float v) {
    char b[48];
    // to_chars writes no terminating zero; its ptr marks the end of the text.
    return std::string(b, std::to_chars(b, b + sizeof b, v).ptr);
  }
  // The number sign is escaped as well, or a name holding a literal #20 would look like one
  // holding a space. The name "A B#" becomes /A#20B#23.
  static std::string Name(const std::string& n) {
    static const char hex[] = "0123456789abcdef";
    std::string s = "/";
    // Taken as unsigned, a byte such as 0xE9 counts as above 126 and splits into the digits e and
    // 9; as a negative char it would index outside the digit table.
    for (unsigned char c : n) {
      if (c < 33 || c > 126 || c == '#') {
        s += '#';
        s += hex[c >> 4];
        s += hex[c & 15];
      } else {
        s += char(c);
      }
    }
    return s;
  }
  // The overload fixes the form of an operand: an int prints without float formatting, and a
  // std::string is taken as a name. Strings, arrays and dictionaries passed by pointer all reach
  // the PDFObject overload through their base class.
  static std::string Text(float v) { return Number(v); }
  static std::string Text(int v) { return std::to_string(v); }
  static std::string Text(const std::string& name) { return Name(name); }
  static std::string Text(const std::vector<float>& v) { return Floats(v); }
  static std::string Text(const PDFObject* o) { return Object(o); }
  template <class... Args>
  void Rec(const char* op, const Args&... args) {
    // The comma fold runs from left to right, so operands keep their order: Rec("re", 0, 0, 10, 5)
    // gives "re 0 0 10 5". Without operands the line is the operator alone.
    std::string s = op;
    ((s += " " + Text(args)), ...);
    lines.push_back(s);
  }

  // The brackets keep a list apart from single operands: {0.5, 1} gives [0.5 1], and an empty list
  // gives [].
  static std::string Floats(const std::vector<float>& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) s += ' ';
      s += Number(v[i]);
    }
    return s + "]";
  }
  // The pointer must not be null, as its type is read at once. Recursion goes as deep as the
  // arrays and dictionaries nest; a reference is printed and not followed, so objects that refer
  // to each other cannot make it loop.
  static std::string Object(const PDFObject* o) {
    static const char hex[] = "0123456789abcdef";
    switch (o->GetType()) {
      case PDF_Obj_Bool: return static_cast<const PDFObjectBool*>(o)->GetValue() ? "true" : "false";
      case PDF_Obj_Int: return std::to_string(static_cast<const PDFObjectInt*>(o)->GetInt());
      case PDF_Obj_Real: return Number(static_cast<const PDFObjectReal*>(o)->GetReal());
      case PDF_Obj_Name: return Name(static_cast<const PDFObjectName*>(o)->GetName());
      case PDF_Obj_Literal:
      // Both notations give the same text: (A) and <41> are each written as <41>, so a recorded
      // line does not tell which one the content used.
      case PDF_Obj_HexString: {
        std::string s = "<";
        for (uint8_t c : static_cast<const PDFObjectString*>(o)->GetValue()) {
          s += hex[c >> 4];
          s += hex[c & 15];
        }
        return s + ">";
      }
      case PDF_Obj_Reference: {
        const auto* r = static_cast<const PDFObjectReference*>(o);
        return std::to_string(r->GetNumber()) + " " + std::to_string(r->GetGeneration()) + " R";
      }
      case PDF_Obj_Array: {
        std::string s = "[";
        bool first = true;
        for (const PDFObject* e : static_cast<const PDFObjectArray*>(o)->Elements()) {
          if (!first) s += ' ';
          s += Object(e);
          first = false;
        }
        return s + "]";
      }
      case PDF_Obj_Dict: {
        std::vector<std::string> items;
        for (const auto& [k, v] : static_cast<const PDFObjectDict*>(o)->Entries()) items.push_back(Name(k) + " " + Object(v));
        // Sorting the finished items makes the line independent of the order in which the
        // dictionary lists its entries. An empty dictionary gives "<< >>".
        std::sort(items.begin(), items.end());
        std::string s = "<<";
        for (const auto& i : items) s += " " + i;
        return s + " >>";
      }
      // Types without a case above, streams among them, are written like the null object.
      default: return "null";
    }
  }

  // Reads exactly the image data: through the filters the dictionary names,
  // or the size its dimensions give.
  void PaintInlineImage(PDFObjectDict* image, std::shared_ptr<InputStream> data) override {
    // Recorded before any data is read, so the line is there even when a filter throws.
    lines.push_back("BI " + Object(image));
    // The abbreviated key is looked up first. If it is present but holds no number, the default is
    // returned and the full key is not tried.
    auto number = [&](const char* a, const char* b, long long def) {
      const PDFObject* o = image->Find(a);
      if (!o) o = image->Find(b);
      return o && PDFObjectNumber::Accepts(o->GetType()) ? static_cast<const PDFObjectNumber*>(o)->GetInt() : def;
    };
    const PDFObject* filter = image->Find("F");
    if (!filter) filter = image->Find("Filter");
    const PDFObject* parms = image->Find("DP");
    if (!parms) parms = image->Find("DecodeParms");
    uint8_t block[4096];
    if (filter) {
      auto in = _CosApplyFilters(file_, data, filter, parms);
      // The decoded bytes are not used; reading to the end is what makes the filters draw their
      // encoded input from data.
      while (in->Read(block, sizeof block) > 0) {
      }
      in->Finalize();
      return;
    }
    const PDFObject* mask = image->Find("IM");
    if (!mask) mask = image->Find("ImageMask");
    const bool isMask = mask && mask->GetType() == PDF_Obj_Bool && static_cast<const PDFObjectBool*>(mask)->GetValue();
    // Stays at one for a missing colour space, for one given as an array, and for names other than
    // those tested below.
    long long components = 1;
    const PDFObject* cs = image->Find("CS");
    if (!cs) cs = image->Find("ColorSpace");
    if (cs && cs->GetType() == PDF_Obj_Name) {
      const std::string& n = static_cast<const PDFObjectName*>(cs)->GetName();
      if (n == "RGB" || n == "DeviceRGB" || n == "CalRGB") components = 3;
      if (n == "CMYK" || n == "DeviceCMYK") components = 4;
    }
    // A mask has one bit per sample whatever its dictionary says; other images fall back to eight.
    const long long bpc = isMask ? 1 : number("BPC", "BitsPerComponent", 8);
    const long long width = number("W", "Width", 0), height = number("H", "Height", 0);
    // Without usable dimensions there is no size to compute, so nothing is read from data.
    if (width <= 0 || height <= 0 || bpc <= 0 || width > (1 << 20) || height > (1 << 20)) return;
    // Each row is padded to a whole byte: a mask 10 wide takes (10 + 7) / 8 = 2 bytes per row, and
    // an RGB image 10 wide with 8 bits takes 30.
    long long left = height * ((width * components * bpc + 7) / 8);
    while (left > 0) {
      // The request is capped at what is left, so bytes after the image stay in the stream. A read
      // may deliver less than asked; zero means the data ended early and stops the loop.
      const uint64_t got = data->Read(block, uint64_t(std::min<long long>(left, sizeof block)));
      if (got == 0) break;
      left -= (long long)got;
    }
  }

  // A word instead of an operator, so it cannot be confused with a line that came from the
  // content.
  void FinishSequence() override { Rec("finish"); }
  void SkipDamage() override {
    if (recordSkips) Rec("skip");
  }
  void PushState() override { Rec("q"); }
  void PopState() override { Rec("Q"); }
  void MultiplyTransform(float a, float b, float c, float d, float e, float f) override { Rec("cm", a, b, c, d, e, f); }
  void SetLineWidth(float a) override { Rec("w", a); }
  void SetLineCap(int a) override { Rec("J", a); }
  void SetLineJoin(int a) override { Rec("j", a); }
  void SetMiterLimit(float a) override { Rec("M", a); }
  void SetDashPattern(PDFObjectArray* a, float b) override { Rec("d", a, b); }
  void SetRenderingIntent(const std::string& a) override { Rec("ri", a); }
  void SetFlatness(float a) override { Rec("i", a); }
  void ApplyGraphicsState(const std::string& a) override { Rec("gs", a); }
  void PathMoveTo(float a, float b) override { Rec("m", a, b); }
  void PathLineTo(float a, float b) override { Rec("l", a, b); }
  void PathCCurveTo(float a, float b, float c, float d, float e, float f) override { Rec("c", a, b, c, d, e, f); }
  void PathVCurveTo(float a, float b, float c, float d) override { Rec("v", a, b, c, d); }
  void PathYCurveTo(float a, float b, float c, float d) override { Rec("y", a, b, c, d); }
  void PathRectangle(float a, float b, float c, float d) override { Rec("re", a, b, c, d); }
  void PathClose() override { Rec("h"); }
  void PathStroke() override { Rec("S"); }
  void PathCloseAndStroke() override { Rec("s"); }
  void PathFillNonzero() override { Rec("f"); }
  void PathFillEvenOdd() override { Rec("f*"); }
  void PathFillAndStrokeNonzero() override { Rec("B"); }
  void PathFillAndStrokeEvenOdd() override { Rec("B*"); }
  void PathCloseFillAndStrokeNonzero() override { Rec("b"); }
  void PathCloseFillAndStrokeEvenOdd() override { Rec("b*"); }
  void PathNone() override { Rec("n"); }
  void PathClipNonzero() override { Rec("W"); }
  void PathClipEvenOdd() override { Rec("W*"); }
  void BeginText() override { Rec("BT"); }
  void EndText() override { Rec("ET"); }
  void SetTextCharSpacing(float a) override { Rec("Tc", a); }
  void SetTextWordSpacing(float a) override { Rec("Tw", a); }
  void SetTextHorzScaling(float a) override { Rec("Tz", a); }
  void SetTextLeading(float a) override { Rec("TL", a); }
  void SetTextFont(const std::string& a, float b) override { Rec("Tf", a, b); }
  void SetTextRenderingMode(int a) override { Rec("Tr", a); }
  void SetTextRise(float a) override { Rec("Ts", a); }
  void MoveTextMatrix(float a, float b) override { Rec("Td", a, b); }
  void MoveTextMatrixAndLead(float a, float b) override { Rec("TD", a, b); }
  void SetTextMatrix(float a, float b, float c, float d, float e, float f) override { Rec("Tm", a, b, c, d, e, f); }
  void MoveTextNextLine() override { Rec("T*"); }
  void ShowTextString(PDFObjectString* a) override { Rec("Tj", a); }
  void MoveNextLineAndShowTextString(PDFObjectString* a) override { Rec("'", a); }
  // The operator is the double quote itself, followed by both numbers and the string, as in: " 1 2
  // <41>
  void MoveNextLineAndShowTextStringEx(float a, float b, PDFObjectString* c) override { Rec("\"", a, b, c); }
  void ShowTextStringArray(PDFObjectArray* a) override { Rec("TJ", a); }
  void DeclareType3Glyph0(float a, float b) override { Rec("d0", a, b); }
  void DeclareType3Glyph1(float a, float b, float c, float d, float e, float f) override { Rec("d1", a, b, c, d, e, f); }
  void SetStrokeColorSpace(const std::string& a) override { Rec("CS", a); }
  void SetFillColorSpace(const std::string& a) override { Rec("cs", a); }
  void SetStrokeColor(const std::vector<float>& a) override { Rec("SC", a); }
  void SetStrokeColorN(const std::vector<float>& a) override { Rec("SCN", a); }
  // The name follows the bracketed components, as in SCN [0.5] /P1, which tells this call from the
  // overload without a name.
  void SetStrokeColorN(const std::vector<float>& a, const std::string& b) override { Rec("SCN", a, b); }
  void SetFillColor(const std::vector<float>& a) override { Rec("sc", a); }
  void SetFillColorN(const std::vector<float>& a) override { Rec("scn", a); }
  void SetFillColorN(const std::vector<float>& a, const std::string& b) override { Rec("scn", a, b); }
  void SetStrokeColorGray(float a) override { Rec("G", a); }
  void SetFillColorGray(float a) override { Rec("g", a); }
  void SetStrokeColorRgb(float a, float b, float c) override { Rec("RG", a, b, c); }
  void SetFillColorRgb(float a, float b, float c) override { Rec("rg", a, b, c); }
  void SetStrokeColorCmyk(float a, float b, float c, float d) override { Rec("K", a, b, c, d); }
  void SetFillColorCmyk(float a, float b, float c, float d) override { Rec("k", a, b, c, d); }
  void PaintShading(const std::string& a) override { Rec("sh", a); }
  void PaintXObject(const std::string& a) override { Rec("Do", a); }
  void MarkPoint(const std::string& a) override { Rec("MP", a); }
  void MarkPointWithProperties(const std::string& a, PDFObjectDict* b) override { Rec("DP", a, b); }
  // Shares its operator with the overload above; the second operand shows which was called, a name
  // such as /P1 or a dictionary in << >>.
  void MarkPointWithProperties(const std::string& a, const std::string& b) override { Rec("DP", a, b); }
  void BeginMarkedContent(const std::string& a) override { Rec("BMC", a); }
  void BeginMarkedContentWithProperties(const std::string& a, PDFObjectDict* b) override { Rec("BDC", a, b); }
  void BeginMarkedContentWithProperties(const std::string& a, const std::string& b) override { Rec("BDC", a, b); }
  void EndMarkedContent() override { Rec("EMC"); }
  void BeginCompatibilitySection() override { Rec("BX"); }
  void EndCompatibilitySection() override { Rec("EX"); }

 private:
  // Not opened by this class; it is there because applying filters takes a file.
  PDFFile file_;
};

}  // namespace Core
