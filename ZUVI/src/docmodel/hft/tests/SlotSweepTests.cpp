// Every slot of the four tables called with handles of the right kinds, to
// hold the table lists to what the functions do: a slot marked not built or
// stub answers "not implemented" (no handle, false), a working slot never
// does, and "zuvi-dump tables" lists exactly the marked ones.
//
// The handles come from the slots themselves: from each fixture document,
// every working slot that can hand out a kind not held yet is called until
// no new kind turns up; kinds that no working slot makes (their groups are
// not built) are bare records. Then each working slot and each checked stub
// is called in a process of its own, so that closing, releasing or a crash
// touches nothing else; the generated stubs touch nothing and are called in
// place. The whole sweep runs in a child of the test, whose leftovers die
// with it. Only result codes tell "not implemented" apart: a working slot
// that answers a handle, a flag or nothing is not judged.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "DocTableSupport.h"

namespace {

using namespace doctable;

// The handle kinds of the C interface, each with its number.
#define SWEEP_HANDLES(M)                                                                                      \
  M(_PDDocRec) M(_PDPageRec) M(_PDAnnotRec) M(_PDBookmarkRec) M(_PDActionRec) M(_PDDestRec) M(_PDFileSpecRec) \
  M(_PDOCGRec) M(_PDOCConfigRec) M(_PDOCOrderNodeRec) M(_PDOCMDRec) M(_PDEContentRec) M(_PDEElementRec)      \
  M(_PDEMarkedPropsRec) M(_PDEFunctionRec) M(_PDESoftMaskRec) M(_PDEGStateRec) M(_PDEClipRec)                 \
  M(_PDETextStateRec) M(_PDETextItemRec) M(_PDETextBlockRec) M(_PDETextCommandRec) M(_PDECharIteratorRec)     \
  M(_PDEColorSpaceRec) M(_PDEColorRec) M(_PDEPatternRec) M(_PDEShadingRec) M(_PDEXObjectRec)                 \
  M(_PDEXGroupRec) M(_PDEFontRec) M(_AFActionFieldsDataRec) M(_AFPDFieldRec)

enum HandleKind {
#define SWEEP_ENUM(T) k##T,
  SWEEP_HANDLES(SWEEP_ENUM)
#undef SWEEP_ENUM
      kHandleKinds
};

const char* const kHandleNames[] = {
#define SWEEP_NAME(T) #T,
    SWEEP_HANDLES(SWEEP_NAME)
#undef SWEEP_NAME
};

template <class T>
constexpr int kHandleOf = -1;
#define SWEEP_INDEX(T) \
  template <>          \
  constexpr int kHandleOf<T> = k##T;
SWEEP_HANDLES(SWEEP_INDEX)
#undef SWEEP_INDEX

template <class T>
constexpr bool kBareRecord = requires { new T(); };

// The handles held so far: every distinct one of each kind, and the one of
// each kind that calls are given.
struct Arena {
  std::array<void*, kHandleKinds> handles{};
  std::array<std::vector<void*>, kHandleKinds> variants;
  // The first words of the first record argument; zeros when empty.
  std::vector<uint32_t> record;

  void Add(int kind, void* handle) {
    for (void* h : variants[kind])
      if (h == handle) return;
    variants[kind].push_back(handle);
    if (!handles[kind]) handles[kind] = handle;
  }
};

template <class T>
void AddBareRecord(Arena& arena) {
  if constexpr (kBareRecord<T>) {
    if (!arena.handles[kHandleOf<T>]) arena.Add(kHandleOf<T>, static_cast<void*>(new T()));
  }
}

// What a call answered. The result code only for slots that answer one.
enum class Answer : int32_t { Code, Pointer, Bool, Void };

struct Outcome {
  Answer answer = Answer::Void;
  int32_t code = 0;
  int32_t truthy = 0;    // a non-null pointer, or true
  uint64_t missing = 0;  // handle kinds the call needed and the arena lacks
};

template <class T>
constexpr bool kStatesItsSize = requires(T& r) { r.size = uint32_t(sizeof(T)); };

// A function of the pointer type F that does nothing, for callbacks.
template <class F>
struct Noop;
template <class R, class... A>
struct Noop<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// The arguments of one call: handles from the arena, out-cells for handles
// handed out, zeroed memory for every other pointer, zero for numbers.
class CallArguments {
 public:
  explicit CallArguments(const Arena& arena) : arena_(arena) {
    for (auto& block : scratch_) block.fill(0);
    if (arena.record.size() * sizeof(uint32_t) <= scratch_[0].size() && !arena.record.empty())
      std::memcpy(scratch_[0].data(), arena.record.data(), arena.record.size() * sizeof(uint32_t));
  }

