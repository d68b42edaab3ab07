// Reads a content stream (ISO 32000-1, 7.8.2 and Annex A) and hands every
// operator, with its operands as plain values, to a receiver. Operand objects
// are the parser's and hold during the receiver's call only: the next
// operator's operands reuse them, so a receiver copies what it keeps. Bad
// operands cost one operator, never the rest of the content.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "filters/bytestreams/ByteStreams.h"
#include "objects/PDFObject.h"

namespace Core {

class ContentStreamAdaptor {
 public:
  virtual ~ContentStreamAdaptor() = default;

  virtual void FinishSequence() = 0;
  virtual void PushState() = 0;
  virtual void PopState() = 0;
  virtual void MultiplyTransform(float a, float b, float c, float d, float e, float f) = 0;
  virtual void SetLineWidth(float width) = 0;
  virtual void SetLineCap(int cap) = 0;
  virtual void SetLineJoin(int join) = 0;
  virtual void SetMiterLimit(float limit) = 0;
  virtual void SetDashPattern(PDFObjectArray* array, float phase) = 0;
  virtual void SetRenderingIntent(const std::string& intent) = 0;
  virtual void SetFlatness(float flatness) = 0;
  virtual void ApplyGraphicsState(const std::string& name) = 0;
  virtual void PathMoveTo(float x, float y) = 0;
  virtual void PathLineTo(float x, float y) = 0;
  virtual void PathCCurveTo(float x1, float y1, float x2, float y2, float x3, float y3) = 0;
  virtual void PathVCurveTo(float x2, float y2, float x3, float y3) = 0;
  virtual void PathYCurveTo(float x1, float y1, float x3, float y3) = 0;
  virtual void PathRectangle(float x, float y, float width, float height) = 0;
  virtual void PathClose() = 0;
  virtual void PathStroke() = 0;
  virtual void PathCloseAndStroke() = 0;
  virtual void PathFillNonzero() = 0;
  virtual void PathFillEvenOdd() = 0;
  virtual void PathFillAndStrokeNonzero() = 0;
  virtual void PathFillAndStrokeEvenOdd() = 0;
  virtual void PathCloseFillAndStrokeNonzero() = 0;
  virtual void PathCloseFillAndStrokeEvenOdd() = 0;
  virtual void PathNone() = 0;
  virtual void PathClipNonzero() = 0;
  virtual void PathClipEvenOdd() = 0;
  virtual void BeginText() = 0;
  virtual void EndText() = 0;
  virtual void SetTextCharSpacing(float spacing) = 0;
  virtual void SetTextWordSpacing(float spacing) = 0;
  virtual void SetTextHorzScaling(float scaling) = 0;
  virtual void SetTextLeading(float leading) = 0;
  virtual void SetTextFont(const std::string& name, float size) = 0;
  virtual void SetTextRenderingMode(int mode) = 0;
  virtual void SetTextRise(float rise) = 0;
  virtual void MoveTextMatrix(float tx, float ty) = 0;
  virtual void MoveTextMatrixAndLead(float tx, float ty) = 0;
  virtual void SetTextMatrix(float a, float b, float c, float d, float e, float f) = 0;
  virtual void MoveTextNextLine() = 0;
  virtual void ShowTextString(PDFObjectString* text) = 0;
  virtual void MoveNextLineAndShowTextString(PDFObjectString* text) = 0;
  virtual void MoveNextLineAndShowTextStringEx(float wordSpacing, float charSpacing, PDFObjectString* text) = 0;
  virtual void ShowTextStringArray(PDFObjectArray* array) = 0;
  virtual void DeclareType3Glyph0(float wx, float wy) = 0;
  virtual void DeclareType3Glyph1(float wx, float wy, float llx, float lly, float urx, float ury) = 0;
  virtual void SetStrokeColorSpace(const std::string& name) = 0;
  virtual void SetFillColorSpace(const std::string& name) = 0;
  virtual void SetStrokeColor(const std::vector<float>& components) = 0;
  virtual void SetStrokeColorN(const std::vector<float>& components) = 0;
  virtual void SetStrokeColorN(const std::vector<float>& components, const std::string& pattern) = 0;
  virtual void SetFillColor(const std::vector<float>& components) = 0;
  virtual void SetFillColorN(const std::vector<float>& components) = 0;
  virtual void SetFillColorN(const std::vector<float>& components, const std::string& pattern) = 0;
  virtual void SetStrokeColorGray(float gray) = 0;
  virtual void SetFillColorGray(float gray) = 0;
  virtual void SetStrokeColorRgb(float r, float g, float b) = 0;
  virtual void SetFillColorRgb(float r, float g, float b) = 0;
  virtual void SetStrokeColorCmyk(float c, float m, float y, float k) = 0;
  virtual void SetFillColorCmyk(float c, float m, float y, float k) = 0;
  virtual void PaintShading(const std::string& name) = 0;
  // The stream delivers the content's bytes after ID; the receiver reads
  // exactly the image data through it. Both are valid during the call only.
  virtual void PaintInlineImage(PDFObjectDict* image, std::shared_ptr<InputStream> data) = 0;
  virtual void PaintXObject(const std::string& name) = 0;
  virtual void MarkPoint(const std::string& tag) = 0;
  virtual void MarkPointWithProperties(const std::string& tag, PDFObjectDict* properties) = 0;
  virtual void MarkPointWithProperties(const std::string& tag, const std::string& properties) = 0;
  virtual void BeginMarkedContent(const std::string& tag) = 0;
  virtual void BeginMarkedContentWithProperties(const std::string& tag, PDFObjectDict* properties) = 0;
  virtual void BeginMarkedContentWithProperties(const std::string& tag, const std::string& properties) = 0;
  virtual void EndMarkedContent() = 0;
  virtual void BeginCompatibilitySection() = 0;
  virtual void EndCompatibilitySection() = 0;
  // Bytes that read as no operand (a stray delimiter, a broken string or
  // dictionary) were passed over with the operands before them.
  virtual void SkipDamage() {}
  // A known operator was passed over: its operands were missing or of the
  // wrong kind.
  virtual void LoseOperator() {}
};

// Parses the whole stream, then calls FinishSequence. Damaged content costs
// the operators it touches: an operand that cannot be read goes with the
// operands before it, and parsing goes on after it. Operands nested deeper
// than kMaxObjectDepth leave with a Core::Exception (code 0), without
// FinishSequence.
void ParseContent(std::shared_ptr<InputStream> stream, ContentStreamAdaptor* receiver);

class Parser {
 public:
  Parser(std::shared_ptr<InputStream> stream, ContentStreamAdaptor* receiver);
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  void Parse();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Core
