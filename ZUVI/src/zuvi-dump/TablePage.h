// What the commands that read one page through the tables share: the
// arguments "[--password PW] FILE PAGE", the library started over the staged
// resources in a temporary folder, the document opened and the page
// acquired, and the JSON printed.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "ZUVI/TableClient.h"

// read: fills the JSON from the open page and answers the exit status.
// Prints "usage: zuvi-dump COMMAND [--password PW] FILE PAGE" and answers 2
// for wrong arguments or missing tables; 1 when the file or page did not
// open.
int RunOnTablePage(const char* command, int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   const std::function<int(_PDDocRec*, _PDPageRec*, nlohmann::ordered_json&)>& read);

// Starts the library over the staged resources in a temporary folder of this
// run, opens FILE (answering one password request with `password` when it is
// given) and hands the document, or null when it did not open, to `use` with
// the number of password requests; then closes the document, prints the JSON
// and ends the library. Answers `use`'s status, and 1 when the library does
// not start or the file does not open.
int WithTableDocument(const std::string& file, const std::string* password, nlohmann::ordered_json& j,
                      std::ostream& out, std::ostream& err,
                      const std::function<int(_PDDocRec*, int passwordCalls)>& use);

// The arguments "[--password PW] FILE", then WithTableDocument; prints
// "usage: zuvi-dump COMMAND [--password PW] FILE" and answers 2 for others.
int RunOnTableDocument(const char* command, int argc, const char* const* argv, std::ostream& out,
                       std::ostream& err, const std::function<int(_PDDocRec*, nlohmann::ordered_json&)>& read);

// Bytes that are not UTF-8 go into JSON as Latin-1 code points.
std::string Latin1(const std::string& bytes);
// An atom's name with its bytes kept (Latin1), or null for no atom.
nlohmann::ordered_json AtomName(uint32_t atom);
