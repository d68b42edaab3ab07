#include "objects/ObjectPool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORLO_OBJECTS_UNPOOLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORLO_OBJECTS_UNPOOLED 1
#endif
#endif

namespace Core {

namespace {

constexpr size_t kGrain = 8;
constexpr size_t kClasses = ObjectPool::kLargestBlock / kGrain;
constexpr size_t kSlabBytes = 64 * 1024;
// A thread's first slab of a class is this small, and each one after it twice
// the one before, up to kSlabBytes: the pages of a slab come from the general
// heap, often pages it had already written, so a class a thread takes a few
// blocks of held a whole resident slab for them (one thread drawing a book
// held 1 MB that way over the classes it barely used).
constexpr size_t kFirstSlabBytes = 4 * 1024;
static_assert(kFirstSlabBytes >= ObjectPool::kLargestBlock, "a slab holds a block of every class");
constexpr size_t SlabBytesAfter(size_t slabsTaken) {
  size_t bytes = kFirstSlabBytes;
  for (size_t i = 0; i < slabsTaken && bytes < kSlabBytes; ++i) bytes *= 2;
  return std::min(bytes, kSlabBytes);
}
// Free blocks a thread keeps per class before it hands them to the others:
// kThreadKeeps of the small classes, kThreadKeepBytes' worth of the larger
// ones but never fewer than a list. A thread that frees what others made (a
// page's content let go after it was drawn) would otherwise sit on megabytes
// of the large classes that the drawing threads, finding none handed on,
// take new slabs for.
constexpr size_t kThreadKeeps = 8192;
constexpr size_t kThreadKeepBytes = 128 * 1024;
// A thread that takes blocks of a class as well holds on to as many more as
// it took in since it last handed some on, up to this much of the class (and
// kTakerHoldsMost blocks). A drawing thread lets a page's content go and reads
// the next page's into the same blocks: handed on at twice its keeps, they
// went to the other drawing threads, whose objects then lay beside its own
// within cache lines, and the counts both wrote went from core to core (at
// eight threads, copying the colours of a graphics state took twelve times
// as long as at one).
constexpr size_t kTakerHoldsBytes = 1024 * 1024;
constexpr size_t kTakerHoldsMost = 2 * kThreadKeeps;
// Blocks a thread hands on in one list of the shared stack, and so takes at
// once from there.
constexpr size_t kBatch = 512;
// What a thread holding the most it may hands on, in lists of kBatch.
constexpr size_t kSurplusLists = (kThreadKeeps + kTakerHoldsMost + kBatch) / kBatch;
// Lists the shared stack of a class has room for from the start.
constexpr size_t kListsReserved = 2 * ((kThreadKeeps + kBatch) / kBatch);

struct Node {
  Node* next;
};

struct List {
  Node* head = nullptr;
  Node* tail = nullptr;
  size_t count = 0;

  void Push(Node* n) {
    n->next = head;
    head = n;
    if (!tail) tail = n;
    ++count;
  }
  Node* Pop() {
    Node* n = head;
    head = n->next;
    if (!head) tail = nullptr;
    --count;
    return n;
  }
  // Moves every block of other to this list.
  void Take(List& other) {
    if (!other.head) return;
    other.tail->next = head;
    if (!tail) tail = other.tail;
    head = other.head;
    count += other.count;
    other = List();
  }
  // Moves up to n blocks of other to this list.
  void TakeSome(List& other, size_t n) {
    if (other.count <= n) {
      Take(other);
      return;
    }
    List part;
    part.head = other.head;
    Node* last = other.head;
    for (size_t i = 1; i < n; ++i) last = last->next;
    other.head = last->next;
    other.count -= n;
    last->next = nullptr;
    part.tail = last;
    part.count = n;
    Take(part);
  }
};

// The uncut rest of a slab, handed on whole by a thread that ended, or a run
// of free blocks whose pages were given back: its first bytes say where it
// ends and which rest comes next. Cut into blocks
// there, it would be written into, and so faulted in, page by page under the
// shared lock, while the threads that end beside it wait for the lock.
struct Rest {
  Rest* next;
  char* end;
};

// Blocks handed back by threads that hold too many or have ended, and the
// rests of the slabs of ended threads and of runs given back. Never destroyed: objects may be freed
// while the process ends.
//
// The blocks of a class lie in a stack of the lists they were handed back
// in, newest last, and a thread out of blocks takes the newest whole: the
// thread that hands blocks on cuts them into lists of kBatch before it takes
// the lock. Cutting a list walks its blocks, each a line the thread that
// freed it wrote last; under the lock, that walk kept the other threads
// waiting.
struct Shared {
  Shared() {
    for (auto& lists : free) lists.reserve(kListsReserved);
  }
  // Never throws: the stack of a class keeps the room it once had, so an
  // empty one takes a list without allocating, and a list finding no room
  // joins the newest one.
  void Hand(size_t c, List& list) noexcept {
    if (!list.head) return;
    std::vector<List>& lists = free[c];
    if (lists.size() == lists.capacity() && !lists.empty()) {
      try {
        lists.reserve(2 * lists.capacity());
      } catch (const std::bad_alloc&) {
        lists.back().Take(list);
        return;
      }
    }
    lists.push_back(list);
    list = List();
  }
  void HandOne(size_t c, Node* node) noexcept {
    if (free[c].empty()) {
      List one;
      one.Push(node);
      Hand(c, one);
    } else {
      free[c].back().Push(node);
    }
  }
  // The newest list handed back; empty when there is none.
  List TakeNewest(size_t c) noexcept {
    List taken;
    if (free[c].empty()) return taken;
    taken = free[c].back();
    free[c].pop_back();
    return taken;
  }
  // A block of a class that has some.
  Node* TakeOne(size_t c) noexcept {
    List& newest = free[c].back();
    Node* node = newest.Pop();
    if (!newest.head) free[c].pop_back();
    return node;
  }

