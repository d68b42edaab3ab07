// The four tables as the servers build them: slot by slot against the
// functions' addresses, the fixed stubs, the slots of groups not built yet,
// the handle rules, and building once from many threads.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "hft/Functions.h"
#include "hft/HFTServer.h"
#include "hft/HandleRecord.h"
#include "support-proxy/atoms.h"

extern "C" {
// Defined with C linkage in another source file, so the names must match there unmangled. The
// tests below expect a take function to answer the number of slots it took, or a negative number
// at an empty slot, and the stub caller to answer 0.
int hft_c_take_docmodel(void* const* table);
int hft_c_take_pderead(void* const* table);
int hft_c_take_pdewrite(void* const* table);
int hft_c_take_acroform(void* const* table);
int hft_c_call_stubs(void* const* docmodel, void* const* write);
}

namespace {

using namespace DazedIver;

// One expected entry: the table is an index into Servers::tables, and the name serves failure
// messages.
struct GoldenSlot {
  int table;
  int slot;
  const char* name;
  void* address;
};

// These values, 0 to 3, index Servers::tables and the sizes and seen arrays of the first test,
// which must keep the same order.
enum { Docmodel, PDERead, PDEWrite, AcroForm };

// Built once, on the first call, in the order of the included list; the slot-by-slot test depends
// on that order.
const std::vector<GoldenSlot>& Golden() {
// Each list entry gives both the text and the address of one function, so an entry naming a
// function that isn't declared does not compile. GOLDEN(Docmodel, 0, PDInit) becomes {Docmodel, 0,
// "PDInit", address of PDInit}.
#define GOLDEN(table, slot, name) {table, slot, #name, reinterpret_cast<void*>(&name)},
  static const std::vector<GoldenSlot> golden{
#include "GoldenSlots.inc"
  };
#undef GOLDEN
  return golden;
}

struct Servers {
  DocmodelHFTServer docmodel;
  PDEReadHFTServer read;
  PDEWriteHFTServer write;
  AcroFormHFTServer forms;
  std::array<void**, 4> tables{};
  // A constructor cannot use the ASSERT macros, which return from the function. A failed build is
  // therefore recorded and construction goes on, with the table pointers starting as null.
  Servers() {
    EXPECT_EQ(docmodel.ProvideHFT(&tables[Docmodel]), 0);
    EXPECT_EQ(read.ProvideHFT(&tables[PDERead]), 0);
    EXPECT_EQ(write.ProvideHFT(&tables[PDEWrite]), 0);
    EXPECT_EQ(forms.ProvideHFT(&tables[AcroForm]), 0);
  }
};

// The cast is unchecked: the caller must name the slot's exact signature, since a wrong F still
// compiles.
template <class F>
F Slot(void** table, int slot) {
  return reinterpret_cast<F>(table[slot]);
}

TEST(FunctionTables, EverySlotHoldsTheFunctionOfItsNumber) {
  Servers s;
  // Written out by hand rather than asked of the servers, so a table that gains or loses a slot
  // must be changed here as well.
  const std::array<int, 4> sizes{322, 270, 177, 167};
  std::array<int, 4> seen{};
  std::set<void*> addresses;
  for (const GoldenSlot& g : Golden()) {
    // Fatal, because the next line reads the table at this slot and must not run past its end.
    ASSERT_LT(g.slot, sizes[g.table]) << g.name;
    EXPECT_EQ(s.tables[g.table][g.slot], g.address) << g.name << " at slot " << g.slot;
    // The count so far is also the next slot due: after two entries of a table, the third must be
    // slot 2. A gap, a repeat or a swapped pair fails here.
    EXPECT_EQ(g.slot, seen[g.table]) << g.name;  // every slot listed once, in order
    ++seen[g.table];
    // One set spans the four tables, so a function may not stand in two of them either. A linker
    // set to fold identical functions into one address would make this fail for stubs with equal
    // bodies.
    EXPECT_TRUE(addresses.insert(g.address).second) << g.name << " stands in two slots";
  }
  EXPECT_EQ(seen, sizes);
  // These few are spelled out apart from the included list, so a list and a table shifted together
  // are still noticed.
  EXPECT_EQ(s.tables[Docmodel][0], reinterpret_cast<void*>(&PDInit));
  EXPECT_EQ(s.tables[Docmodel][319], reinterpret_cast<void*>(&PDOCMDIsVisible));
  EXPECT_EQ(s.tables[PDERead][266], reinterpret_cast<void*>(&PDEFontUnicodeToChar));
  EXPECT_EQ(s.tables[PDEWrite][176], reinterpret_cast<void*>(&PDECreateFontInDoc));
  EXPECT_EQ(s.tables[AcroForm][166], reinterpret_cast<void*>(&AFPDActionResetFormSetFlags));
}

TEST(FunctionTables, ACClientTakesEverySlotThroughItsPointerType) {
  Servers s;
  EXPECT_EQ(hft_c_take_docmodel(s.tables[Docmodel]), 322);
  EXPECT_EQ(hft_c_take_pderead(s.tables[PDERead]), 270);
  EXPECT_EQ(hft_c_take_pdewrite(s.tables[PDEWrite]), 177);
  EXPECT_EQ(hft_c_take_acroform(s.tables[AcroForm]), 167);
  EXPECT_EQ(hft_c_call_stubs(s.tables[Docmodel], s.tables[PDEWrite]), 0);
  // An empty slot is found.
  std::vector<void*> copy(s.tables[PDERead], s.tables[PDERead] + 267);
  // Slot 41 emptied must be answered by -42: the slot number plus one, negated.
  copy[41] = nullptr;
  EXPECT_EQ(hft_c_take_pderead(copy.data()), -42);
}

TEST(FunctionTables, ProvideBuildsOnceAndRejectsANullOutPointer) {
  DocmodelHFTServer server;
  // The refused call comes first, which also shows that it does not keep the later calls from
  // building the table.
  EXPECT_EQ(server.ProvideHFT(nullptr), 3);
  void** first = nullptr;
  void** second = nullptr;
  ASSERT_EQ(server.ProvideHFT(&first), 0);
  ASSERT_EQ(server.ProvideHFT(&second), 0);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(first, second);
}

TEST(FunctionTables, EightThreadsAskingFirstGetOneTable) {
  for (int round = 0; round < 20; ++round) {
    // A new server each round, because once a server has its table there is no first call left to
    // race for.
    AcroFormHFTServer server;
    std::atomic<bool> go{false};
    std::array<void**, 8> got{};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        // Each thread writes only its own element, and the array is read after the joins, so the
        // test adds no race of its own.
        EXPECT_EQ(server.ProvideHFT(&got[i]), 0);
      });
    // Threads started early spin until now, so that the eight calls overlap instead of following
    // the order of creation.
    go = true;
    for (auto& t : threads) t.join();
    for (void** t : got) EXPECT_EQ(t, got[0]);
    EXPECT_NE(got[0], nullptr);
  }
}

