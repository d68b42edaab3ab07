/*
 * Gives the PDF object tree its behaviour: copying, comparing, writing, resolving references and
 * tearing down. Containers own their children, and the walks over them keep work lists of their
 * own instead of recursing, so deep nesting uses heap memory rather than call stack. While
 * writing, a value's Save returns whether the next value can follow without a space, and the walk
 * hands that on as the next flag. Tear-down shares one work list per thread: a destructor notes
 * its size, pushes the children and works back down to that size. Dictionaries keep their entries
 * in order and add a key index once they are large.
 */
#include "objects/PDFObject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "io/OutputBuffer.h"
#include "objects/NameTable.h"
#include "objects/ObjectPool.h"
#include "objects/PDFDocEncoding.h"
#include "util/Exception.h"
#include "util/Geometry.h"

namespace Core {

namespace {

// The code carried by the exception for comparing values of different kinds.
constexpr int kCompareError = 17;

bool IsContainer(const PDFObject* o) {
  return o->GetType() == PDF_Obj_Array || o->GetType() == PDF_Obj_Dict;
}

[[noreturn]] void ThrowKind(const char* name) {
  throw Exception(std::string("Object type isn't ") + name, kCompareError);
}

// The steps every value kind shares: a null other is unequal, the object
// itself equal, another kind an error. -1 when the values decide.
int PreCompare(const PDFObject* self, const PDFObject* other, const char* name) {
  if (!other) return 0;
  if (other == self) return 1;
  if (other->GetType() != self->GetType()) ThrowKind(name);
  return -1;
}

// Upper-case hexadecimal, two digits per byte, nothing between them.
void SaveHex(OutputBuffer* buffer, const ByteVector& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 15]);
  }
  buffer->Save(text);
}

// The bytes a name writes as they are: printable, neither a delimiter nor the
// '#' that starts an escape. A table, as every key of every dictionary saved
// goes through it byte by byte.
constexpr std::array<bool, 256> kNamePlain = [] {
  std::array<bool, 256> plain{};
  for (int b = 0x21; b <= 0x7E; ++b) plain[size_t(b)] = true;
  for (char c : std::string_view("%#/()<>{}[]")) plain[uint8_t(c)] = false;
  return plain;
}();

}  // namespace

PDFObject* PDFObject::CloneTree(const PDFObject* root) {
  // Owns the partial copy, so that a clone failing further down frees what was copied before it.
  std::unique_ptr<PDFObject> result(root->CloneShallow());
  if (!IsContainer(root)) return result.release();
  std::vector<std::pair<const PDFObject*, PDFObject*>> work{{root, result.get()}};
  while (!work.empty()) {
    const auto [src, dst] = work.back();
    work.pop_back();
    if (src->GetType() == PDF_Obj_Array) {
      const auto* a = static_cast<const PDFObjectArray*>(src);
      auto* d = static_cast<PDFObjectArray*>(dst);
      // With the room reserved here, push_back cannot throw between the cloning of an element and
      // its storing.
      d->elements_.reserve(a->elements_.size());
      for (PDFObject* e : a->elements_) {
        PDFObject* c = e->CloneShallow();
        d->elements_.push_back(c);
        if (IsContainer(e)) work.emplace_back(e, c);
      }
    } else {
      const auto* a = static_cast<const PDFObjectDict*>(src);
      auto* d = static_cast<PDFObjectDict*>(dst);
      for (const auto& [key, value] : a->entries_) {
        std::unique_ptr<PDFObject> c(value->CloneShallow());
        PDFObject* raw = c.get();
        d->Append(key, raw);
        c.release();
        // The child already has its place in its parent, so the order in which the work list fills
        // the containers does not show in the result.
        if (IsContainer(value)) work.emplace_back(value, raw);
      }
    }
  }
  return result.release();
}

// Pre-order, in the same order as a recursive comparison would go, so the
// same pair decides and the same kind error is thrown.
bool PDFObject::EqualTree(const PDFObject* root, const PDFObject* other) {
  // Each pair is settled shallowly first, and children are queued only when that succeeds.
  // Comparing [[1] [2]] with [[1 1] <<>>] returns false at the first inner pair, whose counts
  // differ, before the second pair could throw for an array against a dictionary.
  std::vector<std::pair<const PDFObject*, const PDFObject*>> work{{root, other}};
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    // A null partner is also how a key that the other dictionary lacks shows up, since Find
    // returned null for it.
    if (!y) return false;
    // A subtree shared by both sides is equal to itself and is not walked.
    if (x == y) continue;
    if (!x->IsEqualShallow(y)) return false;
    if (!IsContainer(x)) continue;
    if (x->GetType() == PDF_Obj_Array) {
      const auto& xs = static_cast<const PDFObjectArray*>(x)->Elements();
      const auto& ys = static_cast<const PDFObjectArray*>(y)->Elements();
      // IsEqualShallow has found the counts equal, so ys[i] exists. Pushing from the back makes
      // element 0 the next pair popped.
      for (size_t i = xs.size(); i-- > 0;) work.emplace_back(xs[i], ys[i]);
    } else {
      const auto* yd = static_cast<const PDFObjectDict*>(y);
      // Partners are looked up by key, so two dictionaries holding the same entries in a different
      // order are equal.
      std::vector<std::pair<const PDFObject*, const PDFObject*>> pairs;
      for (const auto& [key, value] : static_cast<const PDFObjectDict*>(x)->Entries())
        pairs.emplace_back(value, yd->Find(key));
      // Reversed for the same reason as the array elements: the first entry has to be popped
      // first.
      work.insert(work.end(), pairs.rbegin(), pairs.rend());
    }
  }
  return true;
}

