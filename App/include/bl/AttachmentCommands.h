// The parameter records of the attachment commands, run by name through
// BLDocument::Do ("AddAttachment", "RemoveAttachment",
// "SetAttachmentDescription"). The senders live in other modules, so the
// layout is fixed: plain words, pointer-sized where they are pointers, no
// gaps. The command copies the strings while it is built.
#pragma once

#include <cstdint>

#include "bl/BLDocument.h"

// Embeds the file at path under name, a name no attachment has yet.
struct AddAttachmentParams {
  BLDocument* document;
  const wchar_t* name;
  const wchar_t* path;
};

struct RemoveAttachmentParams {
  BLDocument* document;
  const wchar_t* name;
};

// The description may be empty.
struct SetAttachmentDescriptionParams {
  BLDocument* document;
  const wchar_t* name;
  const wchar_t* description;
};

inline constexpr int32_t kAttachmentAdded = 0;
inline constexpr int32_t kAttachmentRemoved = 1;
inline constexpr int32_t kAttachmentChanged = 2;