  template <class A>
  A Make() {
    if constexpr (std::is_pointer_v<A>) {
      using T = std::remove_cv_t<std::remove_pointer_t<A>>;
      if constexpr (std::is_function_v<T>) {
        return &Noop<A>::Call;
      } else if constexpr (kHandleOf<T> >= 0) {
        void* handle = arena_.handles[kHandleOf<T>];
        if (!handle) outcome.missing |= uint64_t(1) << kHandleOf<T>;
        return static_cast<A>(handle);
      } else if constexpr (std::is_pointer_v<T> && kHandleOf<std::remove_cv_t<std::remove_pointer_t<T>>> >= 0) {
        cells_.push_back({kHandleOf<std::remove_cv_t<std::remove_pointer_t<T>>>, nullptr});
        return reinterpret_cast<A>(&cells_.back().value);
      } else {
        if (next_ == scratch_.size()) std::abort();
        unsigned char* memory = scratch_[next_++].data();
        // A record that states its size states its own.
        if constexpr (!std::is_void_v<T>) {
          if constexpr (kStatesItsSize<T>) {
            static_assert(sizeof(T) <= 4096);
            reinterpret_cast<T*>(memory)->size = uint32_t(sizeof(T));
          }
        }
        return reinterpret_cast<A>(memory);
      }
    } else {
      return A{};
    }
  }

  // Hands the handles the call handed out to `keep`.
  template <class Keep>
  void Collect(Keep keep) {
    for (const Cell& c : cells_)
      if (c.value) keep(c.kind, c.value);
  }

  Outcome outcome;

 private:
  struct Cell {
    int kind;
    void* value;
  };
  const Arena& arena_;
  // Enough for every pointer argument of the widest slot.
  alignas(16) std::array<std::array<unsigned char, 4096>, 12> scratch_{};
  size_t next_ = 0;
  std::vector<Cell> cells_ = [] {
    std::vector<Cell> v;
    v.reserve(12);  // the cells' addresses are handed out, so they never move
    return v;
  }();
};

template <class A>
constexpr int kInputKind = [] {
  if constexpr (std::is_pointer_v<A>) return kHandleOf<std::remove_cv_t<std::remove_pointer_t<A>>>;
  return -1;
}();
template <class A>
constexpr int kOutputKind = [] {
  if constexpr (std::is_pointer_v<A> && std::is_pointer_v<std::remove_pointer_t<A>>)
    return kHandleOf<std::remove_cv_t<std::remove_pointer_t<std::remove_pointer_t<A>>>>;
  return -1;
}();
constexpr uint64_t Bit(int kind) { return kind < 0 ? 0 : uint64_t(1) << kind; }

template <class F>
struct Caller;
template <class R, class... A>
struct Caller<R (*)(A...)> {
  // The handle kinds the function takes, and those it can hand out.
  static constexpr uint64_t kInputs = (uint64_t(0) | ... | Bit(kInputKind<A>));
  static constexpr uint64_t kOutputs =
      (Bit(kInputKind<R>) | ... | Bit(kOutputKind<A>));

