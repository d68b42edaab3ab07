// The save command as its own program, so that the tests run it as a user
// does: arguments, exit code, messages.
#include <iostream>

#include "SaveCommand.h"

int main(int argc, char** argv) { return ZuviDumpSave(argc - 1, argv + 1, std::cout, std::cerr); }
