// The parameter records of the page tasks: "SplitDocumentTask",
// "ExtractPagesTask", "SplitDocumentByRangeTask" and "ExtractImagesTask".
// Every task copies what it needs while it is made, so a caller may free its
// record as soon as creation returns.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "bl/BLDocument.h"

// Every part but the last holds pagesPerPart pages; part names count from
// firstNumber. A null or empty folder means none.
struct _BLSplitDocumentTaskCtx {
  BLDocument* document;
  uint32_t pagesPerPart;
  uint32_t firstNumber;
  const wchar_t* folder;
};

// Page indexes from 0, in the order wanted in the new file.
struct _BLExtractPagesTaskCtx {
  BLDocument* document;
  const uint32_t* pages;
  uint32_t pageCount;
  const wchar_t* folder;
};

// One new file per page list, named from firstNumber on.
struct _BLSplitDocumentByRangeTaskCtx {
  BLDocument* document;
  const _PDPageRange* ranges;
  uint32_t rangeCount;
  uint32_t firstNumber;
  const wchar_t* folder;
};

// The file format of written images; any other value writes png.
typedef uint32_t BLImageFormat;
enum : uint32_t {
  BLImageFormat_PNG = 0,
  BLImageFormat_JPEG = 1,
  BLImageFormat_GIF = 2,
  BLImageFormat_BMP = 3,
  BLImageFormat_TIFF = 4,
};

struct _BLExtractImagesTaskCtx {
  BLDocument* document;
  const uint32_t* pages;
  uint32_t pageCount;
  const wchar_t* folder;
  BLImageFormat format;
  bool openFolder;
};
