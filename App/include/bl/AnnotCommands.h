// The parameter records of the annotation commands, run by name through
// BLDocument::Do ("Annot_Insert", "Annot_Delete", "Annot_SetRect",
// "Annot_ReplyTo"). The senders live in other modules, so the layout is
// fixed: plain words, pointer-sized where they are pointers, no gaps. A
// record lives on the sender's stack for the length of the call; the command
// takes its own references while it is built.
#pragma once

#include <cstdint>

#include "ZUVI/ZUVI.h"
#include "bl/BLDocument.h"
#include "support-proxy/SL/GeometryTypes.h"

// "Annot_Insert": a new annotation of the document, on no page yet.
// "Annot_Delete": an annotation of the page.
struct AnnotCommandParams {
  BLDocument* document;
  uint32_t pageIndex;
  _PDAnnotRec* annot;
};

// "Annot_SetRect": the new rectangle in page space, corners in any order.
struct AnnotSetRectParams {
  BLDocument* document;
  uint32_t pageIndex;
  _PDAnnotRec* annot;
  SLRectF rect;
};

inline constexpr uint32_t kAnnotReplyTypeReply = 0;  // "R"
inline constexpr uint32_t kAnnotReplyTypeGroup = 1;  // "Group"

// "Annot_ReplyTo": reply, a new markup annotation on no page yet, is placed
// on the page as an answer to inReplyTo, whose reply type becomes replyType
// (any value but the two above leaves it as it is).
struct AnnotReplyToParams {
  BLDocument* document;
  uint32_t pageIndex;
  _PDAnnotRec* reply;
  _PDAnnotRec* inReplyTo;
  uint32_t replyType;
};

inline constexpr PDAnnotOperation kAnnotOperationAdded = 0;
inline constexpr PDAnnotOperation kAnnotOperationRemoved = 1;
