// Builds PDF objects from their text inside an open (in-memory) file.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BareDocument.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "filters/bytestreams/ByteStreams.h"
#include "functions/Function.h"
#include "objects/Lexer.h"

namespace Core::testing {

class FunctionFile {
 public:
  FunctionFile() : file_(document_.GetPDFFile()) {}

  PDFFile& File() { return file_; }

  // A new direct object; the caller owns it.
  PDFObject* Parse(const std::string& text) {
    Lexer lexer(std::make_shared<MemoryInputStream>(ToByteString(text)));
    Token token;
    lexer.NextToken(&token);
    PDFObject* object = file_.ParseObject(lexer, token, 0, 0, "");
    EXPECT_NE(object, nullptr) << text;
    return object;
  }

  // An indirect object of the file; returns its reference.
  PDFObjectReference Add(const std::string& text) { return *file_.AddIndirectObject(Parse(text)); }

  // An indirect stream with the given dictionary and decoded data.
  PDFObjectReference AddStream(const std::string& dict, const std::string& data) {
    auto* stream = new PDFObjectStream(ToByteString(data));
    std::unique_ptr<PDFObject> d(Parse(dict));
    for (const auto& [key, value] : static_cast<PDFObjectDict*>(d.get())->Entries())
      stream->GetDict()->Put(key, *value);
    return *file_.AddIndirectObject(stream);
  }

  std::shared_ptr<Function> Load(const PDFObjectReference& ref) {
    PDFObjectReference copy(ref);
    return Function::Load(&copy, file_);
  }

  // Saves the function into the file and loads the saved object again.
  std::shared_ptr<Function> SaveAndReload(const Function& f) {
    std::unique_ptr<PDFObject> saved(f.Save(&file_));
    if (!saved) return nullptr;
    return Function::Load(saved.get(), file_);
  }

 private:
  BareDocument document_;
  PDFFile& file_;
};

inline std::vector<float> Invoke(const Function& f, std::vector<float> in) {
  std::vector<float> out(size_t(f.GetOutputCount()), -999.0f);
  f.InvokeInternal(in.data(), out.data());
  return out;
}

}  // namespace Core::testing