  std::mutex lock;
  std::vector<List> free[kClasses];
  Rest* rests[kClasses] = {};
};

Shared& TheShared() {
  static Shared* shared = new Shared();
  return *shared;
}

constexpr size_t ClassOf(size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }
constexpr size_t BlockSize(size_t c) { return (c + 1) * kGrain; }

struct KeepTable {
  size_t keeps[kClasses];
  // The most free blocks a taking thread holds beyond twice its keeps.
  size_t takerHolds[kClasses];
  constexpr KeepTable() : keeps(), takerHolds() {
    for (size_t c = 0; c < kClasses; ++c) {
      keeps[c] = std::clamp(kThreadKeepBytes / BlockSize(c), kBatch, kThreadKeeps);
      takerHolds[c] = std::min(kTakerHoldsBytes / BlockSize(c), kTakerHoldsMost);
    }
  }
};
constexpr KeepTable kKeeps;

// Cuts a new slab into blocks of one class.
List CarveSlab(size_t blockSize) {
  auto* slab = static_cast<char*>(::operator new(kSlabBytes));
  List list;
  const size_t n = kSlabBytes / blockSize;
  for (size_t i = n; i-- > 0;) list.Push(reinterpret_cast<Node*>(slab + i * blockSize));
  return list;
}

// The untouched rest of a thread's newest slab of a class: blocks are cut
// from it one at a time, so that a class a thread uses little touches (and
// faults in) little of its slab.
struct Bump {
  char* next = nullptr;
  char* end = nullptr;
};

// Plain data, so that it stays usable while the thread's other objects are
// destroyed; the owner below hands its blocks on when the thread ends.
struct ThreadLists {
  List lists[kClasses];
  Bump fresh[kClasses];
  // Blocks of each class the thread took into its lists from elsewhere (cut
  // from a slab or handed on by others) since it last handed some on: what
  // its drawing needs beyond the blocks it gives back and takes again.
  size_t taken[kClasses];
  // Slabs the thread took of each class.
  size_t slabs[kClasses];
  // Set once the owner below is registered for the thread, which is before
  // the thread holds a block; asking for the owner again would be one more
  // thread-local lookup a block.
  bool owned = false;
  bool threadGone = false;
};
thread_local ThreadLists t_lists;

struct ThreadListsOwner {
  ~ThreadListsOwner() {
    Shared& shared = TheShared();
    std::lock_guard<std::mutex> guard(shared.lock);
    for (size_t c = 0; c < kClasses; ++c) {
      shared.Hand(c, t_lists.lists[c]);
      // The uncut rest goes on whole where it can say so itself; a rest
      // too short for that holds at most one block.
      Bump& fresh = t_lists.fresh[c];
      const size_t size = BlockSize(c);
      if (fresh.next && fresh.next + std::max(size, sizeof(Rest)) <= fresh.end) {
        auto* rest = reinterpret_cast<Rest*>(fresh.next);
        rest->next = shared.rests[c];
        rest->end = fresh.end;
        shared.rests[c] = rest;
      } else if (fresh.next && fresh.next + size <= fresh.end) {
        shared.HandOne(c, reinterpret_cast<Node*>(fresh.next));
      }
      fresh = Bump();
    }
    t_lists.threadGone = true;
  }
};
thread_local ThreadListsOwner t_listsOwner;

void RegisterOwner(ThreadLists& mine) {
  if (mine.owned) return;
  (void)&t_listsOwner;
  mine.owned = true;
}

// The calling thread's lists. In a loaded module every thread-local access
// is a call into the dynamic linker, and the compiler, taking the address for
// one it may compute again, repeats that call after each store to the lists:
// the empty asm hides where the address came from, so that each entry point
// below looks it up once.
inline ThreadLists& Mine() {
  ThreadLists* mine = &t_lists;
  asm("" : "+r"(mine));
  return *mine;
}

// The paths below are out of line so that the common one, a block taken from
// or given to the thread's list, saves no registers.

// A block for a thread whose list of the class is empty: cut from the
// thread's slab while it lasts (no lock), then from the blocks other threads
// handed back, then from the rest of an ended thread's slab, then from a new
// slab.
[[gnu::noinline]] void* Refill(ThreadLists& mine, size_t c) {
  if (mine.threadGone) {
    // Its lists were handed on: blocks come from the shared ones.
    Shared& shared = TheShared();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (shared.free[c].empty()) {
      List carved = CarveSlab(BlockSize(c));
      shared.Hand(c, carved);
    }
    return shared.TakeOne(c);
  }
  RegisterOwner(mine);
  List& list = mine.lists[c];
  const size_t size = BlockSize(c);
  Bump& fresh = mine.fresh[c];
  if (!fresh.next || fresh.next + size > fresh.end) {
    Shared& shared = TheShared();
    Rest* rest = nullptr;
    {
      std::lock_guard<std::mutex> guard(shared.lock);
      list = shared.TakeNewest(c);
      if (!list.head && shared.rests[c]) {
        rest = shared.rests[c];
        shared.rests[c] = rest->next;
      }
    }
    if (list.head) {
      mine.taken[c] += list.count;
      return list.Pop();
    }
    if (rest) {
      // Read before the block at its start is handed out.
      char* const end = rest->end;
      fresh.next = reinterpret_cast<char*>(rest);
      fresh.end = end;
    } else {
      const size_t bytes = SlabBytesAfter(mine.slabs[c]++);
      fresh.next = static_cast<char*>(::operator new(bytes));
      fresh.end = fresh.next + bytes;
    }
  }
  void* block = fresh.next;
  fresh.next += size;
  ++mine.taken[c];
  return block;
}

// A block given back to an empty list, or by a thread whose lists were
// handed on.
[[gnu::noinline]] void FreeFirst(ThreadLists& mine, Node* node, size_t c) noexcept {
  if (mine.threadGone) {
    Shared& shared = TheShared();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.HandOne(c, node);
    return;
  }
  // The owner hands the blocks on at thread end, also of a thread that
  // only frees.
  RegisterOwner(mine);
  mine.lists[c].Push(node);
}

// A thread that frees what others made keeps no more than its share; one
// that took as many itself holds them, within kTakerHoldsBytes. The blocks it
// hands on, the last it freed, are cut into lists for the threads that take
// them before the lock is taken; the list of the very last goes on top, to
// be taken first.
[[gnu::noinline]] void HandOnSurplus(ThreadLists& mine, List& list, size_t c) noexcept {
  const size_t keeps = kKeeps.keeps[c];
  if (list.count <= 2 * keeps + std::min(mine.taken[c], kKeeps.takerHolds[c])) return;
  mine.taken[c] = 0;
  List surplus[kSurplusLists];
  size_t n = 0;
  while (list.count > keeps) {
    const size_t left = list.count - keeps;
    // Less than two lists' worth, and the last list, take all that is left.
    const bool last = left < 2 * kBatch || n + 1 == kSurplusLists;
    surplus[n++].TakeSome(list, last ? left : kBatch);
  }
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  while (n > 0) shared.Hand(c, surplus[--n]);
}

// The free blocks of one class gathered to give their pages back: the
// shared lists' and the calling thread's, by address, the thread's marked in
// the lowest bit (blocks are aligned to 8 bytes).
constexpr uintptr_t kOwnBlock = 1;

uintptr_t PageBytes() {
  static const uintptr_t bytes = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

// Gives back the whole pages inside runs of adjacent free blocks of class c.
// A run whose pages went back becomes a rest of the class, cut again into
// blocks when the shared lists have none: its first block, in a page kept,
// says where it ends. The other blocks go back where they came from, in
// order of address. blocks: room for them all, reused between classes.
size_t GiveBackClass(ThreadLists& mine, size_t c, std::vector<uintptr_t>& blocks) {
  Shared& shared = TheShared();
  const size_t size = BlockSize(c);
  const uintptr_t page = PageBytes();
  List handed;
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    for (List& list : shared.free[c]) handed.Take(list);
    shared.free[c].clear();
  }
  List& own = mine.lists[c];
  // Fewer blocks than fill a page between them leave no page free.
  if ((handed.count + own.count) * size < page) {
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.Hand(c, handed);
    return 0;
  }
  std::vector<List> batches;
  try {
    blocks.clear();
    blocks.reserve(handed.count + own.count);
    batches.reserve(handed.count / kBatch + 1);
  } catch (const std::bad_alloc&) {
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.Hand(c, handed);
    return 0;
  }
  for (Node* n = handed.head; n; n = n->next) blocks.push_back(reinterpret_cast<uintptr_t>(n));
  for (Node* n = own.head; n; n = n->next) blocks.push_back(reinterpret_cast<uintptr_t>(n) | kOwnBlock);
  std::sort(blocks.begin(), blocks.end());

  size_t given = 0;
  Rest* rests = nullptr;
  Rest* lastRest = nullptr;
  List keptOwn;
  List kept;
  // Kept blocks are pushed from the highest address down, so that each list
  // hands them out in order of address.
  auto keep = [&](uintptr_t tagged) {
    Node* node = reinterpret_cast<Node*>(tagged & ~kOwnBlock);
    if (tagged & kOwnBlock) {
      keptOwn.Push(node);
      return;
    }
    kept.Push(node);
    if (kept.count == kBatch) {
      batches.push_back(kept);
      kept = List();
    }
  };
  size_t end = blocks.size();
  while (end > 0) {
    // The run of adjacent blocks that ends with the block before end.
    size_t first = end - 1;
    while (first > 0 && (blocks[first - 1] & ~kOwnBlock) + size == (blocks[first] & ~kOwnBlock)) --first;
    const uintptr_t runStart = blocks[first] & ~kOwnBlock;
    const uintptr_t runEnd = (blocks[end - 1] & ~kOwnBlock) + size;
    const uintptr_t pagesStart = (runStart + sizeof(Rest) + page - 1) & ~(page - 1);
    const uintptr_t pagesEnd = runEnd & ~(page - 1);
    if (pagesEnd > pagesStart &&
        madvise(reinterpret_cast<void*>(pagesStart), pagesEnd - pagesStart, MADV_DONTNEED) == 0) {
      auto* rest = reinterpret_cast<Rest*>(runStart);
      rest->next = nullptr;
      rest->end = reinterpret_cast<char*>(runEnd);
      if (lastRest)
        lastRest->next = rest;
      else
        rests = rest;
      lastRest = rest;
      given += pagesEnd - pagesStart;
    } else {
      for (size_t i = end; i-- > first;) keep(blocks[i]);
    }
    end = first;
  }
  own = keptOwn;
  std::lock_guard<std::mutex> guard(shared.lock);
  if (lastRest) {
    lastRest->next = shared.rests[c];
    shared.rests[c] = rests;
  }
  shared.Hand(c, kept);
  for (List& batch : batches) shared.Hand(c, batch);
  return given;
}

}  // namespace

size_t ObjectPool::GiveBackFreePages() noexcept {
  ThreadLists& mine = Mine();
  std::vector<uintptr_t> blocks;
  size_t given = 0;
  for (size_t c = 0; c < kClasses; ++c) given += GiveBackClass(mine, c, blocks);
  return given;
}

void* ObjectPool::Allocate(size_t size) {
  if (size > kLargestBlock) return ::operator new(size);
  const size_t c = ClassOf(size);
  ThreadLists& mine = Mine();
  // The lists of a thread that has ended are empty, so a block on them is
  // the thread's own.
  List& list = mine.lists[c];
  if (!list.head) return Refill(mine, c);
  return list.Pop();
}

void ObjectPool::Free(void* block, size_t size) noexcept {
  if (!block) return;
  if (size > kLargestBlock) {
    ::operator delete(block);
    return;
  }
  const size_t c = ClassOf(size);
  Node* node = static_cast<Node*>(block);
  ThreadLists& mine = Mine();
  List& list = mine.lists[c];
  // Also the way of a thread that has ended: its lists are empty.
  if (!list.head) {
    FreeFirst(mine, node, c);
    return;
  }
  list.Push(node);
  if (list.count > 2 * kKeeps.keeps[c]) HandOnSurplus(mine, list, c);
}

void* ObjectPool::New(size_t size) {
#ifdef ORLO_OBJECTS_UNPOOLED
  return ::operator new(size);
#else
  return Allocate(size);
#endif
}

void ObjectPool::Delete(void* block, size_t size) noexcept {
#ifdef ORLO_OBJECTS_UNPOOLED
  (void)size;
  ::operator delete(block);
#else
  Free(block, size);
#endif
}

}  // namespace Core
