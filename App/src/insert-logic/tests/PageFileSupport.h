// Saved copies of a document read back page by page with the reference
// tools, for the page insertion and numbering tests.
#pragma once

#include <string>
#include <vector>

#include "InsertTestSupport.h"
#include "commands-manager/Command.h"
#include "task/TaskController.h"

namespace ilt {

// A fixture of tests/data.
std::string DataFile(const std::string& name);

// One page of a saved file: its text as pdftotext reads it and its notes.
struct SavedPage {
  std::string text;
  int notes = 0;
  bool operator==(const SavedPage&) const = default;
};
std::ostream& operator<<(std::ostream& os, const SavedPage& page);

// Saved as `name`, checked with qpdf, the page count checked with pdfinfo;
// empty after a failure.
std::vector<SavedPage> SaveAndRead(const Ptr<BLDocument>& document, const std::string& name);

std::string Trimmed(const std::string& text);

// A task controller that keeps the progress texts a run shows.
Ptr<TaskController> TextsTask(std::vector<std::wstring>* texts);

// A command made by the commands manager from a record, outside any stack;
// null when refused.
Ptr<Command> MakeCommand(const char* name, void* record);
// Runs its do- or undo-task with the controller: the result, or the code
// it raised.
int RunTask(const Ptr<Command>& command, CommandTaskType type, TaskController* controller);

}  // namespace ilt