  template <class Keep>
  static Outcome Call(void* address, const Arena& arena, Keep keep) {
    CallArguments args(arena);
    std::tuple<A...> values{args.template Make<A>()...};
    auto fn = reinterpret_cast<R (*)(A...)>(address);
    Outcome& o = args.outcome;
    if constexpr (std::is_void_v<R>) {
      std::apply(fn, values);
      o.answer = Answer::Void;
    } else {
      const R r = std::apply(fn, values);
      if constexpr (std::is_pointer_v<R>) {
        o.answer = Answer::Pointer;
        o.truthy = r != nullptr;
        using T = std::remove_cv_t<std::remove_pointer_t<R>>;
        if constexpr (kHandleOf<T> >= 0) {
          if (r) keep(kHandleOf<T>, const_cast<void*>(static_cast<const void*>(r)));
        }
      } else if constexpr (std::is_same_v<R, bool>) {
        o.answer = Answer::Bool;
        o.truthy = r;
      } else {
        o.answer = Answer::Code;
        o.code = int32_t(r);
      }
    }
    args.Collect(keep);
    return o;
  }
};

enum Kind { Working, NotBuilt, Stub, CheckedStub };
const char* const kKindWords[] = {"working", "not built", "stub", "stub, checks its arguments"};

struct Slot {
  const char* table;
  int slot;
  const char* name;
  Kind kind;
  Outcome (*call)(void* address, const Arena& arena, void (*keep)(int, void*, void*), void* keeper);
  uint64_t inputs;
  uint64_t outputs;
};

template <class F>
Outcome CallErased(void* address, const Arena& arena, void (*keep)(int, void*, void*), void* keeper) {
  return Caller<F>::Call(address, arena, [&](int kind, void* handle) { keep(kind, handle, keeper); });
}

#define SWEEP_X(slot, ret, name, params) \
  {kTable, slot, #name, Working, &CallErased<name##_Proc>, Caller<name##_Proc>::kInputs, Caller<name##_Proc>::kOutputs},
#define SWEEP_N(slot, ret, name, params) \
  {kTable, slot, #name, NotBuilt, &CallErased<name##_Proc>, Caller<name##_Proc>::kInputs, Caller<name##_Proc>::kOutputs},
#define SWEEP_S(slot, ret, name, params) \
  {kTable, slot, #name, Stub, &CallErased<name##_Proc>, Caller<name##_Proc>::kInputs, Caller<name##_Proc>::kOutputs},
#define SWEEP_C(slot, ret, name, params) \
  {kTable, slot, #name, CheckedStub, &CallErased<name##_Proc>, Caller<name##_Proc>::kInputs, Caller<name##_Proc>::kOutputs},

template <class Server>
void** TableOf() {
  static Server server;
  static void** table = [] {
    void** t = nullptr;
    server.ProvideHFT(&t);
    return t;
  }();
  return table;
}

struct TableSlots {
  const char* title;
  void** table;
  std::vector<Slot> slots;
};

const std::vector<TableSlots>& AllSlots() {
  static const std::vector<TableSlots> all = [] {
    std::vector<TableSlots> v;
    {
      constexpr const char* kTable = "document";
      v.push_back({kTable, TableOf<DazedIver::DocmodelHFTServer>(),
                   {ZUVI_DOCMODEL_TABLE(SWEEP_X, SWEEP_N, SWEEP_S, SWEEP_C)}});
    }
    {
      constexpr const char* kTable = "content read";
      v.push_back({kTable, TableOf<DazedIver::PDEReadHFTServer>(),
                   {ZUVI_PDEREAD_TABLE(SWEEP_X, SWEEP_N, SWEEP_S, SWEEP_C)}});
    }
    {
      constexpr const char* kTable = "content write";
      v.push_back({kTable, TableOf<DazedIver::PDEWriteHFTServer>(),
                   {ZUVI_PDEWRITE_TABLE(SWEEP_X, SWEEP_N, SWEEP_S, SWEEP_C)}});
    }
    {
      constexpr const char* kTable = "forms";
      v.push_back({kTable, TableOf<DazedIver::AcroFormHFTServer>(),
                   {ZUVI_ACROFORM_TABLE(SWEEP_X, SWEEP_N, SWEEP_S, SWEEP_C)}});
    }
    return v;
  }();
  return all;
}

// What a call's process reports: its outcome, or how it died.
struct Report {
  bool finished = false;
  int signal = 0;
  Outcome outcome;
};

// A call that neither returns nor dies is stopped after this long.
constexpr unsigned kCallLimitSeconds = 60;

Report CallInOwnProcess(const Slot& s, void* address, const Arena& arena) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(kCallLimitSeconds);
    const Outcome o = s.call(address, arena, [](int, void*, void*) {}, nullptr);
    const bool written = write(fds[1], &o, sizeof o) == ssize_t(sizeof o);
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  Report r;
  const bool read_all = read(fds[0], &r.outcome, sizeof r.outcome) == ssize_t(sizeof r.outcome);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.finished = read_all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

void Keep(int kind, void* handle, void* keeper) { static_cast<Arena*>(keeper)->Add(kind, handle); }

// Handles of every kind the working slots hand out from one document: each
// slot that can hand out a kind not held yet, and takes only kinds held, is
// called until no new kind turns up. These calls are made here, not in a
// process of their own, as later calls need what they make.
void Harvest(_PDDocRec* doc, Arena& arena) {
  Arena own;
  own.Add(k_PDDocRec, doc);
  uint64_t held = Bit(k_PDDocRec);
  for (bool progress = true; progress;) {
    progress = false;
    for (const TableSlots& t : AllSlots())
      for (const Slot& s : t.slots) {
        if (s.kind != Working || !(s.outputs & ~held) || (s.inputs & ~held)) continue;
        s.call(t.table[s.slot], own, &Keep, &own);
        for (int k = 0; k < kHandleKinds; ++k)
          if (!own.variants[k].empty() && !(held & Bit(k))) {
            held |= Bit(k);
            progress = true;
          }
      }
  }
  for (int k = 0; k < kHandleKinds; ++k)
    for (void* h : own.variants[k]) arena.Add(k, h);
}

std::string Verdict(const Report& r) {
  if (!r.finished) return "died " + std::to_string(r.signal);
  if (r.outcome.missing) {
    std::string lacks = "lacks";
    for (int k = 0; k < kHandleKinds; ++k)
      if (r.outcome.missing & Bit(k)) lacks += std::string(" ") + kHandleNames[k];
    return lacks;
  }
  switch (r.outcome.answer) {
    case Answer::Code: return "code " + std::to_string(r.outcome.code);
    case Answer::Pointer: return "pointer " + std::to_string(r.outcome.truthy);
    case Answer::Bool: return "bool " + std::to_string(r.outcome.truthy);
    case Answer::Void: break;
  }
  return "void";
}

// A stub that checks its arguments answers "not implemented" for handles of
// the kind it wants: each handle it takes is tried with every one held of
// its kind, until one passes its checks.
Report CheckedStubCall(const Slot& s, void* address, Arena& arena) {
  // Records such stubs read, in a form that passes their checks: an inline
  // image's attributes with a width and a height.
  static const std::map<std::string, std::vector<uint32_t>> kRecords = {{"PDECreateInlineImage", {4, 3}}};
  const auto record = kRecords.find(s.name);
  arena.record = record == kRecords.end() ? std::vector<uint32_t>() : record->second;
  struct Reset {
    Arena& a;
    ~Reset() { a.record.clear(); }
  } reset{arena};
  Report first = CallInOwnProcess(s, address, arena);
  if (!first.finished || first.outcome.missing || first.outcome.code == PDResultNotImplemented) return first;
  for (int k = 0; k < kHandleKinds; ++k) {
    if (!(s.inputs & Bit(k))) continue;
    void* const chosen = arena.handles[k];
    for (void* variant : arena.variants[k]) {
      arena.handles[k] = variant;
      const Report r = CallInOwnProcess(s, address, arena);
      if (r.finished && r.outcome.code == PDResultNotImplemented) {
        arena.handles[k] = chosen;
        return r;
      }
    }
    arena.handles[k] = chosen;
  }
  return first;
}

// The sweep, in the process that calls it: one line per slot,
// "table<TAB>slot<TAB>name<TAB>verdict", verdict one of
// "code N", "pointer 0|1", "bool 0|1", "void", "died N", "lacks KIND...".
std::string Sweep(const std::vector<std::filesystem::path>& fixtures, const std::filesystem::path& spare) {
  Arena arena;
  for (const auto& f : fixtures)
    if (_PDDocRec* doc = Open(f)) Harvest(doc, arena);
  if (!arena.handles[k_PDDocRec]) return "no fixture opens\n";
  // The page the calls get is one whose content nothing here holds, so
  // that asking for it does not wait for a content the sweep keeps.
  _PDDocRec* spare_doc = Open(spare);
  _PDPageRec* spare_page = nullptr;
  if (!spare_doc || PD(PDDocAcquirePage)(spare_doc, 0, &spare_page) != PDResultOK) return "the spare page fails\n";
  arena.handles[k_PDPageRec] = spare_page;
  // Kinds no working slot makes: bare records, as their groups have no
  // other form yet.
#define SWEEP_BARE(T) AddBareRecord<T>(arena);
  SWEEP_HANDLES(SWEEP_BARE)
#undef SWEEP_BARE

  std::ostringstream out;
  for (const TableSlots& t : AllSlots())
    for (const Slot& s : t.slots) {
      void* address = t.table[s.slot];
      Report r;
      if (s.kind == NotBuilt || s.kind == Stub) {
        // Generated answers that touch nothing: called here.
        r.outcome = s.call(address, arena, [](int, void*, void*) {}, nullptr);
        r.outcome.missing = 0;  // whatever they are given
        r.finished = true;
      } else if (s.kind == CheckedStub) {
        r = CheckedStubCall(s, address, arena);
      } else {
        r = CallInOwnProcess(s, address, arena);
      }
      out << t.title << '\t' << s.slot << '\t' << s.name << '\t' << Verdict(r) << '\n';
    }
  return out.str();
}

// Runs the sweep in a child process and reads its lines.
std::string SweepInChild(const std::vector<std::filesystem::path>& fixtures, const std::filesystem::path& spare) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string text = Sweep(fixtures, spare);
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) _exit(1);
      done += size_t(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  std::array<char, 4096> buffer;
  ssize_t n;
  while ((n = read(fds[0], buffer.data(), buffer.size())) > 0) text.append(buffer.data(), size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the sweep's process failed";
  return text;
}

// "zuvi-dump tables", read back: (table, slot) -> name.
std::map<std::pair<std::string, int>, std::string> DumpedUnbuilt() {
  const ToolRun run = RunTool({ZUVI_DUMP, "tables"});
  EXPECT_EQ(run.status, 0);
  std::map<std::pair<std::string, int>, std::string> listed;
  std::istringstream in(run.out);
  std::string line, table;
  while (std::getline(in, line)) {
    if (line.rfind("  ", 0) == 0) {
      std::istringstream fields(line);
      int slot = -1;
      std::string name;
      fields >> slot >> name;
      EXPECT_TRUE(listed.emplace(std::make_pair(table, slot), name).second) << line;
    } else if (const size_t colon = line.find(" table:"); colon != std::string::npos) {
      table = line.substr(0, colon);
    } else {
      ADD_FAILURE() << "unexpected line: " << line;
    }
  }
  return listed;
}

TEST(SlotSweep, ExactlyTheMarkedSlotsAnswerNotImplementedAndZuviDumpListsThem) {
  // The font list is complete before any process is forked.
  PD(PDEnumSysFonts)(&Noop<PDFontEnumProc>::Call, nullptr);
  const std::string lines =
      SweepInChild({Fixture("elements.pdf"), Fixture("forms-patterns.pdf"), Fixture("text.pdf"), Fixture("open-action.pdf"),
                    Fixture("fonts.pdf"), Fixture("clips.pdf"), Fixture("tiling-first.pdf"),
                    Fixture("shading-pattern-first.pdf"), Fixture("annot-chain.pdf"), Fixture("form-kinds.pdf")},
                   Fixture("ten-pages.pdf"));
  std::map<std::pair<std::string, int>, std::string> verdicts;
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string table, slot, name, verdict;
    std::getline(fields, table, '\t');
    std::getline(fields, slot, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, verdict);
    verdicts[{table, std::stoi(slot)}] = verdict;
  }

  std::map<std::pair<std::string, int>, std::string> answering;  // slots seen answering "not implemented"
  int called = 0;
  for (const TableSlots& t : AllSlots())
    for (const Slot& s : t.slots) {
      const auto it = verdicts.find({t.title, s.slot});
      if (it == verdicts.end()) {
        ADD_FAILURE() << t.title << " " << s.slot << " " << s.name << ": no verdict";
        continue;
      }
      const std::string& v = it->second;
      const std::string where = std::string(t.title) + " " + std::to_string(s.slot) + " " + s.name + " (" +
                                kKindWords[s.kind] + "): " + v;
      if (v.rfind("died", 0) == 0 || v.rfind("lacks", 0) == 0) {
        ADD_FAILURE() << where;
        continue;
      }
      ++called;
      const bool marked = s.kind != Working;
      if (v.rfind("code ", 0) == 0) {
        const bool not_implemented = v == "code 1";
        EXPECT_EQ(not_implemented, marked) << where;
        if (not_implemented) answering[{t.title, s.slot}] = s.name;
      } else if (marked) {
        // No result code: a marked slot answers no handle, false, or nothing.
        EXPECT_TRUE(v == "pointer 0" || v == "bool 0" || v == "void") << where;
        answering[{t.title, s.slot}] = s.name;
      }
    }
  EXPECT_EQ(called, ZUVIDocmodelSlotCount + ZUVIPDEReadSlotCount + ZUVIPDEWriteSlotCount + ZUVIAcroFormSlotCount);

  const auto listed = DumpedUnbuilt();
  EXPECT_EQ(listed, answering);
  EXPECT_FALSE(listed.empty());
}

}  // namespace
