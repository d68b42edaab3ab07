// The in-memory PDF object model (ISO 32000-1, 7.3). Arrays and dictionaries
// own what they hold; Add, Put and Clone copy deeply (references stay
// references); Add_Opt and Put_Opt take the pointer itself; Remove hands the
// value back. Kind tests compare the kind code, never run-time type data.
//
// Nesting may be as deep as a file makes it: cloning, comparing, writing and
// destroying walk containers with explicit work lists, not recursion.
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/ByteString.h"
#include "objects/PDFObjectResolver.h"

namespace Math {
class Matrix;
class Rectangle;
}  // namespace Math

namespace Core {

class OutputBuffer;
class PDFObjectReference;

enum EPDF_Obj_Type : int {
  PDF_Obj_Bool = 1,
  PDF_Obj_Int = 2,
  PDF_Obj_Real = 3,
  PDF_Obj_Literal = 4,
  PDF_Obj_HexString = 5,
  PDF_Obj_Name = 16,
  PDF_Obj_Array = 64,
  PDF_Obj_Dict = 128,
  PDF_Obj_Stream = 256,
  PDF_Obj_Null = 512,
  PDF_Obj_Reference = 2048,
};

class PDFObject {
 public:
  explicit PDFObject(EPDF_Obj_Type type) : type_(type) {}
  PDFObject(const PDFObject&) = delete;
  PDFObject& operator=(const PDFObject&) = delete;
  virtual ~PDFObject() = default;

  // Objects live in the object pool (see ObjectPool.h), except in builds
  // checked by a sanitizer, where every object is a block of its own.
  // Both kept out of line: inlined into a new-expression, GCC pairs the
  // global new or delete inside one with this class's other and warns of a
  // mismatch.
  [[gnu::noinline]] static void* operator new(size_t size);
  [[gnu::noinline]] static void operator delete(void* block, size_t size) noexcept;
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}

  // Writes the object in PDF syntax. flag: the text just before ends with a
  // delimiter or white space. position (may be null) receives the output
  // position where the object's own text begins. True when the written text
  // ends with a delimiter.
  virtual bool Save(OutputBuffer* buffer, bool flag, long long* position) const = 0;
  virtual PDFObject* Clone() const = 0;
  virtual bool IsEqual(const PDFObject* other) const = 0;

  EPDF_Obj_Type GetType() const { return type_; }
  static bool Accepts(int) { return true; }

  // A reference resolves once through the file (the file's null object when it
  // has no such object); anything else is itself. Never throws.
  PDFObject* GetDirectObj(PDFObjectResolver& file);
  const PDFObject* GetDirectObj(PDFObjectResolver& file) const;
  // As GetDirectObj, throwing std::runtime_error "Bad object type." on no result.
  PDFObject* AsDirectObject(PDFObjectResolver& file);
  const PDFObject* AsDirectObject(PDFObjectResolver& file) const;
  template <class T> T* GetDirect(PDFObjectResolver& file);
  template <class T> const T* GetDirect(PDFObjectResolver& file) const;
  template <class T> T* AsDirectObject(PDFObjectResolver& file);
  template <class T> const T* AsDirectObject(PDFObjectResolver& file) const;
  PDFObjectReference* AsReference();
  const PDFObjectReference* AsReference() const;

  // Arrays and dictionaries that the shared write walk writes inline. A
  // container subclass that writes itself differently answers false, and its
  // own Save is called instead.
  virtual bool WrittenInline() const { return false; }
  // A copy without children for containers; a full clone otherwise.
  virtual PDFObject* CloneShallow() const { return Clone(); }
  // For containers: kind and count match; otherwise IsEqual.
  virtual bool IsEqualShallow(const PDFObject* other) const { return IsEqual(other); }