// Writes a container with everything in it that is written inline. For [1 2 (a) 3] the flags
// passed are true, false, false, true: 1 follows the bracket directly, 2 needs a space, the string
// ignores its flag and returns true, so 3 follows it directly. The output is [1 2(a)3].
bool PDFObject::SaveTree(const PDFObject* root, OutputBuffer* buffer) {
  // One open container: index is the next element of an array, it the next entry of a dictionary,
  // and prev what the last child's Save returned, or true right after a bracket.
  struct Frame {
    const PDFObject* obj;
    size_t index;
    PDFObjectDict::EntryIterator it;
    bool prev;
  };
  // One stack per thread keeps its capacity from one object to the next, so
  // that a save allocates nothing per object here; a save nested inside
  // another one (a child writing itself through this walk) takes its own.
  thread_local std::vector<Frame> spare;
  thread_local bool spareTaken = false;
  std::vector<Frame> own;
  struct Borrow {
    bool taken;
    ~Borrow() {
      // Runs on an exception too, so a failed save does not leave the spare stack marked as taken.
      if (taken) spareTaken = false;
    }
  } borrow{!spareTaken};
  std::vector<Frame>& stack = borrow.taken ? spare : own;
  spareTaken = true;
  // A save that ended in an exception may have left its frames in the spare stack.
  stack.clear();
  auto open = [&](const PDFObject* o) {
    Frame f{o, 0, {}, true};
    if (o->GetType() == PDF_Obj_Array) {
      buffer->Save('[');
    } else {
      buffer->Save("<<", 2);
      f.it = static_cast<const PDFObjectDict*>(o)->Entries().begin();
    }
    stack.push_back(f);
  };
  open(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const PDFObject* child;
    bool flag;
    if (f.obj->GetType() == PDF_Obj_Array) {
      const auto* a = static_cast<const PDFObjectArray*>(f.obj);
      if (f.index == a->Count()) {
        buffer->Save(']');
        stack.pop_back();
        // The closing bracket separates tokens by itself, so what follows in the parent needs no
        // space.
        if (!stack.empty()) stack.back().prev = true;
        continue;
      }
      child = a->Get(f.index++);
      flag = f.prev;
    } else {
      const auto* d = static_cast<const PDFObjectDict*>(f.obj);
      if (f.it == d->Entries().end()) {
        buffer->Save(">>", 2);
        stack.pop_back();
        if (!stack.empty()) stack.back().prev = true;
        continue;
      }
      const PDFObjectDict::EntryRef entry = *f.it;
      PDFObjectName::SaveName(buffer, entry.first);
      child = entry.second;
      // Must happen before open(child): its push_back may move the frames, after which f refers to
      // freed memory.
      ++f.it;
      // A key ends in a regular character, so a number after it needs a space: /Count 3.
      flag = false;
    }
    if (IsContainer(child) && child->WrittenInline()) {
      open(child);
    } else {
      // Scalars come here, and so do containers that are not written inline; those run their own
      // Save, and its result decides the spacing. No position is asked for, as the caller recorded
      // the root's before the walk.
      const bool r = child->Save(buffer, flag, nullptr);
      // Goes through stack.back() rather than f, the same way as after a nested container closes.
      stack.back().prev = r;
    }
  }
  return true;
}

void ThrowBadObjectType() { throw std::runtime_error("Bad object type."); }

void PDFObject::RecordPosition(OutputBuffer* buffer, long long* position) {
  if (position) *position = buffer->Get_Curr_Pos();
}

// Starts a value made of regular characters, which would run into a preceding number, keyword or
// name. The space goes out before the position is recorded, so the position is that of the value's
// first character.
void PDFObject::BeginRegular(OutputBuffer* buffer, bool flag, long long* position) {
  if (!flag) buffer->Save(' ');
  RecordPosition(buffer, position);
}

