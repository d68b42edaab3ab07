// The Pages sheet's tasks that write new files from the document: extract
// pages, split every N pages, split by page lists and extract images. They
// run on the task pool while the document's command stack is held, so an
// edit meanwhile is refused instead of racing the copy they read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bl/BLDocument.h"

namespace UI::pages_sheet {

// The pop-up's titles' keys, shown after the background operations.
const std::vector<const char*>& TaskOperationKeys();
// The image format pop-up's titles' keys, in the order of the formats.
const std::vector<const char*>& ImageFormatKeys();

struct TaskChoice {
  size_t which;                 // an index into TaskOperationKeys
  std::vector<uint32_t> pages;  // page indexes, for the extracting tasks
  std::u16string argument;      // N, or the page lists
  std::u16string folder;
  int imageFormat;
  bool openFolder;
};

enum class TaskOutcome { kStarted, kBadArgument, kBadPages, kNoFolder };

// Starts the chosen task; `finished` runs on the main thread once it has
// ended, with the text to tell the user (empty when there is nothing to
// tell). A refusal to start passes on as an exception.
TaskOutcome StartTask(const TaskChoice& choice, BLDocument* document,
                      std::function<void(const std::u16string& tell)> finished);

}  // namespace UI::pages_sheet
