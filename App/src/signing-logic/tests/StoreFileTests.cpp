// The store list and its file: the exact text written, what a load keeps
// and drops, and saves that cannot complete.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "Fixtures.h"
#include "OrloTest.h"
#include "Pkcs12StoreManager.h"
#include "ScratchFolder.h"
#include "support-proxy/conv.h"

namespace {

using namespace signing_test;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kDeepNesting = 10000;
constexpr size_t kHugeStoreFile = 17u << 20;
constexpr const char* kTmpfsSize = "size=64k";

std::wstring W(const fs::path& p) { return conv::a2w(p.string()); }

std::string Hash(const fs::path& file) {
  std::wstring hash;
  EXPECT_TRUE(signing::_CalculateFileHash(W(file), &hash)) << file;
  return conv::w2a(hash);
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The stores of the list as (path, name of the first record or "-").
std::vector<std::pair<std::string, std::string>> Listed(const signing::Pkcs12StoreManager& list) {
  std::vector<std::pair<std::string, std::string>> out;
  list.EnumStores(
      [](const wchar_t* path, SigningLogicCertificateStore* store, void* context) {
        auto* o = static_cast<std::vector<std::pair<std::string, std::string>>*>(context);
        uint32_t count = 0;
        store->GetNumCertificates(&count);
        std::string name = "-";
        if (count) {
          SigningLogicCertificateInfo* info = nullptr;
          store->GetCertificateInfo(0, &info);
          name = InfoOf(info).name;
          info->so_Release(info);
        }
        o->emplace_back(conv::w2a(path), name);
        return 0;
      },
      &out);
  return out;
}

class StoreFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch.path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    a = dir / "a.p12";
    b = dir / "b.p12";
    z = dir / "zertifik\xC3\xA4t \"\xC3\x9F\".p12";
    fs::copy_file(Made().ec.p12, a);
    fs::copy_file(Made().rsa.p12, b);
    fs::copy_file(Made().twoNamesP12, z);
    file = dir / "pkcs12_certificate_store.dat";
  }

  // One element of a store file, with the hash of the file at path unless
  // another is given.
  json Element(const fs::path& path, const std::string& name, const std::string* md5 = nullptr) {
    return json{{"MD5", md5 ? *md5 : Hash(path)},
                {"info", json::array({json{{"C", ""}, {"CN", name}, {"E", ""}, {"O", ""}, {"OU", ""}}})},
                {"path", path.string()}};
  }

  std::vector<std::pair<std::string, std::string>> LoadText(const std::string& text) {
    WriteBytes(file, text);
    signing::Pkcs12StoreManager list;
    list.NewStore(L"/left/over.p12");
    list.Load(W(file));
    return Listed(list);
  }

  orlo_test::ScratchFolder scratch{"orlo-signing-store-file"};
  fs::path dir, a, b, z, file;
};

TEST_F(StoreFile, SaveWritesTheGoldenText) {
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  signing::Pkcs12StoreManager list;
  for (const fs::path& p : {z, b, a}) list.LoadStore(W(p), kPassword);
  EXPECT_THROW(list.LoadStore(W(a), L"p\u00E4sswort-wrong"), ServiceObjectException);
  list.NewStore(W(dir / "never-written.p12"));
  list.Save(W(file));
  const std::string printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.find("sswort"), std::string::npos) << printed;

  std::string golden = ReadBytes(fs::path(ORLO_SOURCE_DIR) / "App/src/signing-logic/tests/data/store-golden.json");
  ASSERT_FALSE(golden.empty());
  for (const auto& [mark, p] :
       std::vector<std::pair<std::string, fs::path>>{{"@MD5_A@", a}, {"@MD5_B@", b}, {"@MD5_Z@", z}})
    Replace(golden, mark, Hash(p).substr(0, 24));
  Replace(golden, "@FOLDER@", dir.string());
  const std::string written = ReadBytes(file);
  EXPECT_EQ(written, golden);

  // No password in any form, and only the store file in the folder.
  for (const std::string& secret : {std::string(kPasswordUtf8), std::string("passwort")})
    EXPECT_EQ(written.find(secret), std::string::npos) << secret;
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir))
    entries += e.path().extension() == ".dat" || e.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 1u) << "no temporary file is left";

  // Read back without a password, and written again the same.
  signing::Pkcs12StoreManager again;
  again.Load(W(file));
  const auto listed = Listed(again);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], std::make_pair(a.string(), std::string("A\xE4\xB8\xAD")));
  EXPECT_EQ(listed[1], std::make_pair(b.string(), std::string("J\xC3\xBCrgen \xF0\x9D\x84\x9E")));
  EXPECT_EQ(listed[2], std::make_pair(z.string(), std::string("First")));
  SigningLogicCertificateStore* raw = again.FindStore(W(b)).Detach();
  ASSERT_TRUE(raw);
  SigningLogicCertificateInfo* info = nullptr;
  ASSERT_EQ(raw->GetCertificateInfo(0, &info), 0);
  EXPECT_EQ(InfoOf(info),
            (InfoUtf8{"J\xC3\xBCrgen \xF0\x9D\x84\x9E", "juergen@example.org", "\xC3\x96rlo Test", "Signing", "DE"}));
  info->so_Release(info);
  raw->so_Release(raw);
  const fs::path second = dir / "second.dat";
  again.Save(W(second));
  EXPECT_EQ(ReadBytes(second), written);
}