 protected:
  // Writes the separating space a regular-character object needs and records
  // the position.
  static void BeginRegular(OutputBuffer* buffer, bool flag, long long* position);
  static void RecordPosition(OutputBuffer* buffer, long long* position);
  // Deletes the objects and, without recursion, everything they hold.
  static void DestroyAll(std::vector<PDFObject*>& objects);
  // The same in steps: note the work list's depth, push, then delete what was
  // pushed and everything it holds.
  static size_t BeginDestroy();
  static void PushToDestroy(PDFObject* object);
  static void DestroyDownTo(size_t base);
  // The shared walks over arrays and dictionaries.
  static PDFObject* CloneTree(const PDFObject* root);
  static bool EqualTree(const PDFObject* root, const PDFObject* other);
  static bool SaveTree(const PDFObject* root, OutputBuffer* buffer);

 private:
  const EPDF_Obj_Type type_;
};

class PDFObjectBool : public PDFObject {
 public:
  explicit PDFObjectBool(bool value) : PDFObject(PDF_Obj_Bool), value_(value) {}
  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override { return new PDFObjectBool(value_); }
  bool IsEqual(const PDFObject* other) const override;
  static bool Accepts(int kind) { return kind == PDF_Obj_Bool; }

  bool GetValue() const { return value_; }
  void SetValue(bool v) { value_ = v; }

 private:
  bool value_;
};

class PDFObjectNumber : public PDFObject {
 public:
  using PDFObject::PDFObject;
  virtual long long GetInt() const = 0;
  virtual float GetReal() const = 0;
  static bool Accepts(int kind) { return kind == PDF_Obj_Int || kind == PDF_Obj_Real; }
};

class PDFObjectInt : public PDFObjectNumber {
 public:
  explicit PDFObjectInt(long long value) : PDFObjectNumber(PDF_Obj_Int), value_(value) {}
  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override { return new PDFObjectInt(value_); }
  bool IsEqual(const PDFObject* other) const override;
  long long GetInt() const override { return value_; }
  float GetReal() const override { return float(value_); }
  static bool Accepts(int kind) { return kind == PDF_Obj_Int; }

  void SetValue(long long v) { value_ = v; }

 private:
  long long value_;
};

class PDFObjectReal : public PDFObjectNumber {
 public:
  explicit PDFObjectReal(float value) : PDFObjectNumber(PDF_Obj_Real), value_(value) {}
  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override { return new PDFObjectReal(value_); }
  bool IsEqual(const PDFObject* other) const override;
  // Truncated toward zero; a value beyond the 64-bit range gives the nearest
  // end of it, not-a-number 0.
  long long GetInt() const override;
  float GetReal() const override { return value_; }
  static bool Accepts(int kind) { return kind == PDF_Obj_Real; }

  void SetValue(float v) { value_ = v; }

 private:
  float value_;
};

class PDFObjectString : public PDFObject {
 public:
  using PDFObject::PDFObject;
  bool IsEqual(const PDFObject* other) const override;
  static bool Accepts(int kind) { return kind == PDF_Obj_Literal || kind == PDF_Obj_HexString; }

  void SetValue(const std::string& bytes) { value_.assign(bytes.begin(), bytes.end()); }
  void SetValue(const ByteString& bytes) { value_.assign(bytes.begin(), bytes.end()); }
  void SetValue(const ByteVector& bytes) { value_ = bytes; }
  void SetValue(const char* data, unsigned long length);
  // PDFDocEncoding when every character has a code there, else UTF-16BE with
  // its byte-order mark.
  void SetValue(const std::wstring& text);

  std::string GetAsciiString() const { return std::string(value_.begin(), value_.end()); }
  ByteString GetByteString() const { return ByteString(value_.begin(), value_.end()); }
  const ByteVector& GetValue() const { return value_; }
  // The bytes read as a PDF text string.
  std::wstring GetTextString() const;

 protected:
  ByteVector value_;
};

