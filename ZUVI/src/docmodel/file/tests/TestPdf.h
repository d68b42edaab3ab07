// Small PDF files made in the tests: objects written one after the other,
// their offsets noted for the cross-reference data the test then adds.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "file/PDFFile.h"
#include "util/TextConversion.h"

namespace Core::testing {

class TestPdf {
 public:
  explicit TestPdf(std::string prefix = std::string()) : data_(std::move(prefix)) {
    header_ = data_.size();
    data_ += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  }

  // Appends "n g obj body endobj"; returns its offset from the header.
  long Obj(int n, const std::string& body, int generation = 0) {
    const long at = Here();
    offsets_[n] = at;
    data_ += std::to_string(n) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    return at;
  }
  void Raw(const std::string& text) { data_ += text; }
  long Here() const { return long(data_.size() - header_); }
  long Offset(int n) const { return offsets_.at(n); }

  // A classic table of every object so far, then the trailer and startxref.
  long ClassicXref(const std::string& trailer) {
    const long at = Here();
    const int size = offsets_.empty() ? 1 : offsets_.rbegin()->first + 1;
    data_ += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (int n = 1; n < size; ++n) {
      char line[32];
      const auto it = offsets_.find(n);
      if (it == offsets_.end()) std::snprintf(line, sizeof line, "0000000000 00000 f \n");
      else std::snprintf(line, sizeof line, "%010ld 00000 n \n", it->second);
      data_ += line;
    }
    data_ += "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\n";
    StartXref(at);
    return at;
  }
  void StartXref(long at) { data_ += "startxref\n" + std::to_string(at) + "\n%%EOF\n"; }

  const std::string& Data() const { return data_; }
  std::string& Data() { return data_; }

  // Writes the file and loads it.
  std::unique_ptr<PDFFile> Load(const char* name = "test.pdf") const {
    const std::string path = Write(name);
    auto file = std::make_unique<PDFFile>();
    file->Load(MultiByteToWideCharWrapper(path), nullptr);
    return file;
  }
  std::string Write(const char* name) const { return WriteFile(name, data_); }

  // Named after the running test, so that tests run side by side never
  // share a file.
  static std::string WriteFile(const char* name, const std::string& bytes) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = ::testing::TempDir() + "zuvi-" + std::to_string(getpid()) + "-" +
                             test->test_suite_name() + "." + test->name() + "-" + name;
    // Removed when the test program ends.
    static struct Cleanup {
      std::vector<std::string> paths;
      ~Cleanup() {
        for (const auto& p : paths) std::remove(p.c_str());
      }
    } cleanup;
    cleanup.paths.push_back(path);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
  }

 private:
  std::string data_;
  size_t header_ = 0;
  std::map<int, long> offsets_;
};

// The value of an integer object, or -1.
inline long long IntOf(const PDFObject* o) {
  return o && o->GetType() == PDF_Obj_Int ? static_cast<const PDFObjectInt*>(o)->GetInt() : -1;
}

inline const PDFObjectDict* DictOf(PDFObject* o) {
  return o && o->GetType() == PDF_Obj_Dict ? static_cast<PDFObjectDict*>(o) : nullptr;
}

}  // namespace Core::testing
