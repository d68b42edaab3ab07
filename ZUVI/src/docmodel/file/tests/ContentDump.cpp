// Test tool: prints, for every page content stream of a file, the operators
// and operands that the content-stream parser delivers, one operator a line,
// so that the corpus test can set them against an independent tokenisation.
//
//   docmodel-file-content-dump FILE
//
// Output: "stream N" before the operators of content stream N; numbers in
// shortest float form, names as /Name, strings as <hex>.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "file/ContentParser.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "file/tests/RecordingAdaptor.h"
#include "util/TextConversion.h"

namespace {

using namespace Core;

void CollectContents(PDFFile& file, std::vector<uint32_t>& streams) {
  const PDFObject* root = file.GetXrefTable()->GetRoot();
  const auto* catalog = root ? root->GetDirect<PDFObjectDict>(file) : nullptr;
  if (!catalog) return;
  std::vector<const PDFObject*> work{catalog->Find("Pages")};
  std::set<uint32_t> seen;
  while (!work.empty()) {
    const PDFObject* node = work.back();
    work.pop_back();
    if (!node || node->GetType() != PDF_Obj_Reference) continue;
    const uint32_t n = static_cast<const PDFObjectReference*>(node)->GetNumber();
    if (!seen.insert(n).second) continue;
    const auto* dict = node->GetDirect<PDFObjectDict>(file);
    if (!dict) continue;
    if (const auto* kids = dict->FindDirectP<PDFObjectArray>(file, "Kids")) {
      for (size_t i = kids->Count(); i-- > 0;) work.push_back(kids->Get(i));
      continue;
    }
    const PDFObject* contents = dict->Find("Contents");
    if (!contents) continue;
    if (contents->GetType() == PDF_Obj_Reference) {
      const PDFObject* direct = contents->GetDirectObj(file);
      if (direct && direct->GetType() == PDF_Obj_Array) contents = direct;
      else streams.push_back(static_cast<const PDFObjectReference*>(contents)->GetNumber());
    }
    if (contents->GetType() == PDF_Obj_Array)
      for (const PDFObject* e : static_cast<const PDFObjectArray*>(contents)->Elements())
        if (e->GetType() == PDF_Obj_Reference) streams.push_back(static_cast<const PDFObjectReference*>(e)->GetNumber());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: docmodel-file-content-dump FILE\n";
    return 2;
  }
  try {
    PDFFile file;
    file.Load(MultiByteToWideCharWrapper(argv[1]), nullptr);
    std::vector<uint32_t> streams;
    CollectContents(file, streams);
    std::set<uint32_t> done;
    for (uint32_t n : streams) {
      if (!done.insert(n).second) continue;
      PDFObject* o = file.GetObjByID(n);
      if (o->GetType() != PDF_Obj_Stream) continue;
      std::string out = "stream " + std::to_string(n) + "\n";
      RecordingAdaptor recorder;
      try {
        ParseContent(static_cast<PDFObjectStream*>(o)->OpenRead(file, Stream_Buffer_Decoded), &recorder);
      } catch (const std::exception& e) {
        recorder.lines.push_back(std::string("error ") + e.what());
      }
      for (const auto& line : recorder.lines) out += line + "\n";
      std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "docmodel-file-content-dump: " << e.what() << "\n";
    return 2;
  }
}
