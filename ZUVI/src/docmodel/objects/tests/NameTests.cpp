/*
 * Checks that dictionary keys and names with the same text point at one shared string, and that
 * text the table does not take is owned by each object and copied by Clone. The first test fills
 * the table and then looks at old and new keys. The second has threads build dictionaries at the
 * same time and compares text, not addresses, so it does not depend on which names were shared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "io/OutputBuffer.h"
#include "objects/NameTable.h"
#include "objects/PDFObject.h"

using namespace Core;

namespace {

std::string Saved(const PDFObject& o) {
  CMemory_Output_Buffer b;
  o.Save(&b, true, nullptr);
  return b.String();
}

// Gives the address and not the text, so that comparing two results shows whether the string is
// one and the same.
const std::string* KeyText(const PDFObjectDict& d, size_t i) { return &d.Entries()[i].first; }

}  // namespace

TEST(SharedNames, DictionariesAndNamesShareTextAndKeepTheirOwnWhereItIsNotShared) {
  PDFObjectDict a, b;
  a.Put("Type", PDFObjectName("Page"));
  b.Put("Type", PDFObjectName("Page"));
  EXPECT_EQ(KeyText(a, 0), KeyText(b, 0));
  EXPECT_EQ(&static_cast<PDFObjectName*>(a.Find("Type"))->GetName(),
            &static_cast<PDFObjectName*>(b.Find("Type"))->GetName());

  // Keys too long to be shared, and keys met once the table is full, are
  // copies of their own: a clone must copy them, not point at the original.
  const std::string longKey(200, 'k');
  const std::string early = "EarlyKey";
  // Put in while the table still has room; its address is compared again once the table is full.
  a.Put(early, PDFObjectInt(0));
  std::vector<std::string> keys;
  for (int i = 0; i < 20000; ++i) keys.push_back("Key" + std::to_string(i));
  auto big = std::make_unique<PDFObjectDict>();
  big->Put(longKey, PDFObjectName(longKey));
  for (size_t i = 0; i < keys.size(); ++i) big->Put(keys[i], PDFObjectInt(int64_t(i)));
  std::unique_ptr<PDFObject> clone(big->Clone());
  std::unique_ptr<PDFObject> name(static_cast<PDFObjectName*>(big->Find(longKey))->Clone());
  // Taken before the original is destroyed. All later checks read the clones alone, so text still
  // pointing into the original would be read after its end.
  const std::string saved = Saved(*big);
  big.reset();
  auto& copy = static_cast<PDFObjectDict&>(*clone);
  ASSERT_EQ(copy.Count(), keys.size() + 1);
  EXPECT_EQ(copy.Entries().front().first, longKey);
  EXPECT_EQ(static_cast<PDFObjectName*>(copy.Find(longKey))->GetName(), longKey);
  EXPECT_EQ(static_cast<PDFObjectName*>(name.get())->m_Name, longKey);
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto* v = static_cast<PDFObjectNumber*>(copy.Find(keys[i]));
    ASSERT_NE(v, nullptr) << keys[i];
    EXPECT_EQ(v->GetInt(), int64_t(i));
    EXPECT_EQ(copy.Entries()[i + 1].first, keys[i]);
  }
  EXPECT_EQ(Saved(copy), saved);
  EXPECT_NE(saved.find("/Key19999 19999"), std::string::npos);
  // Remove hands the value over to the caller, who deletes it. The long key is entry 0 and Key7
  // entry 8, so Key8 moves up into place 8.
  delete copy.Remove("Key7");
  EXPECT_EQ(copy.Find("Key7"), nullptr);
  EXPECT_EQ(copy.Entries()[8].first, "Key8");

  // The table is full now: text shared before stays shared, and new keys
  // still work.
  PDFObjectDict c;
  c.Put(early, PDFObjectInt(1));
  c.Put("AfterTheTableFilled", PDFObjectInt(2));
  EXPECT_EQ(KeyText(c, 0), KeyText(a, 1));
  EXPECT_EQ(SharedName("AnotherNewKey"), nullptr);
  EXPECT_EQ(static_cast<PDFObjectNumber*>(c.Find("AfterTheTableFilled"))->GetInt(), 2);
  EXPECT_EQ(Saved(c), "<</EarlyKey 1/AfterTheTableFilled 2>>");
}

TEST(SharedNames, ThreadsMakingDictionariesOfTheSameKeys) {
  constexpr int kThreads = 8;
  std::vector<std::unique_ptr<PDFObjectDict>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &made] {
      auto d = std::make_unique<PDFObjectDict>();
      // Later rounds replace the values of the same 40 keys, so the count stays 40 and the keys
      // keep the order of the first round.
      for (int round = 0; round < 50; ++round)
        for (int k = 0; k < 40; ++k) {
          const std::string key = "Common" + std::to_string(k);
          d->Put(key, PDFObjectName(key + "-" + std::to_string(t)));
        }
      // The vector has its full size beforehand and each thread writes only its own slot, so no
      // lock is needed; the slots are read after the joins.
      made[t] = std::move(d);
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(made[t]->Count(), 40u);
    for (int k = 0; k < 40; ++k) {
      const std::string key = "Common" + std::to_string(k);
      EXPECT_EQ(made[t]->Entries()[k].first, key);
      EXPECT_EQ(static_cast<PDFObjectName*>(made[t]->Find(key))->GetName(), key + "-" + std::to_string(t));
    }
  }
}