TEST_F(StoreFile, LoadCases) {
  using Listing = std::vector<std::pair<std::string, std::string>>;
  const std::string noLineFeed = Hash(a).substr(0, 24);
  json deep = json::array();
  std::string nested(kDeepNesting, '[');
  nested += std::string(kDeepNesting, ']');
  struct Case {
    const char* what;
    std::string text;
    Listing expected;
  };
  const std::vector<Case> cases = {
      {"an empty array", "[]", {}},
      {"no JSON", "[{\"path\":", {}},
      {"not an array", json{{"path", a.string()}}.dump(), {}},
      {"the same path twice: the later one",
       json::array({Element(a, "X"), Element(a, "Y")}).dump(),
       {{a.string(), "Y"}}},
      {"an MD5 without its line feed",
       json::array({Element(a, "X", &noLineFeed), Element(b, "B")}).dump(),
       {{b.string(), "B"}}},
      {"an empty info array",
       json::array({json{{"MD5", Hash(a)}, {"info", json::array()}, {"path", a.string()}}}).dump(),
       {{a.string(), "-"}}},
      {"a missing PKCS#12 file",
       json::array({Element(dir / "gone.p12", "G", &noLineFeed), Element(b, "B")}).dump(),
       {{b.string(), "B"}}},
      {"an element that is not an object: the load stops",
       json::array({Element(a, "A"), 3, Element(b, "B")}).dump(),
       {{a.string(), "A"}}},
      {"a path of the wrong type",
       json::array({Element(a, "A"), json{{"MD5", Hash(b)}, {"info", json::array()}, {"path", 5}}, Element(b, "B")})
           .dump(),
       {{a.string(), "A"}}},
      {"a missing member",
       json::array({Element(a, "A"), json{{"path", b.string()}}, Element(z, "Z")}).dump(),
       {{a.string(), "A"}}},
      {"an info field of the wrong type",
       json::array({Element(a, "A"),
                    json{{"MD5", Hash(b)}, {"info", json::array({json{{"CN", 1}}})}, {"path", b.string()}},
                    Element(z, "Z")})
           .dump(),
       {{a.string(), "A"}}},
      {"info that is not an array",
       json::array({Element(a, "A"), json{{"MD5", Hash(b)}, {"info", "none"}, {"path", b.string()}}}).dump(),
       {{a.string(), "A"}}},
      {"nesting 10,000 deep",
       "[" + Element(a, "A").dump() + "," + nested + "," + Element(b, "B").dump() + "]",
       {{a.string(), "A"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadText(c.text), c.expected) << c.what;
}

TEST_F(StoreFile, UnreadableStoreFiles) {
  // Larger than any store file: not read at all.
  std::string huge = "[" + Element(a, "A").dump() + ",\"";
  huge += std::string(kHugeStoreFile, 'x') + "\"]";
  EXPECT_TRUE(LoadText(huge).empty());
  fs::remove(file);

  signing::Pkcs12StoreManager list;
  list.LoadStore(W(a), kPassword);
  list.Load(W(dir / "missing.dat"));
  EXPECT_TRUE(Listed(list).empty());
  list.LoadStore(W(a), kPassword);
  list.Load(W(dir));
  EXPECT_TRUE(Listed(list).empty()) << "a folder";
  const fs::path fifo = dir / "fifo.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  list.Load(W(fifo));
  EXPECT_TRUE(Listed(list).empty()) << "a FIFO, without waiting for a writer";

  // Saving onto a folder leaves it a folder.
  list.LoadStore(W(a), kPassword);
  const fs::path folder = dir / "folder.dat";
  fs::create_directory(folder);
  list.Save(W(folder));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(StoreFile, WhatSaveLeavesOut) {
  signing::Pkcs12StoreManager list;
  list.Save(W(file));
  EXPECT_EQ(ReadBytes(file), "[]");

  // A store without a certificate, and one whose file went.
  list.NewStore(W(a));
  list.LoadStore(W(b), kPassword);
  list.LoadStore(W(z), kPassword);
  fs::remove(z);
  list.Save(W(file));
  json saved = json::parse(ReadBytes(file));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["path"], b.string());

  // A file rewritten after the save: dropped at the load, absent after the next save.
  WriteBytes(b, ReadBytes(Made().rsa.legacyP12));
  signing::Pkcs12StoreManager next;
  next.Load(W(file));
  EXPECT_TRUE(Listed(next).empty());
  next.Save(W(file));
  EXPECT_EQ(ReadBytes(file), "[]");

  // An empty info array loads as a store that the next save leaves out.
  WriteBytes(file, json::array({json{{"MD5", Hash(a)}, {"info", json::array()}, {"path", a.string()}}}).dump());
  next.Load(W(file));
  EXPECT_EQ(Listed(next).size(), 1u);
  next.Save(W(file));
  EXPECT_EQ(ReadBytes(file), "[]");
}

TEST_F(StoreFile, FindRemoveEnumerate) {
  signing::Pkcs12StoreManager list;
  auto first = list.LoadStore(W(b), kPassword);
  auto replaced = list.NewStore(W(a));
  auto kept = list.LoadStore(W(a), kPassword);
  EXPECT_EQ(list.FindStore(W(a)).get(), kept.get());
  EXPECT_NE(kept.get(), replaced.get());
  EXPECT_EQ(list.FindStore(W(b)).get(), first.get());
  EXPECT_FALSE(list.FindStore(W(z)));

  // A file that does not open leaves the list as it was.
  EXPECT_THROW(list.LoadStore(W(a), L"wrong"), ServiceObjectException);
  EXPECT_EQ(list.FindStore(W(a)).get(), kept.get());

  list.LoadStore(W(z), kPassword);
  struct Walk {
    std::vector<std::string> paths;
  } walk;
  const int result = list.EnumStores(
      [](const wchar_t* path, SigningLogicCertificateStore*, void* context) {
        auto* w = static_cast<Walk*>(context);
        w->paths.push_back(conv::w2a(path));
        return w->paths.size() == 2 ? 7 : 0;
      },
      &walk);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(walk.paths, (std::vector<std::string>{a.string(), b.string()}));

  list.RemoveStore(W(a));
  list.RemoveStore(W(dir / "never-there.p12"));
  EXPECT_FALSE(list.FindStore(W(a)));
  EXPECT_EQ(Listed(list).size(), 2u);
  signing::Pkcs12StoreManager empty;
  EXPECT_EQ(empty.EnumStores([](const wchar_t*, SigningLogicCertificateStore*, void*) { return 5; }, nullptr), 0);
}

// A save on a full or read-only file system keeps the old file whole.
TEST_F(StoreFile, FailedSaveKeepsTheOldFile) {
  const fs::path mountPoint = dir / "small";
  fs::create_directory(mountPoint);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, kTmpfsSize) != 0)
    ORLO_SKIP_OR_FAIL(std::string("cannot mount a small tmpfs: ") + std::strerror(errno));
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mountPoint};

  const fs::path stored = mountPoint / "pkcs12_certificate_store.dat";
  signing::Pkcs12StoreManager list;
  list.LoadStore(W(a), kPassword);
  list.Save(W(stored));
  const std::string old = ReadBytes(stored);
  ASSERT_NE(old, "");
  ASSERT_NE(old, "[]");

  // Fill the file system up.
  {
    FILE* filler = std::fopen((mountPoint / "filler").c_str(), "wb");
    ASSERT_TRUE(filler);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  list.LoadStore(W(b), kPassword);
  list.LoadStore(W(z), kPassword);
  list.Save(W(stored));
  EXPECT_EQ(ReadBytes(stored), old);

  fs::remove(mountPoint / "filler");
  ASSERT_EQ(::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, kTmpfsSize), 0)
      << std::strerror(errno);
  list.Save(W(stored));
  EXPECT_EQ(ReadBytes(stored), old);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(mountPoint)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

}  // namespace
