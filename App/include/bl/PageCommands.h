// The parameter records of the page commands, run by name through
// BLDocument::Do. Senders live in other modules, so the layouts are fixed;
// a record and its lists live on the sender's stack for the length of the
// call, and every command copies what it keeps. All page indexes count
// from 0.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "bl/BLDocument.h"

// "RotatePages": every listed page gets `rotate` (degrees, a multiple of
// 90) as its rotation.
struct _RotatePagesCtx {
  BLDocument* document;
  const uint32_t* pages;
  uint32_t pageCount;
  int32_t rotate;
};

// "DeletePages".
struct _DeletePagesCtx {
  BLDocument* document;
  const uint32_t* pages;
  uint32_t pageCount;
};

// "MovePages": the pages go, in list order, behind the page that has index
// `target` before the command runs; -1 puts them in front.
struct _MovePagesCtx {
  BLDocument* document;
  const uint32_t* pages;
  uint32_t pageCount;
  int32_t target;
};

// "PagesSize": media box and crop box of every listed page become `box`.
struct PagesSizeParams {
  BLDocument* document;
  _PDPageRange pages;
  SLRectF box;
};

// "ReplaceBlankPages": the listed pages give way to `count` blank pages
// whose media box is `rect`.
struct ReplaceBlankPagesParams {
  BLDocument* document;
  SLRectF rect;
  uint32_t count;
  _PDPageRange pages;
};

// "ReplaceDuplicatePages": the listed pages give way to copies of pages of
// an open document, which may be the document itself.
struct ReplaceDuplicatePagesParams {
  BLDocument* document;
  BLDocument* source;
  _PDPageRange sourcePages;
  _PDPageRange pages;
};

// "ReplacePagesFromFile": the listed pages give way to pages of another
// PDF, open already (`source`) or opened from `path` by the command.
struct ReplacePagesFromFileParams {
  BLDocument* document;
  const wchar_t* path;
  BLDocument* source;
  _PDPageRange sourcePages;
  _PDPageRange pages;
  bool allSourcePages;
};

// "PagesBackgroundImage": every listed page loses its backgrounds and gets
// `xobject`, turned with the page and centred on it, under its content; a
// null `xobject` only takes the backgrounds away.
struct _PagesBackgroundImageCtx {
  BLDocument* document;
  const uint32_t* pages;
  uint32_t pageCount;
  _PDEXObjectRec* xobject;
};

// "PagesBackgroundColor": as the image command, with the crop box filled in
// `color` (0xRRGGBB; the top byte is ignored). White asks for no background.
struct _PagesBackgroundColorCtx {
  BLDocument* document;
  const uint32_t* pages;
  uint32_t pageCount;
  uint32_t color;
};