namespace {

// The work list of the destroying walk, one per thread. It keeps its capacity
// from one tear-down to the next, so that destroying a graph allocates
// nothing per node (and frees no large blocks on the way). Plain data, so
// that it stays usable while the thread's other objects are destroyed; its
// owner below frees the block when the thread ends.
struct DestroyStack {
  PDFObject** items = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  bool threadGone = false;

  void Push(PDFObject* o) {
    if (size == capacity) Grow();
    items[size++] = o;
  }
  void Grow() {
    // The first block holds 1024 pointers, and each later one twice as many as the one before.
    const size_t c = capacity ? capacity * 2 : 1024;
    // The result goes into a separate variable because a failed realloc leaves the old block
    // valid, and items must keep pointing at it.
    auto* grown = static_cast<PDFObject**>(std::realloc(items, c * sizeof(PDFObject*)));
    if (!grown) throw std::bad_alloc();
    items = grown;
    capacity = c;
  }
  void Release() {
    std::free(items);
    items = nullptr;
    size = capacity = 0;
  }
};

// Has no destructor, so it can still be used after the owner's has run. Objects that are destroyed
// that late simply allocate a new block.
thread_local DestroyStack t_destroyStack;

struct DestroyStackOwner {
  ~DestroyStackOwner() {
    t_destroyStack.Release();
    // Tells DestroyDownTo that nobody will free the block after it any more, so it has to do so
    // itself.
    t_destroyStack.threadGone = true;
  }
};
thread_local DestroyStackOwner t_destroyStackOwner;

}  // namespace

void* PDFObject::operator new(size_t size) { return ObjectPool::New(size); }

// The pool chooses the free list from the size, so it has to be the size that operator new was
// given.
void PDFObject::operator delete(void* block, size_t size) noexcept { ObjectPool::Delete(block, size); }

// Opens a tear-down and returns the base that DestroyDownTo must be given. Touching the owner
// first registers its destructor for this thread, before any block exists. The base lets
// tear-downs nest: one started by a destructor inside a running walk handles its own entries and
// leaves those below alone.
size_t PDFObject::BeginDestroy() {
  (void)&t_destroyStackOwner;
  return t_destroyStack.size;
}

void PDFObject::PushToDestroy(PDFObject* object) { t_destroyStack.Push(object); }

void PDFObject::DestroyDownTo(size_t base) {
  DestroyStack& stack = t_destroyStack;
  while (stack.size > base) {
    // Taken off the list before its children are pushed, since a push may move the list.
    PDFObject* o = stack.items[--stack.size];
    if (o->GetType() == PDF_Obj_Array) {
      auto& elements = static_cast<PDFObjectArray*>(o)->elements_;
      for (PDFObject* e : elements) stack.Push(e);
      elements.clear();
    } else if (o->GetType() == PDF_Obj_Dict) {
      auto& entries = static_cast<PDFObjectDict*>(o)->entries_;
      for (auto& [key, value] : entries) stack.Push(value);
      entries.clear();
    }
    // The container is empty by now, so its destructor starts a tear-down with nothing to do and
    // returns; this is what keeps the call depth flat.
    delete o;
  }
  // Objects destroyed after the thread's own teardown leave nothing behind.
  if (stack.threadGone && stack.size == 0) stack.Release();
}

// Takes ownership of the objects and leaves the vector empty.
void PDFObject::DestroyAll(std::vector<PDFObject*>& objects) {
  const size_t base = BeginDestroy();
  for (PDFObject* o : objects) PushToDestroy(o);
  objects.clear();
  DestroyDownTo(base);
}

// Anything but a reference is its own direct object. A reference is looked up once, and what the
// resolver returns is passed on without following it further. A lookup that throws a
// std::exception gives null here, which AsDirectObject turns into an exception again.
PDFObject* PDFObject::GetDirectObj(PDFObjectResolver& file) {
  if (type_ != PDF_Obj_Reference) return this;
  try {
    return file.GetObjByRef(*static_cast<PDFObjectReference*>(this));
  } catch (const std::exception&) {
    return nullptr;
  }
}

const PDFObject* PDFObject::GetDirectObj(PDFObjectResolver& file) const {
  return const_cast<PDFObject*>(this)->GetDirectObj(file);
}

PDFObject* PDFObject::AsDirectObject(PDFObjectResolver& file) {
  PDFObject* o = GetDirectObj(file);
  if (!o) ThrowBadObjectType();
  return o;
}

const PDFObject* PDFObject::AsDirectObject(PDFObjectResolver& file) const {
  return const_cast<PDFObject*>(this)->AsDirectObject(file);
}

PDFObjectReference* PDFObject::AsReference() {
  if (type_ != PDF_Obj_Reference) ThrowBadObjectType();
  return static_cast<PDFObjectReference*>(this);
}

