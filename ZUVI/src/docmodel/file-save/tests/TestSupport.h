// Shared helpers of the save tests: temporary folders, loading, saving and
// running the standard tools on the results.
#pragma once

#include <gtest/gtest.h>

#include "RunTool.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "file-save/PDFFileWriter.h"
#include "file/SaveContext.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace savetest {

inline std::string Data(const std::string& name) { return std::string(SAVE_TEST_DATA) + "/" + name; }

inline std::wstring W(const std::string& s) { return MultiByteToWideCharWrapper(s); }

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orlo-save-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

using orlo_test::RunResult;
using orlo_test::RunTool;

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// qpdf --check: 0 without findings, 3 with warnings only.
inline bool QpdfChecks(const std::string& path, const std::string& password = "", std::string* output = nullptr) {
  const RunResult r = RunTool("qpdf --check " + (password.empty() ? std::string() : "--password=" + Quote(password) + " ") +
                          Quote(path));
  if (output) *output = r.output;
  return r.status == 0 || r.status == 3;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::unique_ptr<Core::PDFFile> Open(const std::string& path, const std::string& password = "") {
  auto file = std::make_unique<Core::PDFFile>();
  file->Load(W(path), nullptr);
  auto crypt = file->GetCryptSystem();
  if (crypt && crypt->IsSecured()) {
    const std::wstring wide = Utf8ToWideChar(password);
    if (!crypt->AuthenticateUserPassword(wide) && !crypt->AuthenticateOwnerPassword(wide)) return nullptr;
    if (file->IsRepaired()) file->IndexRecoveredObjectStreams();
  }
  return file;
}

enum class Kind { Full, Update };

inline Core::SSavedFileState SaveTo(Core::PDFFile& file, const std::string& path, Kind kind,
                                    ISaveContext* context = nullptr) {
  Core::CCore_File out;
  if (!out.Create(W(path))) throw std::runtime_error("can't create " + path);
  Core::PDFFileWriter writer(file);
  auto state = kind == Kind::Full ? writer.Save(out, context) : writer.SaveUpdate(out, context);
  out.Close();
  return state;
}

// Values equal as a reader sees them: an integral real may come back as an
// integer, a literal string as a hexadecimal one.
// With missing, a reference in a to a number missing says written as null
// matches that null: a save writes such a reference as the null it reads as.
inline bool SameValue(const Core::PDFObject* a, const Core::PDFObject* b,
                      const std::function<bool(uint32_t)>& missing = {}) {
  using namespace Core;
  std::vector<std::pair<const PDFObject*, const PDFObject*>> work{{a, b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (missing && x->GetType() == PDF_Obj_Reference && y->GetType() == PDF_Obj_Null &&
        missing(static_cast<const PDFObjectReference*>(x)->GetNumber()))
      continue;
    if (PDFObjectNumber::Accepts(x->GetType()) && PDFObjectNumber::Accepts(y->GetType())) {
      // Reals are written with six decimals.
      const double p = static_cast<const PDFObjectNumber*>(x)->GetReal();
      const double q = static_cast<const PDFObjectNumber*>(y)->GetReal();
      if (std::fabs(p - q) > 5e-7 + 1e-6 * std::fabs(p)) return false;
      continue;
    }
    if (PDFObjectString::Accepts(x->GetType()) && PDFObjectString::Accepts(y->GetType())) {
      if (static_cast<const PDFObjectString*>(x)->GetValue() != static_cast<const PDFObjectString*>(y)->GetValue())
        return false;
      continue;
    }
    if (x->GetType() != y->GetType()) return false;
    if (x->GetType() == PDF_Obj_Array) {
      const auto* p = static_cast<const PDFObjectArray*>(x);
      const auto* q = static_cast<const PDFObjectArray*>(y);
      if (p->Count() != q->Count()) return false;
      for (size_t i = 0; i < p->Count(); ++i) work.emplace_back(p->Get(i), q->Get(i));
    } else if (x->GetType() == PDF_Obj_Dict) {
      const auto* p = static_cast<const PDFObjectDict*>(x);
      const auto* q = static_cast<const PDFObjectDict*>(y);
      if (p->Count() != q->Count()) return false;
      for (const auto& [key, value] : p->Entries()) {
        const PDFObject* other = q->Find(key);
        if (!other) return false;
        work.emplace_back(value, other);
      }
    } else if (x->GetType() == PDF_Obj_Stream) {
      return false;
    } else if (!x->IsEqual(y)) {
      return false;
    }
  }
  return true;
}

// Objects of the saved file against the original's by number: values equal,
// streams by their dictionaries (less what a save rewrites) and their data.
inline void ExpectSameObjects(Core::PDFFile& original, Core::PDFFile& saved, int* compared = nullptr,
                              const std::set<uint32_t>& skip = {}) {
  using namespace Core;
  int count = 0;
  std::vector<PDFFile::PageTreeNode> nodes;
  saved.CountPages(nodes);
  std::map<uint32_t, PDFFile::PageTreeNode> heldBy;
  for (const auto& node : nodes) heldBy[node.number] = node;
  // The original's kids that lead back up its tree, which a save leaves out.
  std::vector<PDFFile::PageTreeNode> originalNodes;
  original.CountPages(originalNodes);
  std::map<uint32_t, std::vector<size_t>> loops;
  for (const auto& node : originalNodes)
    if (!node.loops.empty()) loops[node.number] = node.loops;
  uint32_t root = 0;
  if (const PDFObjectDict* catalog = original.GetCatalog())
    if (const PDFObject* pages = catalog->Find("Pages"); pages && pages->GetType() == PDF_Obj_Reference)
      root = static_cast<const PDFObjectReference*>(pages)->GetNumber();
  // A reference to a number the original has no object for.
  const auto missing = [&](uint32_t number) {
    const auto* entry = original.GetXrefTable()->GetEntries().Find(number);
    return !entry || entry->type == 0;
  };
  for (const auto& [n, e] : saved.GetXrefTable()->GetEntries()) {
    if (e.type == 0) continue;
    PDFObject* s = saved.GetObjByID(n);
    if (s->GetType() == PDF_Obj_Stream) {
      auto* ss = static_cast<PDFObjectStream*>(s);
      const PDFObject* type = ss->GetDict()->Find("Type");
      if (type && type->GetType() == PDF_Obj_Name) {
        const std::string& t = static_cast<const PDFObjectName*>(type)->GetName();
        if (t == "ObjStm" || t == "XRef") continue;
      }
    }
    if (skip.count(n)) continue;
    // Encryption dictionaries, old and new, are not objects of the document.
    bool encryption = false;
    for (PDFFile* f : {&original, &saved})
      if (const PDFObject* enc = f->GetXrefTable()->GetEncrypt())
        encryption |= enc->GetType() == PDF_Obj_Reference && static_cast<const PDFObjectReference*>(enc)->GetNumber() == n;
    if (encryption) continue;
    SCOPED_TRACE("object " + std::to_string(n));
    PDFObject* o = nullptr;
    try {
      o = original.GetObjByID(n);
    } catch (const Core::Exception& e) {
      // An object of a damaged original that can't be read is saved as null.
      EXPECT_EQ(s->GetType(), PDF_Obj_Null) << e.GetMessage();
      continue;
    }
    if (s->GetType() == PDF_Obj_Null && o->GetType() == PDF_Obj_Stream) {
      // So is a stream whose data can't be read.
      EXPECT_THROW(static_cast<PDFObjectStream*>(o)->GetData(original), std::exception);
      continue;
    }
    ASSERT_EQ(o->GetType(), s->GetType());
    if (s->GetType() == PDF_Obj_Stream) {
      auto* os = static_cast<PDFObjectStream*>(o);
      auto* ss = static_cast<PDFObjectStream*>(s);
      std::unique_ptr<PDFObjectDict> od(static_cast<PDFObjectDict*>(os->GetDict()->Clone()));
      std::unique_ptr<PDFObjectDict> sd(static_cast<PDFObjectDict*>(ss->GetDict()->Clone()));
      for (const char* key : {"Length", "Filter", "DecodeParms", "F", "DP"}) {
        delete od->Remove(key);
        delete sd->Remove(key);
      }
      EXPECT_TRUE(SameValue(od.get(), sd.get(), missing));
      ByteString a, b;
      bool aok = true, bok = true;
      try { a = os->GetData(original); } catch (const std::exception&) { aok = false; }
      try { b = ss->GetData(saved); } catch (const std::exception&) { bok = false; }
      if (aok) {
        EXPECT_TRUE(bok);
        EXPECT_TRUE(a == b) << "stream data differs";
      }
    } else if (const auto node = heldBy.find(n); node != heldBy.end() && o->GetType() == PDF_Obj_Dict) {
      // A page tree node's /Count is written as at least the pages it holds.
      std::unique_ptr<PDFObjectDict> od(static_cast<PDFObjectDict*>(o->Clone()));
      std::unique_ptr<PDFObjectDict> sd(static_cast<PDFObjectDict*>(s->Clone()));
      const PDFObject* written = sd->Find("Count");
      ASSERT_TRUE(written && written->GetType() == PDF_Obj_Int);
      EXPECT_GE(static_cast<const PDFObjectNumber*>(written)->GetInt(), node->second.pages);
      delete od->Remove("Count");
      delete sd->Remove("Count");
      // Without its loops: the kids that lead back up, and a root's /Parent
      // that names the root itself.
      if (const auto loop = loops.find(n); loop != loops.end()) {
        const auto* kids = od->Find("Kids")->GetDirect<PDFObjectArray>(original);
        PDFObjectArray kept;
        for (size_t i = 0; i < kids->Count(); ++i)
          if (std::find(loop->second.begin(), loop->second.end(), i) == loop->second.end()) kept.Add(*kids->Get(i));
        od->Put("Kids", kept);
      }
      if (const PDFObject* parent = od->Find("Parent");
          n == root && parent && parent->GetType() == PDF_Obj_Reference &&
          static_cast<const PDFObjectReference*>(parent)->GetNumber() == n)
        delete od->Remove("Parent");
      EXPECT_TRUE(SameValue(od.get(), sd.get(), missing));
    } else {
      EXPECT_TRUE(SameValue(o, s, missing));
    }
    ++count;
  }
  if (compared) *compared = count;
}

class CancelAt : public ISaveContext {
 public:
  explicit CancelAt(int k) : k_(k) {}
  bool IsCancelled() override { return saved >= k_; }
  void ObjectSaved() override { ++saved; }
  void StartObjectsSaving(unsigned count) override { total = count; }
  void XrefEntySaved() override { ++xrefEntries; }
  void XrefSaved() override { xrefDone = true; }
  int saved = 0;
  unsigned total = 0;
  int xrefEntries = 0;
  bool xrefDone = false;

 private:
  int k_;
};

}  // namespace savetest