class PDFObjectLiteral : public PDFObjectString {
 public:
  explicit PDFObjectLiteral(const char* text);
  explicit PDFObjectLiteral(const std::string& bytes);
  explicit PDFObjectLiteral(const ByteString& bytes);
  explicit PDFObjectLiteral(const ByteVector& bytes);
  explicit PDFObjectLiteral(const std::wstring& text);
  explicit PDFObjectLiteral(const PDFObjectLiteral* other);
  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override { return new PDFObjectLiteral(value_); }
  static bool Accepts(int kind) { return kind == PDF_Obj_Literal; }
};

class PDFObjectHexString : public PDFObjectString {
 public:
  explicit PDFObjectHexString(const std::string& bytes);
  explicit PDFObjectHexString(const ByteString& bytes);
  PDFObjectHexString(const char* bytes, int length);
  explicit PDFObjectHexString(const ByteVector& bytes);
  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override { return new PDFObjectHexString(value_); }
  virtual bool IsSignatureCheat() const { return false; }
  static bool Accepts(int kind) { return kind == PDF_Obj_HexString; }
};

// A name's text or a dictionary key in one word: the shared copy of the text
// (NameTable.h), or a copy of its own where the text is not shared.
class NameText {
 public:
  explicit NameText(std::string_view text);
  NameText(const NameText& other);
  NameText(NameText&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
  NameText& operator=(NameText other) noexcept {
    std::swap(bits_, other.bits_);
    return *this;
  }
  ~NameText() {
    if (bits_ & kOwned) delete &Text();
  }
  const std::string& Text() const { return *reinterpret_cast<const std::string*>(bits_ & ~kOwned); }

 private:
  static constexpr uintptr_t kOwned = 1;
  uintptr_t bits_ = 0;
};

class PDFObjectName : public PDFObject {
 public:
  explicit PDFObjectName(const char* name);
  explicit PDFObjectName(const std::string& name) : PDFObject(PDF_Obj_Name), text_(name), m_Name(text_.Text()) {}
  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override { return new PDFObjectName(text_); }
  bool IsEqual(const PDFObject* other) const override;
  static bool Accepts(int kind) { return kind == PDF_Obj_Name; }

  // Writes "/" and the escaped name; a dictionary key is written the same way.
  static void SaveName(OutputBuffer* buffer, const std::string& name);

  const std::string& GetName() const { return m_Name; }


 private:
  explicit PDFObjectName(const NameText& text) : PDFObject(PDF_Obj_Name), text_(text), m_Name(text_.Text()) {}
  NameText text_;

 public:
  // The name's bytes, without the slash and with #xx escapes decoded: the
  // shared text (names repeat across a file as much as keys do).
  const std::string& m_Name;
};

class PDFObjectArray : public PDFObject {
 public:
  explicit PDFObjectArray(unsigned long reserve = 0);
  // Four reals: left, bottom, right, top.
  explicit PDFObjectArray(const Math::Rectangle& rect);
  // Six reals: a, b, c, d, e, f.
  explicit PDFObjectArray(const Math::Matrix& matrix);
  ~PDFObjectArray() override;

  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override;
  bool IsEqual(const PDFObject* other) const override;
  bool WrittenInline() const override { return true; }
  PDFObject* CloneShallow() const override { return new PDFObjectArray(0ul); }
  bool IsEqualShallow(const PDFObject* other) const override;
  virtual bool IsSignatureCheat() const { return false; }
  static bool Accepts(int kind) { return kind == PDF_Obj_Array; }

  size_t Count() const { return elements_.size(); }
  PDFObject* Get(size_t index) const { return elements_[index]; }
  // Appends a clone; the caller keeps its object.
  void Add(const PDFObject& object);
  // Appends the pointer itself and takes ownership.
  void Add_Opt(PDFObject* object);
  // Takes the element out; the caller owns it. Null for an index out of range.
  PDFObject* Remove(int index);
  // Appends the pointers themselves and takes ownership, in one step.
  void Adopt(PDFObject* const* objects, size_t count);

  std::vector<float> AsFloatArray(PDFObjectResolver& file) const;
  Math::Matrix AsMatrix(PDFObjectResolver& file) const;
  // Never throws: elements that are no numbers are skipped, missing values are 0.
  Math::Rectangle AsRectangle(PDFObjectResolver& file) const;