const PDFObjectReference* PDFObject::AsReference() const {
  return const_cast<PDFObject*>(this)->AsReference();
}

// Scalars

bool PDFObjectBool::Save(OutputBuffer* buffer, bool flag, long long* position) const {
  BeginRegular(buffer, flag, position);
  buffer->Save(value_ ? "true" : "false");
  return false;
}

bool PDFObjectBool::IsEqual(const PDFObject* other) const {
  // Results 0 and 1 are final. On -1 both objects are of the same kind, which is what makes the
  // cast below valid; the other value kinds follow the same pattern.
  if (const int r = PreCompare(this, other, "Bool"); r >= 0) return r == 1;
  return static_cast<const PDFObjectBool*>(other)->value_ == value_;
}

bool PDFObjectInt::Save(OutputBuffer* buffer, bool flag, long long* position) const {
  BeginRegular(buffer, flag, position);
  buffer->SaveInt64(value_);
  return false;
}

bool PDFObjectInt::IsEqual(const PDFObject* other) const {
  if (const int r = PreCompare(this, other, "Int"); r >= 0) return r == 1;
  return static_cast<const PDFObjectInt*>(other)->value_ == value_;
}

bool PDFObjectReal::Save(OutputBuffer* buffer, bool flag, long long* position) const {
  BeginRegular(buffer, flag, position);
  buffer->SaveReal(value_);
  return false;
}

bool PDFObjectReal::IsEqual(const PDFObject* other) const {
  if (const int r = PreCompare(this, other, "Real"); r >= 0) return r == 1;
  // Compares exactly, without a tolerance. A NaN equals itself as the same object, but not the NaN
  // of another object.
  return static_cast<const PDFObjectReal*>(other)->value_ == value_;
}

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. Converting a NaN or a value out of
// range is undefined in C++, hence the checks before the cast.
long long PDFObjectReal::GetInt() const {
  if (std::isnan(value_)) return 0;
  // As a float this constant rounds up to 2^63, the first value that no longer fits, so the test
  // has to include equality.
  if (value_ >= 9223372036854775807.0f) return std::numeric_limits<long long>::max();
  if (value_ <= -9223372036854775808.0f) return std::numeric_limits<long long>::min();
  return static_cast<long long>(value_);
}

bool PDFObjectNull::Save(OutputBuffer* buffer, bool flag, long long* position) const {
  BeginRegular(buffer, flag, position);
  buffer->Save("null");
  return false;
}

// Unlike the value kinds above, null answers false for an object of another kind instead of
// throwing.
bool PDFObjectNull::IsEqual(const PDFObject* other) const {
  return other && other->GetType() == PDF_Obj_Null;
}

bool PDFObjectReference::Save(OutputBuffer* buffer, bool flag, long long* position) const {
  BeginRegular(buffer, flag, position);
  buffer->SaveInt64(number_);
  buffer->Save(' ');
  buffer->SaveInt32(generation_);
  buffer->Save(" R");
  return false;
}

// Compares number and generation without resolving anything: two references to different objects
// with the same content are unequal. Another kind is unequal, not an error.
bool PDFObjectReference::IsEqual(const PDFObject* other) const {
  if (!other) return false;
  if (other == this) return true;
  if (other->GetType() != PDF_Obj_Reference) return false;
  const auto* r = static_cast<const PDFObjectReference*>(other);
  return r->number_ == number_ && r->generation_ == generation_;
}

void PDFObjectIndirect::Save(OutputBuffer* buffer) const {
  buffer->SaveInt64(GetNumber());
  buffer->Save(' ');
  buffer->SaveInt32(GetGeneration());
  buffer->Save(" obj\n");
  // The flag is true because the line break after "obj" already separates the value.
  if (object_) object_->Save(buffer, true, nullptr);
  else PDFObjectNull().Save(buffer, true, nullptr);
  buffer->Save("\nendobj\n");
}

// Strings

void PDFObjectString::SetValue(const char* data, unsigned long length) {
  if (!data || length == 0) value_.clear();
  else value_.assign(data, data + length);
}

// Stores one byte per character if every character has a PDFDocEncoding code, otherwise the whole
// text as big-endian UTF-16 after its byte order mark. "a€" becomes 61 A0, while a single Greek
// alpha (U+03B1) becomes FE FF 03 B1.
void PDFObjectString::SetValue(const std::wstring& text) {
  value_.clear();
  if (text.empty()) return;
  ByteVector single;
  single.reserve(text.size());
  for (wchar_t ch : text) {
    uint8_t code;
    // Stopping here leaves single shorter than the text, which is what selects UTF-16 below.
    if (!UnicodeToPDFDocEncoding(ch, code)) break;
    single.push_back(code);
  }
  if (single.size() == text.size()) {
    value_ = std::move(single);
    return;
  }
  value_ = {0xFE, 0xFF};
  auto unit = [&](uint32_t u) {
    value_.push_back(uint8_t(u >> 8));
    value_.push_back(uint8_t(u));
  };
  for (wchar_t ch : text) {
    const uint32_t c = uint32_t(ch);
    if (c > 0xFFFF && c <= 0x10FFFF) {
      // Splits a character past U+FFFF into a surrogate pair: U+1F600 leaves F600 after the
      // subtraction, which gives D83D and DE00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      // Surrogate halves already present in the text, as where wchar_t has 16 bits, pass through
      // unchanged and stay a pair.
      unit(c & 0xFFFF);
    }
  }
}

