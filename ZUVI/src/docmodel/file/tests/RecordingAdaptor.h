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

class RecordingAdaptor : public ContentStreamAdaptor {
 public:
  std::vector<std::string> lines;

  static std::string Number(float v) {
    char b[48];
    return std::string(b, std::to_chars(b, b + sizeof b, v).ptr);
  }
  static std::string Name(const std::string& n) {
    static const char hex[] = "0123456789abcdef";
    std::string s = "/";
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
  static std::string Floats(const std::vector<float>& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + Number(v[i]);
    return s + "]";
  }
  static std::string Object(const PDFObject* o) {
    static const char hex[] = "0123456789abcdef";
    switch (o->GetType()) {
      case PDF_Obj_Bool: return static_cast<const PDFObjectBool*>(o)->GetValue() ? "true" : "false";
      case PDF_Obj_Int: return std::to_string(static_cast<const PDFObjectInt*>(o)->GetInt());
      case PDF_Obj_Real: return Number(static_cast<const PDFObjectReal*>(o)->GetReal());
      case PDF_Obj_Name: return Name(static_cast<const PDFObjectName*>(o)->GetName());
      case PDF_Obj_Literal:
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
          s += (first ? "" : " ") + Object(e);
          first = false;
        }
        return s + "]";
      }
      case PDF_Obj_Dict: {
        std::vector<std::string> items;
        for (const auto& [k, v] : static_cast<const PDFObjectDict*>(o)->Entries()) items.push_back(Name(k) + " " + Object(v));
        std::sort(items.begin(), items.end());
        std::string s = "<<";
        for (const auto& i : items) s += " " + i;
        return s + " >>";
      }
      default: return "null";
    }
  }

  // Reads exactly the image data: through the filters the dictionary names,
  // or the size its dimensions give.
  void PaintInlineImage(PDFObjectDict* image, std::shared_ptr<InputStream> data) override {
    lines.push_back("BI " + Object(image));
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
      while (in->Read(block, sizeof block) > 0) {
      }
      in->Finalize();
      return;
    }
    const PDFObject* mask = image->Find("IM");
    if (!mask) mask = image->Find("ImageMask");
    const bool isMask = mask && mask->GetType() == PDF_Obj_Bool && static_cast<const PDFObjectBool*>(mask)->GetValue();
    long long components = 1;
    const PDFObject* cs = image->Find("CS");
    if (!cs) cs = image->Find("ColorSpace");
    if (cs && cs->GetType() == PDF_Obj_Name) {
      const std::string& n = static_cast<const PDFObjectName*>(cs)->GetName();
      if (n == "RGB" || n == "DeviceRGB" || n == "CalRGB") components = 3;
      if (n == "CMYK" || n == "DeviceCMYK") components = 4;
    }
    const long long bpc = isMask ? 1 : number("BPC", "BitsPerComponent", 8);
    const long long width = number("W", "Width", 0), height = number("H", "Height", 0);
    if (width <= 0 || height <= 0 || bpc <= 0 || width > (1 << 20) || height > (1 << 20)) return;
    long long left = height * ((width * components * bpc + 7) / 8);
    while (left > 0) {
      const uint64_t got = data->Read(block, uint64_t(std::min<long long>(left, sizeof block)));
      if (got == 0) break;
      left -= (long long)got;
    }
  }

  void FinishSequence() override {
    std::string s = "finish";
    lines.push_back(s);
  }
  void PushState() override {
    std::string s = "q";
    lines.push_back(s);
  }
  void PopState() override {
    std::string s = "Q";
    lines.push_back(s);
  }
  void MultiplyTransform(float a, float b, float c, float d, float e, float f) override {
    std::string s = "cm";
    s += " " + Number(a);
    s += " " + Number(b);
    s += " " + Number(c);
    s += " " + Number(d);
    s += " " + Number(e);
    s += " " + Number(f);
    lines.push_back(s);
  }
  void SetLineWidth(float a) override {
    std::string s = "w";
    s += " " + Number(a);
    lines.push_back(s);
  }
  void SetLineCap(int a) override {
    std::string s = "J";
    s += " " + std::to_string(a);
    lines.push_back(s);
  }
  void SetLineJoin(int a) override {
    std::string s = "j";
    s += " " + std::to_string(a);
    lines.push_back(s);
  }
  void SetMiterLimit(float a) override {
    std::string s = "M";
    s += " " + Number(a);
    lines.push_back(s);
  }
  void SetDashPattern(PDFObjectArray* a, float b) override {
    std::string s = "d";
    s += " " + Object(a);
    s += " " + Number(b);
    lines.push_back(s);
  }
  void SetRenderingIntent(const std::string& a) override {
    std::string s = "ri";
    s += " " + Name(a);
    lines.push_back(s);
  }
  void SetFlatness(float a) override {
    std::string s = "i";
    s += " " + Number(a);
    lines.push_back(s);
  }
  void ApplyGraphicsState(const std::string& a) override {
    std::string s = "gs";
    s += " " + Name(a);
    lines.push_back(s);
  }
  void PathMoveTo(float a, float b) override {
    std::string s = "m";
    s += " " + Number(a);
    s += " " + Number(b);
    lines.push_back(s);
  }
  void PathLineTo(float a, float b) override {
    std::string s = "l";
    s += " " + Number(a);
    s += " " + Number(b);
    lines.push_back(s);
  }
  void PathCCurveTo(float a, float b, float c, float d, float e, float f) override {
    std::string s = "c";
    s += " " + Number(a);
    s += " " + Number(b);
    s += " " + Number(c);
    s += " " + Number(d);
    s += " " + Number(e);
    s += " " + Number(f);
    lines.push_back(s);
  }
  void PathVCurveTo(float a, float b, float c, float d) override {
    std::string s = "v";
    s += " " + Number(a);
    s += " " + Number(b);
    s += " " + Number(c);
    s += " " + Number(d);
    lines.push_back(s);
  }
  void PathYCurveTo(float a, float b, float c, float d) override {
    std::string s = "y";
    s += " " + Number(a);
    s += " " + Number(b);
    s += " " + Number(c);
    s += " " + Number(d);
    lines.push_back(s);
  }
  void PathRectangle(float a, float b, float c, float d) override {
    std::string s = "re";
    s += " " + Number(a);
    s += " " + Number(b);
    s += " " + Number(c);
    s += " " + Number(d);
    lines.push_back(s);
  }
  void PathClose() override {
    std::string s = "h";
    lines.push_back(s);
  }
  void PathStroke() override {
    std::string s = "S";
    lines.push_back(s);
  }
  void PathCloseAndStroke() override {
    std::string s = "s";
    lines.push_back(s);
  }
  void PathFillNonzero() override {
    std::string s = "f";
    lines.push_back(s);
  }
  void PathFillEvenOdd() override {
    std::string s = "f*";
    lines.push_back(s);
  }
  void PathFillAndStrokeNonzero() override {
    std::string s = "B";
    lines.push_back(s);
  }
  void PathFillAndStrokeEvenOdd() override {
    std::string s = "B*";
    lines.push_back(s);
  }
  void PathCloseFillAndStrokeNonzero() override {
    std::string s = "b";
    lines.push_back(s);
  }
  void PathCloseFillAndStrokeEvenOdd() override {
    std::string s = "b*";
    lines.push_back(s);
  }
  void PathNone() override {
    std::string s = "n";
    lines.push_back(s);
  }
  void PathClipNonzero() override {
    std::string s = "W";
    lines.push_back(s);
  }
  void PathClipEvenOdd() override {
    std::string s = "W*";
    lines.push_back(s);
  }
  void BeginText() override {
    std::string s = "BT";
    lines.push_back(s);
  }
  void EndText() override {
    std::string s = "ET";
    lines.push_back(s);
  }
  void SetTextCharSpacing(float a) override {
    std::string s = "Tc";
    s += " " + Number(a);
    lines.push_back(s);
  }
  void SetTextWordSpacing(float a) override {
    std::string s = "Tw";
    s += " " + Number(a);
    lines.push_back(s);
  }
  void SetTextHorzScaling(float a) override {
    std::string s = "Tz";
    s += " " + Number(a);
    lines.push_back(s);
  }
  void SetTextLeading(float a) override {
    std::string s = "TL";
    s += " " + Number(a);
    lines.push_back(s);
  }
  void SetTextFont(const std::string& a, float b) override {
    std::string s = "Tf";
    s += " " + Name(a);
    s += " " + Number(b);
    lines.push_back(s);
  }
  void SetTextRenderingMode(int a) override {
    std::string s = "Tr";
    s += " " + std::to_string(a);
    lines.push_back(s);
  }
  void SetTextRise(float a) override {
    std::string s = "Ts";
    s += " " + Number(a);
    lines.push_back(s);
  }
  void MoveTextMatrix(float a, float b) override {
    std::string s = "Td";
    s += " " + Number(a);
    s += " " + Number(b);
    lines.push_back(s);
  }
  void MoveTextMatrixAndLead(float a, float b) override {
    std::string s = "TD";
    s += " " + Number(a);
    s += " " + Number(b);
    lines.push_back(s);
  }
  void SetTextMatrix(float a, float b, float c, float d, float e, float f) override {
    std::string s = "Tm";
    s += " " + Number(a);
    s += " " + Number(b);
    s += " " + Number(c);
    s += " " + Number(d);
    s += " " + Number(e);
    s += " " + Number(f);
    lines.push_back(s);
  }
  void MoveTextNextLine() override {
    std::string s = "T*";
    lines.push_back(s);
  }
  void ShowTextString(PDFObjectString* a) override {
    std::string s = "Tj";
    s += " " + Object(a);
    lines.push_back(s);
  }
  void MoveNextLineAndShowTextString(PDFObjectString* a) override {
    std::string s = "'";
    s += " " + Object(a);
    lines.push_back(s);
  }
  void MoveNextLineAndShowTextStringEx(float a, float b, PDFObjectString* c) override {
    std::string s = "\"";
    s += " " + Number(a);
    s += " " + Number(b);
    s += " " + Object(c);
    lines.push_back(s);
  }
  void ShowTextStringArray(PDFObjectArray* a) override {
    std::string s = "TJ";
    s += " " + Object(a);
    lines.push_back(s);
  }
  void DeclareType3Glyph0(float a, float b) override {
    std::string s = "d0";
    s += " " + Number(a);
    s += " " + Number(b);
    lines.push_back(s);
  }
  void DeclareType3Glyph1(float a, float b, float c, float d, float e, float f) override {
    std::string s = "d1";
    s += " " + Number(a);
    s += " " + Number(b);
    s += " " + Number(c);
    s += " " + Number(d);
    s += " " + Number(e);
    s += " " + Number(f);
    lines.push_back(s);
  }
  void SetStrokeColorSpace(const std::string& a) override {
    std::string s = "CS";
    s += " " + Name(a);
    lines.push_back(s);
  }
  void SetFillColorSpace(const std::string& a) override {
    std::string s = "cs";
    s += " " + Name(a);
    lines.push_back(s);
  }
  void SetStrokeColor(const std::vector<float>& a) override {
    std::string s = "SC";
    s += " " + Floats(a);
    lines.push_back(s);
  }
  void SetStrokeColorN(const std::vector<float>& a) override {
    std::string s = "SCN";
    s += " " + Floats(a);
    lines.push_back(s);
  }
  void SetStrokeColorN(const std::vector<float>& a, const std::string& b) override {
    std::string s = "SCN";
    s += " " + Floats(a);
    s += " " + Name(b);
    lines.push_back(s);
  }
  void SetFillColor(const std::vector<float>& a) override {
    std::string s = "sc";
    s += " " + Floats(a);
    lines.push_back(s);
  }
  void SetFillColorN(const std::vector<float>& a) override {
    std::string s = "scn";
    s += " " + Floats(a);
    lines.push_back(s);
  }
  void SetFillColorN(const std::vector<float>& a, const std::string& b) override {
    std::string s = "scn";
    s += " " + Floats(a);
    s += " " + Name(b);
    lines.push_back(s);
  }
  void SetStrokeColorGray(float a) override {
    std::string s = "G";
    s += " " + Number(a);
    lines.push_back(s);
  }
  void SetFillColorGray(float a) override {
    std::string s = "g";
    s += " " + Number(a);
    lines.push_back(s);
  }
  void SetStrokeColorRgb(float a, float b, float c) override {
    std::string s = "RG";
    s += " " + Number(a);
    s += " " + Number(b);
    s += " " + Number(c);
    lines.push_back(s);
  }
  void SetFillColorRgb(float a, float b, float c) override {
    std::string s = "rg";
    s += " " + Number(a);
    s += " " + Number(b);
    s += " " + Number(c);
    lines.push_back(s);
  }
  void SetStrokeColorCmyk(float a, float b, float c, float d) override {
    std::string s = "K";
    s += " " + Number(a);
    s += " " + Number(b);
    s += " " + Number(c);
    s += " " + Number(d);
    lines.push_back(s);
  }
  void SetFillColorCmyk(float a, float b, float c, float d) override {
    std::string s = "k";
    s += " " + Number(a);
    s += " " + Number(b);
    s += " " + Number(c);
    s += " " + Number(d);
    lines.push_back(s);
  }
  void PaintShading(const std::string& a) override {
    std::string s = "sh";
    s += " " + Name(a);
    lines.push_back(s);
  }
  void PaintXObject(const std::string& a) override {
    std::string s = "Do";
    s += " " + Name(a);
    lines.push_back(s);
  }
  void MarkPoint(const std::string& a) override {
    std::string s = "MP";
    s += " " + Name(a);
    lines.push_back(s);
  }
  void MarkPointWithProperties(const std::string& a, PDFObjectDict* b) override {
    std::string s = "DP";
    s += " " + Name(a);
    s += " " + Object(b);
    lines.push_back(s);
  }
  void MarkPointWithProperties(const std::string& a, const std::string& b) override {
    std::string s = "DP";
    s += " " + Name(a);
    s += " " + Name(b);
    lines.push_back(s);
  }
  void BeginMarkedContent(const std::string& a) override {
    std::string s = "BMC";
    s += " " + Name(a);
    lines.push_back(s);
  }
  void BeginMarkedContentWithProperties(const std::string& a, PDFObjectDict* b) override {
    std::string s = "BDC";
    s += " " + Name(a);
    s += " " + Object(b);
    lines.push_back(s);
  }
  void BeginMarkedContentWithProperties(const std::string& a, const std::string& b) override {
    std::string s = "BDC";
    s += " " + Name(a);
    s += " " + Name(b);
    lines.push_back(s);
  }
  void EndMarkedContent() override {
    std::string s = "EMC";
    lines.push_back(s);
  }
  void BeginCompatibilitySection() override {
    std::string s = "BX";
    lines.push_back(s);
  }
  void EndCompatibilitySection() override {
    std::string s = "EX";
    lines.push_back(s);
  }

 private:
  PDFFile file_;
};

}  // namespace Core