  const std::vector<PDFObject*>& Elements() const { return elements_; }
  // Gives back the room kept for more elements, once none will come.
  void Compact() { elements_.shrink_to_fit(); }

 private:
  friend class PDFObject;
  std::vector<PDFObject*> elements_;
};

class PDFObjectDict : public PDFObject {
 public:
  // As the parser hands entries over (Adopt).
  using Entry = std::pair<std::string, PDFObject*>;
  // What iterating Entries() yields: the key's text and the value.
  using EntryRef = std::pair<const std::string&, PDFObject*>;

  // Entries in the order they were first stored. Most dictionaries hold a
  // handful of short keys: a vector of them costs one block and is searched
  // faster than a hash table; a large one keeps an index beside it. A key is
  // one word, pointing at text that dictionaries share.
  struct Stored {
    NameText key;
    PDFObject* value;
  };
  class EntryIterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = EntryRef;
    using difference_type = std::ptrdiff_t;
    using reference = EntryRef;
    using pointer = void;
    EntryIterator() = default;
    explicit EntryIterator(const Stored* at) : at_(at) {}
    EntryRef operator*() const { return EntryRef(at_->key.Text(), at_->value); }
    EntryIterator& operator++() {
      ++at_;
      return *this;
    }
    EntryIterator operator++(int) {
      EntryIterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const EntryIterator& other) const { return at_ == other.at_; }
    bool operator!=(const EntryIterator& other) const { return at_ != other.at_; }

   private:
    const Stored* at_ = nullptr;
  };
  class EntryRange {
   public:
    using iterator = EntryIterator;
    using const_iterator = EntryIterator;
    explicit EntryRange(const std::vector<Stored>& stored) : stored_(&stored) {}
    EntryIterator begin() const { return EntryIterator(stored_->data()); }
    EntryIterator end() const { return EntryIterator(stored_->data() + stored_->size()); }
    size_t size() const { return stored_->size(); }
    bool empty() const { return stored_->empty(); }
    EntryRef front() const { return *begin(); }
    EntryRef operator[](size_t i) const { return EntryRef((*stored_)[i].key.Text(), (*stored_)[i].value); }

   private:
    const std::vector<Stored>* stored_;
  };
  using Map = EntryRange;

  PDFObjectDict();
  ~PDFObjectDict() override;

  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override;
  bool IsEqual(const PDFObject* other) const override;
  bool WrittenInline() const override { return true; }
  PDFObject* CloneShallow() const override { return new PDFObjectDict(); }
  bool IsEqualShallow(const PDFObject* other) const override;
  static bool Accepts(int kind) { return kind == PDF_Obj_Dict; }

  size_t Count() const { return entries_.size(); }
  PDFObject* Find(const char* key) const;
  PDFObject* Find(const std::string& key) const;
  PDFObject* Find(std::string_view key) const;
  // Stores a clone, destroying a value already stored under the key.
  void Put(const std::string& key, const PDFObject& value);
  // Stores the pointer itself unless it is null or the null object (then the
  // caller keeps it). A value already stored under the key is replaced, not
  // destroyed: pooled objects are freed by their pool.
  void Put_Opt(const std::string& key, PDFObject* value);
  // Takes the entry out; the caller owns the value. Null when absent.
  PDFObject* Remove(const char* key);
  // Takes the entries in order, as if each one replaced a value already
  // stored under its key (the key moving to the end) and a null value
  // removed it. Each value taken (or destroyed, for a null) is set to null
  // in entries; on an exception the caller still owns the ones left.
  void Adopt(Entry* entries, size_t count);

  template <class T> T* FindDirectP(PDFObjectResolver& file, const std::string& key) const;
  template <class T> T* FindDirect(PDFObjectResolver& file, const std::string& key) const;