std::wstring PDFObjectString::GetTextString() const {
  const size_t n = value_.size();
  std::wstring out;
  if (n >= 2 && ((value_[0] == 0xFE && value_[1] == 0xFF) || (value_[0] == 0xFF && value_[1] == 0xFE))) {
    const bool big = value_[0] == 0xFE;
    // One unit less for the byte order mark. An odd last byte is ignored: 7 bytes give 2 units.
    const size_t units = n / 2 - 1;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
      const uint8_t a = value_[2 + 2 * i], b = value_[3 + 2 * i];
      out.push_back(wchar_t(big ? (a << 8 | b) : (b << 8 | a)));
    }
    return out;
  }
  // Text strings may also be UTF-8 after its byte order mark. A byte that
  // starts no valid sequence becomes U+FFFD, so damage never drops text.
  // Characters past U+FFFF become surrogate pairs, as the UTF-16 strings
  // above give them and as the text's readers expect.
  if (n >= 3 && value_[0] == 0xEF && value_[1] == 0xBB && value_[2] == 0xBF) {
    out.reserve(n - 3);
    auto put = [&out](uint32_t c) {
      if (c > 0xFFFF) {
        c -= 0x10000;
        out.push_back(wchar_t(0xD800 + (c >> 10)));
        out.push_back(wchar_t(0xDC00 + (c & 0x3FF)));
      } else {
        out.push_back(wchar_t(c));
      }
    };
    for (size_t i = 3; i < n;) {
      const uint8_t b = value_[i];
      // The length comes from the lead byte alone; 0 means a stray continuation byte or a byte
      // that can start no sequence.
      const size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
      uint32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      // A sequence cut off by the end of the string is bad, and this test also keeps the loop
      // below within the data.
      bool good = len != 0 && n - i >= len;
      for (size_t k = 1; good && k < len; ++k) {
        const uint8_t t = value_[i + k];
        if ((t & 0xC0) != 0x80) good = false;
        else c = c << 6 | (t & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are no characters.
      static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
      // C0 AF decodes to 2F, which is below the least value for two bytes, 80, and is therefore
      // refused.
      if (good && (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) good = false;
      if (good) {
        put(c);
        i += len;
      } else {
        put(0xFFFD);
        // Moves on by one byte rather than by len, so that a good character after a broken lead
        // byte survives: E2 41 gives U+FFFD and then "A".
        ++i;
      }
    }
    return out;
  }
  out.reserve(n);
  // Without a byte order mark each byte is one PDFDocEncoding character; a code that has none
  // yields U+0000.
  for (uint8_t b : value_) out.push_back(PDFDocEncodingToUnicode(b));
  return out;
}

// Compares the stored bytes, not the decoded text. A literal and a hexadecimal string are
// different kinds, so comparing them throws even when their bytes agree.
bool PDFObjectString::IsEqual(const PDFObject* other) const {
  if (const int r = PreCompare(this, other, "Literal"); r >= 0) return r == 1;
  return static_cast<const PDFObjectString*>(other)->value_ == value_;
}

PDFObjectLiteral::PDFObjectLiteral(const char* text) : PDFObjectString(PDF_Obj_Literal) {
  // Stops at the first zero byte, so binary data needs one of the other constructors.
  if (text) SetValue(text, std::strlen(text));
}
PDFObjectLiteral::PDFObjectLiteral(const std::string& bytes) : PDFObjectString(PDF_Obj_Literal) {
  SetValue(bytes);
}
PDFObjectLiteral::PDFObjectLiteral(const ByteString& bytes) : PDFObjectString(PDF_Obj_Literal) {
  SetValue(bytes);
}
PDFObjectLiteral::PDFObjectLiteral(const ByteVector& bytes) : PDFObjectString(PDF_Obj_Literal) {
  SetValue(bytes);
}
PDFObjectLiteral::PDFObjectLiteral(const std::wstring& text) : PDFObjectString(PDF_Obj_Literal) {
  SetValue(text);
}
PDFObjectLiteral::PDFObjectLiteral(const PDFObjectLiteral* other) : PDFObjectString(PDF_Obj_Literal) {
  if (other) value_ = other->value_;
}

// The flag goes unused because the opening parenthesis ends whatever token came before it; the
// closing one does the same for the next, hence the result true.
bool PDFObjectLiteral::Save(OutputBuffer* buffer, bool, long long* position) const {
  RecordPosition(buffer, position);
  std::string text;
  text.reserve(value_.size() + 2);
  text.push_back('(');
  for (uint8_t b : value_) {
    switch (b) {
      case '\n': text += "\\n"; break;
      // A reader takes a bare carriage return inside a literal string for a line feed, so it would
      // not survive unescaped.
      case '\r': text += "\\r"; break;
      // Balanced parentheses could stand as they are, but escaping each one saves looking for its
      // partner.
      case '(': case ')': case '\\':
        text.push_back('\\');
        text.push_back(char(b));
        break;
      default: text.push_back(char(b));
    }
  }
  text.push_back(')');
  buffer->Save(text);
  return true;
}

PDFObjectHexString::PDFObjectHexString(const std::string& bytes) : PDFObjectString(PDF_Obj_HexString) {
  SetValue(bytes);
}
PDFObjectHexString::PDFObjectHexString(const ByteString& bytes) : PDFObjectString(PDF_Obj_HexString) {
  SetValue(bytes);
}
PDFObjectHexString::PDFObjectHexString(const char* bytes, int length) : PDFObjectString(PDF_Obj_HexString) {
  if (length > 0) SetValue(bytes, (unsigned long)length);
}
PDFObjectHexString::PDFObjectHexString(const ByteVector& bytes) : PDFObjectString(PDF_Obj_HexString) {
  SetValue(bytes);
}

bool PDFObjectHexString::Save(OutputBuffer* buffer, bool, long long* position) const {
  RecordPosition(buffer, position);
  buffer->Save('<');
  SaveHex(buffer, value_);
  buffer->Save('>');
  return true;
}

// Names

PDFObjectName::PDFObjectName(const char* name)
    : PDFObject(PDF_Obj_Name), text_(std::string_view(name ? name : "")), m_Name(text_.Text()) {}

// Writes the slash and the name with its other bytes as # and two digits: "A B#" goes out as
// /A#20B#23. Dictionary keys use this too, without a name object.
void PDFObjectName::SaveName(OutputBuffer* buffer, const std::string& name) {
  if (name.empty()) {
    // The space ends the empty name, so that a value after it cannot be read as its text.
    buffer->Save("/ ", 2);
    return;
  }
  static const char digits[] = "0123456789ABCDEF";
  buffer->Save('/');
  // Runs of plain bytes go out in one piece, between the escaped ones.
  size_t run = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const uint8_t b = uint8_t(name[i]);
    if (kNamePlain[b]) continue;
    buffer->Save(name.data() + run, int64_t(i - run));
    const char escaped[3] = {'#', digits[b >> 4], digits[b & 15]};
    buffer->Save(escaped, 3);
    run = i + 1;
  }
  buffer->Save(name.data() + run, int64_t(name.size() - run));
}

bool PDFObjectName::Save(OutputBuffer* buffer, bool, long long* position) const {
  RecordPosition(buffer, position);
  SaveName(buffer, m_Name);
  // A name ends in a regular character, so a number or keyword after it needs a space.
  return false;
}

bool PDFObjectName::IsEqual(const PDFObject* other) const {
  if (const int r = PreCompare(this, other, "Name"); r >= 0) return r == 1;
  return static_cast<const PDFObjectName*>(other)->m_Name == m_Name;
}

// Arrays

PDFObjectArray::PDFObjectArray(unsigned long reserve) : PDFObject(PDF_Obj_Array) {
  if (reserve) elements_.reserve(reserve);
}

PDFObjectArray::PDFObjectArray(const Math::Rectangle& r) : PDFObject(PDF_Obj_Array) {
  // The order is that of a PDF rectangle: lower left corner, then upper right.
  for (float v : {r.Left(), r.Bottom(), r.Right(), r.Top()}) elements_.push_back(new PDFObjectReal(v));
}

PDFObjectArray::PDFObjectArray(const Math::Matrix& m) : PDFObject(PDF_Obj_Array) {
  for (float v : {m.A(), m.B(), m.C(), m.D(), m.E(), m.F()}) elements_.push_back(new PDFObjectReal(v));
}

// Finds nothing to do when DestroyDownTo has already moved the elements to its own list.
PDFObjectArray::~PDFObjectArray() { DestroyAll(elements_); }

bool PDFObjectArray::Save(OutputBuffer* buffer, bool, long long* position) const {
  RecordPosition(buffer, position);
  return SaveTree(this, buffer);
}

PDFObject* PDFObjectArray::Clone() const { return CloneTree(this); }

bool PDFObjectArray::IsEqual(const PDFObject* other) const { return EqualTree(this, other); }

bool PDFObjectArray::IsEqualShallow(const PDFObject* other) const {
  if (const int r = PreCompare(this, other, "Array"); r >= 0) return r == 1;
  return static_cast<const PDFObjectArray*>(other)->Count() == Count();
}

void PDFObjectArray::Add(const PDFObject& object) {
  // Stores a deep copy, so the argument stays the caller's. The unique_ptr lets go after
  // push_back, which may throw.
  std::unique_ptr<PDFObject> c(object.Clone());
  elements_.push_back(c.get());
  c.release();
}

// Takes the object itself, without a copy; null adds nothing.
void PDFObjectArray::Add_Opt(PDFObject* object) {
  if (object) elements_.push_back(object);
}

// Ownership passes to the caller, and the elements behind it move down by one. An index out of
// range gives null.
PDFObject* PDFObjectArray::Remove(int index) {
  if (index < 0 || size_t(index) >= elements_.size()) return nullptr;
  PDFObject* o = elements_[size_t(index)];
  elements_.erase(elements_.begin() + index);
  return o;
}

std::vector<float> PDFObjectArray::AsFloatArray(PDFObjectResolver& file) const {
  std::vector<float> out;
  out.reserve(elements_.size());
  for (PDFObject* e : elements_) out.push_back(e->AsDirectObject<PDFObjectNumber>(file)->GetReal());
  return out;
}

Math::Matrix PDFObjectArray::AsMatrix(PDFObjectResolver& file) const {
  // Exactly six elements are required here, whereas AsRectangle makes do with fewer or more.
  if (elements_.size() != 6) throw std::runtime_error("Array not matrix");
  const std::vector<float> v = AsFloatArray(file);
  return Math::Matrix(v.data());
}

Math::Rectangle PDFObjectArray::AsRectangle(PDFObjectResolver& file) const {
  float v[4] = {0, 0, 0, 0};
  int n = 0;
  // An element that is no number is skipped and the next one takes its place. Places left over
  // stay 0, and elements after the fourth are ignored.
  for (size_t i = 0; i < elements_.size() && i < 4; ++i)
    if (const auto* num = elements_[i]->GetDirect<PDFObjectNumber>(file)) v[n++] = num->GetReal();
  // The corners may come in any order: [100 200 0 0] passes on 0, 200, 100, 0.
  return Math::Rectangle(std::min(v[0], v[2]), std::max(v[1], v[3]), std::max(v[0], v[2]),
                         std::min(v[1], v[3]));
}

// Dictionaries

NameText::NameText(std::string_view text) {
  // One word holds either kind of pointer. A shared text is stored as it is; a string of its own
  // has kOwned set in a bit that the string's alignment leaves zero.
  if (const std::string* shared = SharedName(text)) bits_ = reinterpret_cast<uintptr_t>(shared);
  else bits_ = reinterpret_cast<uintptr_t>(new std::string(text)) | kOwned;
}

NameText::NameText(const NameText& other) : bits_(other.bits_) {
  // A shared text is copied as a bare pointer, but an owned one needs a new string, so that no two
  // names own the same one.
  if (bits_ & kOwned) bits_ = reinterpret_cast<uintptr_t>(new std::string(other.Text())) | kOwned;
}

PDFObjectDict::PDFObjectDict() : PDFObject(PDF_Obj_Dict) {}

PDFObjectDict::~PDFObjectDict() {
  const size_t base = BeginDestroy();
  for (auto& [key, value] : entries_) PushToDestroy(value);
  entries_.clear();
  DestroyDownTo(base);
}

bool PDFObjectDict::Save(OutputBuffer* buffer, bool, long long* position) const {
  RecordPosition(buffer, position);
  return SaveTree(this, buffer);
}

PDFObject* PDFObjectDict::Clone() const { return CloneTree(this); }

bool PDFObjectDict::IsEqual(const PDFObject* other) const { return EqualTree(this, other); }

bool PDFObjectDict::IsEqualShallow(const PDFObject* other) const {
  if (const int r = PreCompare(this, other, "Dictionary"); r >= 0) return r == 1;
  return static_cast<const PDFObjectDict*>(other)->Count() == Count();
}

// Returns the place of the first entry with this key, or npos. Small dictionaries are scanned,
// which needs no index to be kept up.
size_t PDFObjectDict::Position(std::string_view key) const {
  if (index_) {
    const auto it = index_->find(key);
    return it == index_->end() ? std::string_view::npos : it->second;
  }
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].key.Text() == key) return i;
  return std::string_view::npos;
}

