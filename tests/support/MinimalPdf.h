// The smallest well-formed PDF file around a test's objects: objects 1 .. n
// in the order given, a classic cross-reference table of them and a trailer
// whose Root is object 1. Tests that need a damaged or incremental file
// write those bytes themselves.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace testpdf {

inline constexpr char kHeader17[] = "%PDF-1.7\n";

// header: the file's first bytes, version line and any comment after it;
// trailerEntries: more trailer keys after /Size and /Root ("/Info 3 0 R").
inline std::string MinimalPdf(const std::vector<std::string>& objects, const std::string& header = kHeader17,
                              const std::string& trailerEntries = "") {
  constexpr int kOffsetDigits = 10;
  std::string out = header;
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t table = out.size();
  const std::string size = std::to_string(objects.size() + 1);
  out += "xref\n0 " + size + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%0*zu 00000 n \n", kOffsetDigits, offset);
    out += line;
  }
  out += "trailer\n<< /Size " + size + " /Root 1 0 R" + (trailerEntries.empty() ? "" : " " + trailerEntries) +
         " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  return out;
}

}  // namespace testpdf
