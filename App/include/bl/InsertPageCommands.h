// The parameter records of the inserting module's page commands, run by
// name through BLDocument::Do. Senders live in other modules, so the
// layouts are fixed; a record and its lists need to live only until the
// command is made, since every command copies what it keeps. Page indexes
// count from 0; a position is the index of the page the new pages follow,
// kInsertBeforeFirstPage puts them in front.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "bl/BLDocument.h"
#include "bl/FontHost.h"

inline constexpr uint32_t kInsertBeforeFirstPage = 0xFFFFFFFFu;

// "InsertPagesFromFile": pages of the PDF at `path`, or of the open document
// `source` when one is given (the file is then not opened).
struct InsertPagesFromFileParams {
  BLDocument* target;
  const wchar_t* path;
  BLDocument* source;
  bool allPages;
  const uint32_t* pages;
  uint32_t count;
  uint32_t position;
};

// "InsertDuplicatePages": copies of pages of an open document, usually the
// target itself.
struct InsertDuplicatePagesParams {
  BLDocument* target;
  BLDocument* source;
  const uint32_t* pages;
  uint32_t count;
  uint32_t position;
};

// "InsertBlankPages": `count` empty pages whose media box is `rect`.
struct InsertBlankPagesParams {
  BLDocument* target;
  SLRectF rect;
  uint32_t count;
  uint32_t position;
};

// Where a page number goes, clockwise from the top centre of the page as
// it is shown.
enum NumberPosition : int32_t {
  kNumberTopCentre = 0,
  kNumberTopRight = 1,
  kNumberMiddleRight = 2,
  kNumberBottomRight = 3,
  kNumberBottomCentre = 4,
  kNumberBottomLeft = 5,
  kNumberMiddleLeft = 6,
  kNumberTopLeft = 7,
};

// The text of a page number: N is the page's number, T the last page's.
enum NumberFormat : int32_t {
  kNumberPlain = 0,        // N
  kNumberDashed = 1,       // -N-
  kNumberOfTotal = 2,      // N of T
  kNumberSlashTotal = 3,   // N/T
  kNumberPage = 4,         // Page N
  kNumberPageOfTotal = 5,  // Page N of T
};

// "InsertPageNumber": page index i shows i + StartNumber.
struct InsertPageNumberParams {
  BLDocument* Document;
  const uint32_t* Pages;
  uint32_t PageCount;
  uint32_t StartNumber;
  BLFontContext Font;
  int32_t Position;
  int32_t Format;
};

// "RemovePageNumbers": every page number on the listed pages, whoever
// wrote it.
struct RemovePageNumbersParams {
  BLDocument* Document;
  const uint32_t* Pages;
  uint32_t PageCount;
};