void PDFObjectDict::Append(std::string_view key, PDFObject* value) { Append(NameText(key), value); }

// Takes ownership of the value and does not check whether the key is there already; Put and
// Put_Opt look it up first.
void PDFObjectDict::Append(const NameText& key, PDFObject* value) {
  entries_.push_back(Stored{key, value});
  // emplace leaves an existing key alone, so with a repeated key the index finds the first entry,
  // as the scan does.
  if (index_) index_->emplace(entries_.back().key.Text(), entries_.size() - 1);
  else if (entries_.size() >= kIndexedFrom) Reindex();
}

void PDFObjectDict::Reindex() {
  if (entries_.size() < kIndexedFrom) {
    index_.reset();
    return;
  }
  // Built aside and swapped in at the end, so a failed allocation leaves the previous index in
  // place.
  auto index = std::make_unique<Index>();
  index->reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) index->emplace(entries_[i].key.Text(), i);
  index_ = std::move(index);
}

PDFObject* PDFObjectDict::Find(const char* key) const { return key ? Find(std::string_view(key)) : nullptr; }

PDFObject* PDFObjectDict::Find(const std::string& key) const { return Find(std::string_view(key)); }

PDFObject* PDFObjectDict::Find(std::string_view key) const {
  const size_t i = Position(key);
  return i == std::string_view::npos ? nullptr : entries_[i].value;
}

