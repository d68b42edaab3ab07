// The parameter records of the edit module's text commands, run by name
// through BLDocument::Do, and what the caret commands hand back. A record
// lives on the sender's stack for the length of the call; the command copies
// what it needs while it is built.
#pragma once

#include <cstdint>
#include <string>

#include "ZUVI/CharIterator.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "bl/FontHost.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/GeometryTypes.h"

using TextBlockHolder = ZUVI::_Detail::WrapperBase<_PDETextBlockRec*, ZUVI::_Detail::PDETextBlockTraits>;

// "MergeTextBlocks", and the head of the attribute commands' records. The
// two ends may come in either order.
struct CaretCommandData {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  ZUVI::CharIterator from;
  ZUVI::CharIterator to;
};

// "ChangeTextColor": red in bits 16 to 23, green 8 to 15, blue 0 to 7; the
// top byte is ignored, the colour is always opaque.
struct ChangeTextColorParams : CaretCommandData {
  uint32_t color;
};
// "ChangeFontSize": the size on the page; 0 or less changes no size.
struct ChangeFontSizeParams : CaretCommandData {
  float size;
};
// "ChangeFontStyle": 0 regular, 1 bold, 2 italic, 3 bold italic.
struct ChangeFontStyleParams : CaretCommandData {
  PDFontStyle style;
};

// "DeleteCharsRange": the characters from first up to, not including, last.
struct DeleteCharsRangeParams {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  ZUVI::CharIterator first;
  ZUVI::CharIterator last;
};

struct InsertCharParams {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  ZUVI::CharIterator position;
  BLFontContext font;
  wchar_t character;
};

struct InsertTextParams {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  ZUVI::CharIterator position;
  BLFontContext font;
  std::wstring text;
};

// "ReplaceText": the range between start and end (either order, may be
// equal) becomes the text, in the font.
struct ReplaceTextParams {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  ZUVI::CharIterator start;
  ZUVI::CharIterator end;
  BLFontContext font;
  std::wstring text;
};

// "ChangeFont": the family and its format over the range (either order).
struct ChangeFontParams {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  ZUVI::CharIterator start;
  ZUVI::CharIterator end;
  uint32_t family;
  PDFontFormat format;
};

// "TransformTextBlock": the block's new top-left corner, rotation (radians)
// and size in page space.
struct TransformTextBlockData {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  uint32_t pageIndex;
  uint32_t textBlockIndex;
  float x;
  float y;
  float angle;
  float width;
  float height;
  bool scaleContent;  // scale the text with the block, else reflow it
  bool reflected;
};

// "NewTextBlock": an empty block at a point of the page, in the font.
struct NewTextBlockParams {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  uint32_t pageIndex;
  SLPointF point;
  BLFontContext font;
};

// "DeleteTextBlock": a block of that page.
struct DeleteTextBlockParams {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  uint32_t pageIndex;
  TextBlockHolder textBlock;
};

// Handed back by "InsertChar", "InsertText", "ReplaceText" and "ChangeFont"
// through the result holder of BLDocument::Do.
struct CaretCommandResult {
  ZUVI::CharIterator first;
  ZUVI::CharIterator second;  // where the caret goes
  bool fontFallback = false;  // a character was set in a fallback font
};
