// An in-memory PDF file of a bare document, with the document repository,
// and object builders.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "filters/bytestreams/ByteStreams.h"
#include "objects/Lexer.h"
#include "BareDocument.h"
#include "resources/Repository.h"

namespace Core::testing {

// Holds a bare in-memory document with its repository and turns PDF source text into objects,
// streams and colour spaces. Parse yields a free-standing object; Add and AddStream build on it
// and store the result in the file, returning a reference that the repository's loaders accept.
// The members are declared so that the document is built first and destroyed last, after the
// repository made from it.
class ResourceFile {
 public:
  ResourceFile() : file_(document_.GetPDFFile()), repository_(document_.MakeRepository()) {}

  PDFFile& File() { return file_; }
  Document& Doc() { return document_; }
  Repository& Repo() { return *repository_; }
  // Repo and Space must not be called afterwards, since both dereference the pointer.
  void DropRepository() { repository_.reset(); }

  // A new direct object; the caller owns it.
  std::unique_ptr<PDFObject> Parse(const std::string& text) {
    Lexer lexer(std::make_shared<MemoryInputStream>(ToByteString(text)));
    Token token;
    // ParseObject takes the object's first token as an argument, so it is read beforehand.
    lexer.NextToken(&token);
    PDFObject* object = file_.ParseObject(lexer, token, 0, 0, "");
    EXPECT_NE(object, nullptr) << text;
    return std::unique_ptr<PDFObject>(object);
  }

  PDFObjectReference Add(const std::string& text) { return *file_.AddIndirectObject(Parse(text).release()); }

  PDFObjectReference AddStream(const std::string& dict, const std::string& data) {
    return AddStream(dict, ToByteString(data));
  }
  PDFObjectReference AddStream(const std::string& dict, const ByteString& data) {
    auto* stream = new PDFObjectStream(data);
    std::unique_ptr<PDFObject> d = Parse(dict);
    // The text must parse to a dictionary, because the cast does not check it.
    for (const auto& [key, value] : static_cast<PDFObjectDict*>(d.get())->Entries())
      stream->GetDict()->Put(key, *value);
    return *file_.AddIndirectObject(stream);
  }

  std::shared_ptr<ColorSpace> Space(const std::string& text) {
    std::unique_ptr<PDFObject> o = Parse(text);
    return repository_->LoadColorSpaceResource(o.get(), nullptr);
  }
  std::shared_ptr<ColorSpace> Space(const PDFObjectReference& ref) {
    return repository_->LoadColorSpaceResource(&ref, nullptr);
  }

 private:
  BareDocument document_;
  PDFFile& file_;
  std::unique_ptr<Repository> repository_;
};

}  // namespace Core::testing
