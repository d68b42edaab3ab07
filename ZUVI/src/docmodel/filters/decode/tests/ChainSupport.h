// PDF objects for chain tests: a file of numbered objects, a stream object
// carrying its decoded data, and qpdf's JSON form of a dictionary turned into
// objects.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>

#include "filters/decode/FilterChain.h"
#include "file/PDFFile.h"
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

// A stream object as stored: its dictionary and raw bytes.
class RawStream : public PDFObject {
 public:
  RawStream(std::unique_ptr<PDFObjectDict> dict, ByteString raw)
      : PDFObject(PDF_Obj_Stream), dict_(std::move(dict)), raw_(std::move(raw)) {}
  bool Save(OutputBuffer*, bool, long long*) const override { return false; }
  PDFObject* Clone() const override {
    return new RawStream(std::unique_ptr<PDFObjectDict>(static_cast<PDFObjectDict*>(dict_->Clone())), raw_);
  }
  bool IsEqual(const PDFObject* o) const override { return o == this; }
  const PDFObjectDict& Dict() const { return *dict_; }
  const ByteString& Raw() const { return raw_; }
  // Its decoded data, through the chain its dictionary names.
  std::shared_ptr<InputStream> Open(PDFObjectResolver& file) const {
    return _CosApplyFilters(file, std::make_shared<MemoryInputStream>(raw_), dict_->Find("Filter"),
                            dict_->Find("DecodeParms"));
  }

 private:
  std::unique_ptr<PDFObjectDict> dict_;
  ByteString raw_;
};

class TestFile : public PDFFile {
 public:
  PDFObject* GetObjByRef(const PDFObjectReference& r) override {
    auto it = objects_.find(r.GetNumber());
    return it == objects_.end() ? GetNullObject() : it->second.get();
  }
  void Set(unsigned number, PDFObject* object) { objects_[number].reset(object); }
  const std::map<unsigned, std::unique_ptr<PDFObject>>& Objects() const { return objects_; }

 private:
  std::map<unsigned, std::unique_ptr<PDFObject>> objects_;
};

// Streams of a TestFile open as their data: a DataStream's as it is, a
// RawStream's through its own chain.
inline void InstallDataStreamOpener() {
  SetStreamDataOpener([](PDFObjectResolver& f, PDFObject& s) -> std::shared_ptr<InputStream> {
    if (auto* raw = dynamic_cast<RawStream*>(&s)) return raw->Open(f);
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

namespace Core::test {

// Every object of a PDF file as qpdf reads it, streams with their raw data.
// False when qpdf cannot read the file at all.
inline bool LoadWithQpdf(const std::string& pdf, TestFile& file) {
  const std::string dir = ScratchDir();
  const ByteString out = RunTool("qpdf --json --json-key=qpdf --json-stream-data=file --json-stream-prefix=" +
                                     Quote(dir + "/s") + " --decode-level=none " + Quote(pdf),
                                 false);
  const auto j = nlohmann::json::parse(ToStdString(out), nullptr, false);
  bool ok = false;
  if (!j.is_discarded() && j.contains("qpdf") && j["qpdf"].size() > 1) {
    ok = true;
    for (const auto& [key, v] : j["qpdf"][1].items()) {
      unsigned n = 0;
      if (std::sscanf(key.c_str(), "obj:%u", &n) != 1) continue;
      if (v.contains("stream")) {
        const auto& st = v["stream"];
        std::unique_ptr<PDFObjectDict> dict(static_cast<PDFObjectDict*>(FromQpdfJson(st["dict"])));
        const ByteString raw = st.contains("datafile") ? ReadFile(st["datafile"].get<std::string>()) : ByteString();
        file.Set(n, new RawStream(std::move(dict), raw));
      } else if (v.contains("value")) {
        file.Set(n, FromQpdfJson(v["value"]));
      }
    }
  }
  std::filesystem::remove_all(dir);
  return ok;
}

}  // namespace Core::test