  EntryRange Entries() const { return EntryRange(entries_); }
  // Gives back the room kept for more entries, once none will come.
  void Compact() { entries_.shrink_to_fit(); }

 private:
  friend class PDFObject;
  // From this many entries on, keys are found through the index.
  static constexpr size_t kIndexedFrom = 24;

  // The position of key, or npos.
  size_t Position(std::string_view key) const;
  // Stores a key not present yet.
  void Append(std::string_view key, PDFObject* value);
  void Append(const NameText& key, PDFObject* value);
  void Reindex();

  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  // Views of the keys' texts, which stay where they are while the entries move.
  using Index = std::unordered_map<std::string_view, size_t, KeyHash, std::equal_to<>>;

  std::vector<Stored> entries_;
  std::unique_ptr<Index> index_;
};

class PDFObjectReference : public PDFObject {
 public:
  PDFObjectReference() : PDFObjectReference(0, 65535) {}
  PDFObjectReference(unsigned int number, unsigned short generation)
      : PDFObject(PDF_Obj_Reference), number_(number), generation_(generation) {}
  PDFObjectReference(const PDFObjectReference& other)
      : PDFObjectReference(other.number_, other.generation_) {}

  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override { return new PDFObjectReference(number_, generation_); }
  bool IsEqual(const PDFObject* other) const override;
  static bool Accepts(int kind) { return kind == PDF_Obj_Reference; }

  unsigned int GetNumber() const { return number_; }
  unsigned short GetGeneration() const { return generation_; }

 private:
  unsigned int number_;
  unsigned short generation_;
};

// An object number paired with the object that carries it.
class PDFObjectIndirect : public PDFObjectReference {
 public:
  PDFObjectIndirect(unsigned int number, unsigned short generation,
                    std::shared_ptr<PDFObject> object)
      : PDFObjectReference(number, generation), object_(std::move(object)) {}

  using PDFObjectReference::Save;
  // "n g obj", the object, "endobj".
  void Save(OutputBuffer* buffer) const;

  const std::shared_ptr<PDFObject>& GetObject() const { return object_; }
  void SetObject(std::shared_ptr<PDFObject> object) { object_ = std::move(object); }

 private:
  std::shared_ptr<PDFObject> object_;
};

class PDFObjectNull : public PDFObject {
 public:
  PDFObjectNull() : PDFObject(PDF_Obj_Null) {}
  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override { return new PDFObjectNull(); }
  bool IsEqual(const PDFObject* other) const override;
  static bool Accepts(int kind) { return kind == PDF_Obj_Null; }
};

[[noreturn]] void ThrowBadObjectType();

template <class T>
T* PDFObject::GetDirect(PDFObjectResolver& file) {
  PDFObject* o = GetDirectObj(file);
  return o && T::Accepts(o->GetType()) ? static_cast<T*>(o) : nullptr;
}

template <class T>
const T* PDFObject::GetDirect(PDFObjectResolver& file) const {
  const PDFObject* o = GetDirectObj(file);
  return o && T::Accepts(o->GetType()) ? static_cast<const T*>(o) : nullptr;
}

template <class T>
T* PDFObject::AsDirectObject(PDFObjectResolver& file) {
  T* o = GetDirect<T>(file);
  if (!o) ThrowBadObjectType();
  return o;
}

template <class T>
const T* PDFObject::AsDirectObject(PDFObjectResolver& file) const {
  const T* o = GetDirect<T>(file);
  if (!o) ThrowBadObjectType();
  return o;
}

template <class T>
T* PDFObjectDict::FindDirectP(PDFObjectResolver& file, const std::string& key) const {
  PDFObject* v = Find(key);
  return v ? v->GetDirect<T>(file) : nullptr;
}

template <class T>
T* PDFObjectDict::FindDirect(PDFObjectResolver& file, const std::string& key) const {
  PDFObject* v = Find(key);
  if (!v) throw std::runtime_error("Dictionary have not entry: " + key);
  return v->AsDirectObject<T>(file);
}

}  // namespace Core
