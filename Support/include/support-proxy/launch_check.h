// What may be handed to the desktop's opener: a file the opener would run
// as a program never is, whatever the document that named or carried it
// says about it.
#pragma once

#include <filesystem>
#include <string>

namespace launch_check {

// A name the desktop runs or installs rather than shows (".desktop", ".sh",
// ".exe", …), compared without regard to case.
bool HasRunnableEnding(const std::string& path);
// A script, ELF or Windows program by its first bytes; a file that cannot
// be read is taken for one.
bool HasProgramHeader(const std::filesystem::path& file);
// A C0 or C1 control, or a mark that reorders text as it is shown: a name
// or target holding one does not read in a question as it is.
bool HasControl(const std::wstring& text);
// Not a regular file, an execute bit set, a runnable name or a program
// header.
bool CouldStartProgram(const std::filesystem::path& file);

}  // namespace launch_check
