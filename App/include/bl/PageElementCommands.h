// The parameter records of the page-element commands, run by name through
// BLDocument::Do ("InsertPageElement", "InsertTextBlock", "DeleteElement",
// "ChangeElementMatrix"). A record lives on the sender's stack for the
// length of the call; the command takes references of its own while it is
// built. The senders live in other modules, so the order of the fields is
// fixed.
#pragma once

#include <cstdint>

#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/Geometry.h"

// "InsertPageElement": an element on no page yet, appended to the page's
// top-level elements.
struct InsertPageElementParams {
  BLDocument* document;
  uint32_t pageIndex;
  _PDEElementRec* element;
};

// "InsertTextBlock": a text block appended to the page's text blocks.
struct InsertTextBlockParams {
  BLDocument* document;
  uint32_t pageIndex;
  _PDETextBlockRec* textBlock;
};

using PageElementRef = ZUVI::_Detail::WrapperBase<_PDEElementRec*, ZUVI::_Detail::PDEElementTraits>;

// "DeleteElement": an element of the page, at the top level or inside a
// container at any depth.
struct DeleteElementParams {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  uint32_t pageIndex;
  PageElementRef element;
};

// "ChangeElementMatrix": the element's new matrix as a whole, not a change
// to the old one; its clip moves along.
struct ChangeElementMatrixParams {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  uint32_t pageIndex;
  PageElementRef element;
  SL::Matrix matrix;
};

// "ToFrontElement" and "ToBackElement": an element of the page, at the top
// level or inside a container at any depth, moved to the top level; the
// command takes its own reference to the element.
struct ElementPositionParams {
  BLDocument* document;
  uint32_t pageIndex;
  _PDEElementRec* element;
};