void PDFObjectDict::Put(const std::string& key, const PDFObject& value) {
  // Cloned before anything is replaced, so value may be the very object stored under the key, or a
  // part of it.
  std::unique_ptr<PDFObject> c(value.Clone());
  const size_t i = Position(key);
  if (i == std::string_view::npos) {
    Append(key, c.release());
    return;
  }
  PDFObject* old = entries_[i].value;
  // A replaced entry keeps its place, and with it the index stays right. The old value is
  // destroyed after it has left the dictionary.
  entries_[i].value = c.release();
  if (old) {
    const size_t base = BeginDestroy();
    PushToDestroy(old);
    DestroyDownTo(base);
  }
}

void PDFObjectDict::Put_Opt(const std::string& key, PDFObject* value) {
  // A null pointer or null object changes nothing, not even an entry that exists; in Adopt it
  // removes the entry.
  if (!value || value->GetType() == PDF_Obj_Null) return;
  const size_t i = Position(key);
  if (i == std::string_view::npos) Append(key, value);
  else entries_[i].value = value;
}

// Moves the values into the dictionary and sets each one taken to null in the caller's array.
// Whatever is still set there after an exception still belongs to the caller.
void PDFObjectDict::Adopt(Entry* entries, size_t count) {
  // A null value stores nothing.
  for (size_t i = 0; i < count; ++i)
    if (entries[i].second && entries[i].second->GetType() == PDF_Obj_Null) {
      delete entries[i].second;
      entries[i].second = nullptr;
    }
  // Mostly each key comes once, into an empty dictionary: the entries are
  // taken as they stand, in one block.
  bool simple = entries_.empty() && count < kIndexedFrom;
  for (size_t i = 0; simple && i < count; ++i)
    for (size_t j = 0; j < i; ++j)
      if (entries[j].first == entries[i].first) {
        simple = false;
        break;
      }
  if (simple) {
    // Counts what will really be stored, so that the block is no larger than needed and the pushes
    // below do not move it.
    size_t present = 0;
    for (size_t i = 0; i < count; ++i) present += entries[i].second != nullptr;
    entries_.reserve(present);
    for (size_t i = 0; i < count; ++i) {
      if (!entries[i].second) continue;
      entries_.push_back(Stored{NameText(entries[i].first), entries[i].second});
      entries[i].second = nullptr;
    }
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    // Runs before the test for null, so the last entry of a key decides: K=1, K=2 stores 2, and
    // K=1, K=null stores nothing. A replaced key moves to the end.
    delete Remove(entries[i].first.c_str());
    if (!entries[i].second) continue;
    Append(std::string_view(entries[i].first), entries[i].second);
    entries[i].second = nullptr;
  }
}

void PDFObjectArray::Adopt(PDFObject* const* objects, size_t count) {
  // With the room reserved, the insert cannot fail halfway: the array takes either all of the
  // objects or none.
  elements_.reserve(elements_.size() + count);
  elements_.insert(elements_.end(), objects, objects + count);
}

// Hands the value to the caller, who must delete it; null means the key was not there.
PDFObject* PDFObjectDict::Remove(const char* key) {
  if (!key) return nullptr;
  const size_t i = Position(key);
  if (i == std::string_view::npos) return nullptr;
  PDFObject* v = entries_[i].value;
  entries_.erase(entries_.begin() + std::ptrdiff_t(i));
  // The entries behind the erased one have moved down, so their positions in the index are stale.
  // Removing from a large dictionary therefore costs a full rebuild.
  if (index_) Reindex();
  return v;
}

}  // namespace Core
