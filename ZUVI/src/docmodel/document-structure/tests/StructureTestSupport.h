// Small PDF files for the structure tests: numbered object bodies, a classic
// cross-reference table, and the catalog in object 1.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "document-structure/CPDF_Root.h"
#include "file/PDFFile.h"
#include "file/XrefTable.h"
#include "file/tests/TestPdf.h"

namespace Core::testing {

// The map keeps the objects in ascending number and holds one body for each number. Every Load or
// Write builds a new TestPdf, so a test may change the objects or the trailer between calls.
struct Fixture {
  std::map<int, std::string> objects;
  std::string trailer = "/Root 1 0 R";

  std::unique_ptr<PDFFile> Load(const char* name = "fixture.pdf") const {
    TestPdf pdf;
    for (const auto& [n, body] : objects) pdf.Obj(n, body);
    pdf.ClassicXref(trailer);
    return pdf.Load(name);
  }
  std::string Write(const char* name = "fixture.pdf") const {
    TestPdf pdf;
    for (const auto& [n, body] : objects) pdf.Obj(n, body);
    pdf.ClassicXref(trailer);
    return pdf.Write(name);
  }
};

// The type is checked before the static_cast, which checks nothing itself.
inline PDFObjectDict& Dict(PDFFile& file, unsigned n) {
  PDFObject* o = file.GetObjByID(n);
  if (o->GetType() != PDF_Obj_Dict) throw std::runtime_error("object " + std::to_string(n) + " is no dictionary");
  return *static_cast<PDFObjectDict*>(o);
}

// Object 1 with generation 0 matches the default trailer's Root; a test that points the trailer
// elsewhere still gets object 1 here.
inline std::unique_ptr<CPDF_Root> Catalog(PDFFile& file) {
  const PDFObjectReference root(1, 0);
  return std::make_unique<CPDF_Root>(file, Dict(file, 1), &root);
}

// 0 stands for null and for anything but a reference. Object number 0 heads the free list in a
// PDF, so it names no real object.
inline unsigned RefNumber(const PDFObject* o) {
  return o && o->GetType() == PDF_Obj_Reference ? static_cast<const PDFObjectReference*>(o)->GetNumber() : 0;
}

// A test tool's output; a missing tool fails the test.
inline std::string RunTool(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = ::pclose(p);
  if (status) *status = rc;
  return out;
}

}  // namespace Core::testing
