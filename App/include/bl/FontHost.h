// The font host of a document: the fonts it can list and the font selected
// for typing, with an event for each kind of change.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "service-common/so_declare.h"

typedef int32_t PDFontStyle;
typedef int32_t PDFontFormat;

struct BLFontContext {
  uint32_t familyAtom;
  PDFontStyle style;
  PDFontFormat format;
  float size;
  uint32_t color;
};

// Bits of the change mask of OnSelectionChanged.
enum : uint32_t {
  BLFontChange_Family = 1,
  BLFontChange_Style = 2,
  BLFontChange_Size = 4,
  BLFontChange_Color = 8,
};

SO_INTERFACE_BEGIN(BLFontHost)
SO_METHOD(0, EnumDocumentFonts, (PDFontEnumProc, void*))
SO_METHOD(1, EnumFontSource, (PDFontEnumProc, void*))
SO_METHOD(2, UpdateFonts, ())
SO_EVENT(3, OnFontsChanged, ())
SO_METHOD(4, SetFontFamily, (uint32_t, PDFontFormat))
SO_METHOD(5, SetFontSize, (float))
SO_METHOD(6, SetFontStyle, (PDFontStyle))
SO_METHOD(7, SetTextColor, (uint32_t))
SO_METHOD(8, GetSelectedFont, (BLFontContext*))
SO_EVENT(9, OnSelectionChanged, (const BLFontContext*, uint32_t))
SO_INTERFACE_END(BLFontHost)

SO_CHECK_METHOD_POSITION(BLFontHost, EnumDocumentFonts, 0);
SO_CHECK_EVENT_POSITION(BLFontHost, OnFontsChanged, 3);
SO_CHECK_METHOD_POSITION(BLFontHost, SetFontFamily, 6);
SO_CHECK_METHOD_POSITION(BLFontHost, GetSelectedFont, 10);
SO_CHECK_EVENT_POSITION(BLFontHost, OnSelectionChanged, 11);