// The fixed stubs answer 1 whatever they are given, and touch nothing.
TEST(Stubs, NotImplementedSlotsAnswerOneAndTouchNothing) {
  Servers s;
  const std::vector<std::pair<int, int>> stubs = [] {
    std::vector<std::pair<int, int>> v;
    for (int k = 237; k <= 250; ++k) v.push_back({Docmodel, k});
    for (int k : {253, 254}) v.push_back({Docmodel, k});
    for (int k = 257; k <= 262; ++k) v.push_back({Docmodel, k});
    for (int k : {259, 260}) v.push_back({PDERead, k});
    for (int k : {129, 134, 141, 175}) v.push_back({PDEWrite, k});
    for (int k : {44, 45, 46, 47, 164, 166}) v.push_back({AcroForm, k});
    return v;
  }();
  // Six pointer-sized arguments cover every stub's parameters.
  using Any = int32_t (*)(void*, void*, void*, void*, void*, void*);
  alignas(16) unsigned char dummy[64];
  // A known pattern makes a stray write visible: the check at the end finds any byte that is no
  // longer 0xA5.
  std::memset(dummy, 0xA5, sizeof dummy);
  for (auto [table, slot] : stubs) {
    // The call relies on the platform's calling convention, under which a function with fewer
    // parameters ignores the surplus arguments.
    auto fn = Slot<Any>(s.tables[table], slot);
    EXPECT_EQ(fn(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1) << table << ":" << slot;
    EXPECT_EQ(fn(dummy, dummy, dummy, dummy, dummy, dummy), 1) << table << ":" << slot;
  }
  for (unsigned char b : dummy) ASSERT_EQ(b, 0xA5);
}

TEST(Stubs, ArgumentCheckingStubsAnswerThreeForANullRequiredArgument) {
  _PDDocRec doc;
  _PDActionRec action;
  _PDActionRec* action_out = nullptr;
  _PDEFontRec font(nullptr);
  _PDEShadingRec shading;
  _PDEPatternRec* pattern = nullptr;
  _AFPDFieldRec field;
  _AFPDFieldRec* field_out = nullptr;
  _PDDestRec dest;
  // A value no stub should produce; it must still be 7 after the export is refused and after it
  // answers 1.
  uint32_t size = 7;
  int name = 0;

  EXPECT_EQ(PDDocGetID(nullptr, nullptr, 0, nullptr, 0), 3);
  EXPECT_EQ(PDDocGetID(&doc, nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(PDDocSetOpenAction(&doc, nullptr), 3);
  EXPECT_EQ(PDDocSetOpenAction(nullptr, &action), 3);
  EXPECT_EQ(PDDocSetOpenAction(&doc, &action), 1);
  EXPECT_EQ(PDDocSetOpenDestination(&doc, nullptr), 3);
  EXPECT_EQ(PDDocSetOpenDestination(&doc, &dest), 1);
  EXPECT_EQ(PDActionCreateNext(&action, 5, nullptr), 3);
  EXPECT_EQ(PDActionCreateNext(nullptr, 5, &action_out), 3);
  EXPECT_EQ(PDActionCreateNext(&action, 5, &action_out), 1);
  EXPECT_EQ(PDActionCreateChild(&action, 5, nullptr), 3);
  EXPECT_EQ(PDActionCreateChild(&action, 5, &action_out), 1);
  EXPECT_EQ(action_out, nullptr);
  EXPECT_EQ(PDEFontGetName(&font, nullptr), 3);
  EXPECT_EQ(PDEFontGetName(&font, &name), 1);
  EXPECT_EQ(name, 0);

  const uint32_t no_height[2] = {4, 0};
  // Differs from no_height in the second element only, so the 3 for that one comes from its zero.
  const uint32_t with_height[2] = {4, 3};
  EXPECT_EQ(PDECreateInlineImage(nullptr, &name, nullptr), 3);
  EXPECT_EQ(PDECreateInlineImage(with_height, nullptr, nullptr), 3);
  EXPECT_EQ(PDECreateInlineImage(no_height, &name, nullptr), 3);
  EXPECT_EQ(PDECreateInlineImage(with_height, &name, nullptr), 1);

  EXPECT_EQ(PDECreatePatternTiling(nullptr, nullptr, nullptr), 1);  // never a success that made nothing
  EXPECT_EQ(PDECreatePatternTiling(nullptr, nullptr, &pattern), 1);
  EXPECT_EQ(pattern, nullptr);
  EXPECT_EQ(PDECreatePatternShading(nullptr, &pattern), 3);
  EXPECT_EQ(PDECreatePatternShading(&shading, nullptr), 3);
  EXPECT_EQ(PDECreatePatternShading(&shading, &pattern), 1);
  // Returns a handle instead of a code, so null is its way of saying that nothing was made.
  EXPECT_EQ(PDECreateSoftMask(), nullptr);

  EXPECT_EQ(AFExportFDF(&doc, nullptr, nullptr), 3);
  EXPECT_EQ(AFExportFDF(nullptr, nullptr, &size), 3);
  EXPECT_EQ(AFExportFDF(&doc, nullptr, &size), 1);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(AFImportFDF(&doc, nullptr), 3);
  EXPECT_EQ(AFImportFDF(&doc, &name), 1);
  EXPECT_EQ(AFPDFieldGetParent(&field, nullptr), 3);
  EXPECT_EQ(AFPDFieldGetParent(nullptr, &field_out), 3);
  EXPECT_EQ(AFPDFieldGetParent(&field, &field_out), 1);
  EXPECT_EQ(field_out, nullptr);
}

// The order-node constructors answer their handle directly: none for a null
// group, an empty array otherwise.
TEST(OrderNodes, ConstructorsAnswerTheHandle) {
  EXPECT_EQ(PDOCOrderNodeOCGCreate(nullptr), nullptr);
  _PDOCOrderNodeRec* array = PDOCOrderNodeArrayCreate();
  ASSERT_NE(array, nullptr);
  // Both start at -1 because the expected answers are 0, which an untouched zero would imitate.
  int32_t type = -1, count = -1;
  EXPECT_EQ(PDOCOrderNodeGetType(array, &type), PDResultOK);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(PDOCOrderNodeArrayGetNumChildren(array, &count), PDResultOK);
  EXPECT_EQ(count, 0);
  // The caller owns the handle the constructor answered and gives it back here.
  PDOCOrderNodeRelease(array);
}

// A page handle of no page lists no annotation; null arguments answer 3.
TEST(PageAnnots, HandleOfNoPageAndNullArguments) {
  _PDPageRec page;
  int32_t count = 42;
  EXPECT_EQ(PDPageGetNumAnnots(&page, &count), PDResultOK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(PDPageGetNumAnnots(&page, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PDPageGetNumAnnots(nullptr, &count), PDResultInvalidArgument);
  // A marker that is not a real address and is not dereferenced. The failing call must overwrite
  // it with null, so a caller does not keep a stale handle.
  _PDAnnotRec* annot = reinterpret_cast<_PDAnnotRec*>(0x1);
  EXPECT_EQ(PDPageGetAnnot(&page, 0, &annot), PDResultIndexOutOfRange);
  EXPECT_EQ(annot, nullptr);
  EXPECT_EQ(PDPageGetAnnot(&page, 0, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PDPageGetAnnot(nullptr, 0, &annot), PDResultInvalidArgument);

  _PDAnnotRec empty;
  int32_t flags = 0;
  SLRectF rect{};
  uint32_t atom = 0;
  _PDEXObjectRec* form = nullptr;
  // A null handle and a record that stands for no annotation must get the same answer. The cast
  // gives both list elements one type, which the braces need.
  for (_PDAnnotRec* a : {static_cast<_PDAnnotRec*>(nullptr), &empty}) {
    EXPECT_EQ(PDAnnotGetFlags(a, &flags), PDResultInvalidArgument);
    EXPECT_EQ(PDAnnotGetRect(a, &rect), PDResultInvalidArgument);
    EXPECT_EQ(PDAnnotGetSubtype(a, &atom), PDResultInvalidArgument);
    EXPECT_EQ(PDAnnotGetAppearanceState(a, &atom), PDResultInvalidArgument);
    EXPECT_EQ(PDAnnotGetAppearance(a, 0, SL::kNoAtom, &form), PDResultInvalidArgument);
  }
}

// Every slot of a group not built yet, called with nulls and with pointers
// to a guarded buffer in each argument register.
template <class R>
void ExpectNotBuilt(void* address, const char* name, unsigned char* dummy) {
  using Any = R (*)(void*, void*, void*, void*, void*, void*);
  auto fn = reinterpret_cast<Any>(address);
  for (void* arg : {static_cast<void*>(nullptr), static_cast<void*>(dummy)}) {
    // Only the branch for R is compiled, so a void call is not compared with anything and is
    // judged by the buffer alone. Pointers must be null and bools false; bool is split off because
    // the last branch expects 1, as for int32_t.
    if constexpr (std::is_void_v<R>) {
      fn(arg, arg, arg, arg, arg, arg);
    } else if constexpr (std::is_pointer_v<R>) {
      EXPECT_EQ(fn(arg, arg, arg, arg, arg, arg), nullptr) << name;
    } else if constexpr (std::is_same_v<R, bool>) {
      EXPECT_FALSE(fn(arg, arg, arg, arg, arg, arg)) << name;
    } else {
      EXPECT_EQ(fn(arg, arg, arg, arg, arg, arg), 1) << name;
    }
  }
}

TEST(Stubs, EverySlotNotBuiltYetAnswersAndTouchesNothing) {
  alignas(16) unsigned char dummy[256];
  std::memset(dummy, 0x5A, sizeof dummy);
  int checked = 0;
// The list supplies the return type, which picks the expected answer; the parameters are not used.
// Each entry becomes one call and one count.
#define ZUVI_NOT_BUILT(ret, name, params) \
  ExpectNotBuilt<ret>(reinterpret_cast<void*>(&name), #name, dummy), ++checked;
#include "hft/NotBuilt.inc"
#undef ZUVI_NOT_BUILT
  // Keeps an empty list from passing unnoticed. It also means this line fails once no entry is
  // left in the list.
  EXPECT_GT(checked, 0);
  for (unsigned char b : dummy) ASSERT_EQ(b, 0x5A);
}

// A record that counts its deletions.
struct CountedPage : _PDPageRec {
  // The counter is borrowed and must outlive the record, since the destructor writes to it.
  explicit CountedPage(int* deleted) : deleted_(deleted) {}
  ~CountedPage() override { ++*deleted_; }
  int* deleted_;
};

// Two of these with the same model pointer play two handles to one annotation. The pointer is
// handed out for comparison and is not owned.
struct SharedModelAnnot : _PDAnnotRec {
  explicit SharedModelAnnot(const void* model) : model_(model) {}
  const void* ModelObject() const override { return model_; }
  const void* model_;
};

TEST(Handles, ReleasedTwiceAfterOneAcquireIsDeletedOnce) {
  Servers s;
  auto acquire = Slot<_PDPageRec* (*)(_PDPageRec*)>(s.tables[Docmodel], PDPageAcquire_Slot);
  auto release = Slot<void (*)(_PDPageRec*)>(s.tables[Docmodel], PDPageRelease_Slot);
  int deleted = 0;
  // A new record starts with one reference, its creator's: acquire makes it 2, the first release
  // 1, and the second deletes it. After that only the counter outside the record may be read.
  auto* page = new CountedPage(&deleted);
  EXPECT_EQ(acquire(page), page);
  EXPECT_EQ(page->RefCount(), 2);
  release(page);
  EXPECT_EQ(deleted, 0);
  release(page);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(acquire(nullptr), nullptr);
  release(nullptr);
  EXPECT_EQ(deleted, 1);
}

TEST(Handles, AcquireAndReleaseFromManyThreads) {
  int deleted = 0;
  auto* page = new CountedPage(&deleted);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([page] {
      for (int k = 0; k < 1000; ++k) {
        // The creator's reference is held throughout, so the count cannot reach zero while the
        // threads run. A lost update would show as an early deletion, or as none at the last
        // release.
        PDPageAcquire(page);
        PDPageRelease(page);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(deleted, 0);
  PDPageRelease(page);
  EXPECT_EQ(deleted, 1);
}

TEST(Handles, EqualComparesRecordsThenModelObjects) {
  int model_a = 0;
  int model_b = 0;
  SharedModelAnnot a1(&model_a);
  SharedModelAnnot a2(&model_a);
  SharedModelAnnot b(&model_b);
  struct Case {
    _PDAnnotRec* x;
    _PDAnnotRec* y;
    bool equal;
  };
  // Null equals only null, and a1 equals a2 although they are separate records, because both
  // answer model_a.
  const Case cases[] = {
      {nullptr, nullptr, true}, {&a1, nullptr, false}, {nullptr, &a1, false},
      {&a1, &a1, true},         {&a1, &a2, true},      {&a1, &b, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PDAnnotEqual(c.x, c.y), c.equal);
  // Records that share no model object are equal only to themselves.
  _PDEElementRec e1;
  _PDEElementRec e2;
  EXPECT_TRUE(PDEElementEqual(&e1, &e1));
  EXPECT_FALSE(PDEElementEqual(&e1, &e2));
}

}  // namespace
