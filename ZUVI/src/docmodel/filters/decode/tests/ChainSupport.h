// PDF objects for chain tests: a file of numbered objects, a stream object
// carrying its decoded data, and qpdf's JSON form of a dictionary turned into
// objects.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <memory>

#include "filters/decode/FilterChain.h"
#include "objects/PDFFileStandIn.h"
#include "objects/PDFObject.h"
#include "TestSupport.h"

namespace Core::test {

// A stream object known only by its decoded data.
class DataStream : public PDFObject {
 public:
  explicit DataStream(ByteString data) : PDFObject(PDF_Obj_Stream), data_(std::move(data)) {}
  bool Save(OutputBuffer*, bool, long long*) const override { return false; }
  PDFObject* Clone() const override { return new DataStream(data_); }
  bool IsEqual(const PDFObject* o) const override { return o == this; }
  const ByteString& Data() const { return data_; }

 private:
  ByteString data_;
};

class TestFile : public PDFFile {
 public:
  PDFObject* GetObjByRef(const PDFObjectReference& r) override {
    auto it = objects_.find(r.GetNumber());
    return it == objects_.end() ? GetNullObject() : it->second.get();
  }
  void Set(unsigned number, PDFObject* object) { objects_[number].reset(object); }

 private:
  std::map<unsigned, std::unique_ptr<PDFObject>> objects_;
};

// Streams of a TestFile open as their stored data.
inline void InstallDataStreamOpener() {
  SetStreamDataOpener([](PDFFile&, PDFObject& s) -> std::shared_ptr<InputStream> {
    return std::make_shared<MemoryInputStream>(static_cast<DataStream&>(s).Data());
  });
}

// qpdf's JSON (version 2) of an object value.
inline PDFObject* FromQpdfJson(const nlohmann::json& j) {
  if (j.is_null()) return new PDFObjectNull();
  if (j.is_boolean()) return new PDFObjectBool(j.get<bool>());
  if (j.is_number_integer()) return new PDFObjectInt(j.get<long long>());
  if (j.is_number()) return new PDFObjectReal(j.get<float>());
  if (j.is_array()) {
    auto* a = new PDFObjectArray();
    for (const auto& e : j) a->Add_Opt(FromQpdfJson(e));
    return a;
  }
  if (j.is_object()) {
    auto* d = new PDFObjectDict();
    for (auto it = j.begin(); it != j.end(); ++it) d->Put_Opt(it.key().substr(1), FromQpdfJson(it.value()));
    return d;
  }
  const std::string s = j.get<std::string>();
  if (!s.empty() && s[0] == '/') return new PDFObjectName(s.substr(1));
  unsigned n = 0, g = 0;
  char r = 0;
  if (std::sscanf(s.c_str(), "%u %u %c", &n, &g, &r) == 3 && r == 'R')
    return new PDFObjectReference(n, (unsigned short)g);
  return new PDFObjectLiteral(s.size() > 2 ? s.substr(2) : s);
}

// The stream dictionary of object n, from qpdf.
inline std::unique_ptr<PDFObjectDict> QpdfStreamDict(const std::string& file, int n) {
  const ByteString out = RunTool("qpdf --json --json-key=qpdf --json-object=" + std::to_string(n) +
                             " --json-stream-data=none " + Quote(file), false);
  const auto j = nlohmann::json::parse(ToStdString(out));
  const auto& obj = j["qpdf"][1]["obj:" + std::to_string(n) + " 0 R"];
  return std::unique_ptr<PDFObjectDict>(static_cast<PDFObjectDict*>(FromQpdfJson(obj["stream"]["dict"])));
}

}  // namespace Core::test
