#include "file/ContentParser.h"

#include <array>
#include <boost/pool/object_pool.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "file/PDFFile.h"
#include "objects/Lexer.h"
#include "util/Exception.h"

namespace Core {

namespace {

// Operands the content cannot give: the operator, or the token, is passed over.
class BadContent : public Exception {
 public:
  explicit BadContent(const std::string& message) : Exception(message, 0) {}
};

[[noreturn]] void Fail(const std::string& message) { throw BadContent(message); }

// The lexer's complaint about a character in a hexadecimal string.
constexpr const char* kBadHexDigit = "Lexer: invalid char in hex string";

// Whether a failure is the content's own syntax, which costs the token it
// stands in, rather than a failure to read the data (a broken filter), which
// ends the parse.
bool IsSyntaxError(const Exception& e) {
  return dynamic_cast<const BadContent*>(&e) || (e.GetCode() == 0 && e.GetMessage().rfind("Lexer:", 0) == 0);
}

bool IsBareSign(const std::string& text) {
  return !text.empty() && text.find_first_not_of("+-") == std::string::npos;
}

// Operand nesting beyond this ends the parse: it can only come from damaged
// or hostile content.
struct TooDeep {};

// The most operands an operator takes: a colour of 32 components and its
// pattern's name, with room to spare.
constexpr size_t kMaxOperands = 64;

// The pools and scratch lists own every operand object; containers only
// point at them.
class _PDFObjectArray_PoolFriendly : public PDFObjectArray {
 public:
  ~_PDFObjectArray_PoolFriendly() override { Empty(); }
  // Lets go of the elements without destroying them; the room stays.
  void Empty() {
    while (Count()) Remove(int(Count() - 1));
  }
};

class _PDFObjectDict_PoolFriendly : public PDFObjectDict {
 public:
  ~_PDFObjectDict_PoolFriendly() override {
    std::vector<std::string> keys;
    for (const auto& entry : Entries()) keys.push_back(entry.first);
    for (const auto& k : keys) Remove(k.c_str());
  }
};

// The keyword's characters packed into one integer, first character highest.
constexpr uint32_t Op(const char* s) {
  uint32_t v = 0;
  for (int i = 0; s[i]; ++i) v = v << 8 | uint8_t(s[i]);
  return v;
}

// Reads the content bytes after ID one by one through the lexer.
class InlineImageStream : public InputStream {
 public:
  explicit InlineImageStream(Lexer& lexer) : lexer_(lexer) {}
  uint64_t Read(uint8_t* buffer, uint64_t length) override {
    uint64_t n = 0;
    while (n < length) {
      const int c = lexer_.GetCh();
      if (c < 0) break;
      buffer[n++] = uint8_t(c);
    }
    return n;
  }
  void Finalize() override {}

 private:
  Lexer& lexer_;
};

template <class T>
struct Pool {
  // First block of 32 objects, each further block twice as large.
  boost::object_pool<T> pool{32};
};

// Operand objects of one kind that live as long as the parse and serve one
// operator after the other: an operator's operands are done with once it
// has run (a receiver copies what it keeps), so the next operator's take
// the same objects again, with the room their strings and arrays grew.
// Numbers, strings and arrays make most operands; each would otherwise be
// an object, and a string's bytes a heap block, for the whole parse.
template <class T>
class Scratch {
 public:
  // The next free object, made by make() when every one made is in use.
  template <class Make>
  T* Take(Make make) {
    if (used_ == objects_.size()) objects_.emplace_back(make());
    return objects_[used_++].get();
  }
  // Every object taken since the last call is free again.
  template <class Clear>
  void Release(Clear clear) {
    for (size_t i = 0; i < used_; ++i) clear(*objects_[i]);
    used_ = 0;
  }
  void Release() { used_ = 0; }

 private:
  std::vector<std::unique_ptr<T>> objects_;
  size_t used_ = 0;
};

}  // namespace

struct Parser::Impl {
  Impl(std::shared_ptr<InputStream> stream, ContentStreamAdaptor* r) : receiver(r), lexer(std::move(stream)) {}

  ContentStreamAdaptor* receiver;
  Lexer lexer;
  std::vector<PDFObject*> stack;
  Pool<PDFObjectNull> nulls;
  Pool<PDFObjectBool> bools;
  Scratch<PDFObjectInt> ints;
  Scratch<PDFObjectReal> reals;
  Pool<PDFObjectName> names;
  Scratch<PDFObjectLiteral> literals;
  Scratch<PDFObjectHexString> hexes;
  Pool<PDFObjectReference> references;
  Scratch<_PDFObjectArray_PoolFriendly> arrays;
  // Dictionaries (inline images, marked-content properties) are rare: each
  // is one of its own for the whole parse.
  Pool<_PDFObjectDict_PoolFriendly> dicts;
  int depth = 0;
  // The token read after an inline image's data when it is not its EI: the
  // next thing the main loop handles.
  bool hasPending = false;
  Token pending;

  PDFObject* ReadObj(Token& token);
  PDFObject* ReadArray(Token& token);
  PDFObject* ReadDict(Token& token);
  void ReadDictPair(Token& token, PDFObjectDict& dict);
  bool DoKeyword(const std::string& keyword);
  void ParseInlineImage();

  PDFObjectInt* MakeInt(int64_t value) {
    PDFObjectInt* o = ints.Take([&] { return std::make_unique<PDFObjectInt>(value); });
    o->SetValue(value);
    return o;
  }
  PDFObjectReal* MakeReal(float value) {
    PDFObjectReal* o = reals.Take([&] { return std::make_unique<PDFObjectReal>(value); });
    o->SetValue(value);
    return o;
  }
  template <class T>
  T* MakeString(Scratch<T>& scratch, const std::string& bytes) {
    T* o = scratch.Take([&] { return std::make_unique<T>(std::string()); });
    o->SetValue(bytes);
    return o;
  }
  _PDFObjectArray_PoolFriendly* MakeArray() {
    return arrays.Take([] { return std::make_unique<_PDFObjectArray_PoolFriendly>(); });
  }
  // The operator has run: its operands' objects serve the next one.
  void ReleaseOperands() {
    stack.clear();
    ints.Release();
    reals.Release();
    literals.Release();
    hexes.Release();
    arrays.Release([](_PDFObjectArray_PoolFriendly& array) { array.Empty(); });
  }

  PDFObject* Pop() {
    if (stack.empty()) Fail("Stack underflow");
    PDFObject* o = stack.back();
    stack.pop_back();
    return o;
  }
  float pop_float() {
    PDFObject* o = Pop();
    if (!PDFObjectNumber::Accepts(o->GetType())) Fail("Invalid argument. Real was extected");
    return static_cast<PDFObjectNumber*>(o)->GetReal();
  }
  int pop_int() {
    PDFObject* o = Pop();
    if (!PDFObjectNumber::Accepts(o->GetType())) Fail("Invalid argument. Integer was extected");
    return int(static_cast<PDFObjectNumber*>(o)->GetInt());
  }
  std::string pop_name() {
    PDFObject* o = Pop();
    if (o->GetType() != PDF_Obj_Name) Fail("Invalid argument. Name was expected");
    return static_cast<PDFObjectName*>(o)->GetName();
  }
  PDFObjectString* pop_string() {
    PDFObject* o = Pop();
    if (!PDFObjectString::Accepts(o->GetType())) Fail("Invalid argument. String was expected");
    return static_cast<PDFObjectString*>(o);
  }
  PDFObjectArray* pop_array() {
    PDFObject* o = Pop();
    if (o->GetType() != PDF_Obj_Array) Fail("Invalid argument. Array was expected");
    return static_cast<PDFObjectArray*>(o);
  }
  std::vector<float> pop_components() {
    std::vector<float> v;
    v.reserve(stack.size());
    for (PDFObject* o : stack) {
      if (!PDFObjectNumber::Accepts(o->GetType())) Fail("Invalid argument. Real was expected");
      v.push_back(static_cast<PDFObjectNumber*>(o)->GetReal());
    }
    stack.clear();
    return v;
  }
  // n numbers, in the order written.
  template <size_t N>
  std::array<float, N> pop_floats() {
    std::array<float, N> v{};
    for (size_t i = N; i-- > 0;) v[i] = pop_float();
    return v;
  }
};

PDFObject* Parser::Impl::ReadObj(Token& token) {
  switch (token.kind) {
    case Token_Keyword:
      if (token.text == "true") return bools.pool.construct(true);
      if (token.text == "false") return bools.pool.construct(false);
      if (token.text == "null") return nulls.pool.construct();
      Fail("Unexpected keyword '" + token.text + "'");
    case Token_Integer:
      return MakeInt(token.number.integer);
    case Token_Real:
      return MakeReal(float(token.number.real));
    case Token_Name:
      return names.pool.construct(token.text);
    case Token_Literal:
      return MakeString(literals, token.text);
    case Token_HexString:
      return MakeString(hexes, token.text);
    case Token_DictOpen:
      return ReadDict(token);
    case Token_ArrayOpen:
      return ReadArray(token);
    default:
      Fail("Unexpected token");
  }
}

struct DepthGuard {
  explicit DepthGuard(int& d) : depth(d) {
    if (++depth > kMaxObjectDepth) {
      --depth;
      throw TooDeep();
    }
  }
  ~DepthGuard() { --depth; }
  int& depth;
};

PDFObject* Parser::Impl::ReadArray(Token& token) {
  DepthGuard guard(depth);
  PDFObjectArray* array = MakeArray();
  lexer.NextToken(&token);
  // The array also ends where the data ends.
  while (token.kind != Token_ArrayClose && token.kind != Token_EOF) {
    if (token.kind != Token_Integer) {
      try {
        array->Add_Opt(ReadObj(token));
      } catch (const Exception&) {
      }
      lexer.NextToken(&token);
      continue;
    }
    int64_t n = token.number.integer;
    lexer.NextToken(&token);
    for (;;) {
      if (token.kind != Token_Integer || token.number.integer > 65535) {
        array->Add_Opt(MakeInt(n));
        break;
      }
      const int64_t g = token.number.integer;
      lexer.NextToken(&token);
      if (token.kind == Token_Keyword && token.text == "R") {
        array->Add_Opt(references.pool.construct(uint32_t(n), uint16_t(g)));
        lexer.NextToken(&token);
        break;
      }
      array->Add_Opt(MakeInt(n));
      n = g;
    }
  }
  return array;
}

PDFObject* Parser::Impl::ReadDict(Token& token) {
  DepthGuard guard(depth);
  PDFObjectDict* dict = dicts.pool.construct();
  lexer.NextToken(&token);
  while (token.kind != Token_DictClose) ReadDictPair(token, *dict);
  return dict;
}

void Parser::Impl::ReadDictPair(Token& token, PDFObjectDict& dict) {
  if (token.kind != Token_Name) Fail("Dict key is not a name");
  const std::string key = token.text;
  lexer.NextToken(&token);
  if (token.kind != Token_Integer) {
    dict.Put_Opt(key, ReadObj(token));
    lexer.NextToken(&token);
    return;
  }
  const int64_t n = token.number.integer;
  lexer.NextToken(&token);
  if (token.kind != Token_Integer || token.number.integer > 65535) {
    dict.Put_Opt(key, MakeInt(n));
    return;
  }
  const int64_t g = token.number.integer;
  lexer.NextToken(&token);
  if (token.kind != Token_Keyword || token.text != "R") Fail("Dict key is not a name");
  dict.Put_Opt(key, references.pool.construct(uint32_t(n), uint16_t(g)));
  lexer.NextToken(&token);
}

void Parser::Impl::ParseInlineImage() {
  PDFObjectDict* dict = dicts.pool.construct();
  Token token;
  lexer.NextToken(&token);
  while (token.kind != Token_Keyword && token.kind != Token_EOF) ReadDictPair(token, *dict);
  if (token.text != "ID") Fail("Unexpected token");
  lexer.SkipSingleWhitespace();
  receiver->PaintInlineImage(dict, std::make_shared<InlineImageStream>(lexer));
  lexer.NextToken(&token);
  // A receiver that read through the EI itself leaves the next operator here.
  if (token.kind != Token_Keyword || token.text != "EI") {
    pending = token;
    hasPending = true;
  }
}

bool Parser::Impl::DoKeyword(const std::string& keyword) {
  if (keyword.empty() || keyword.size() > 4) return false;
  ContentStreamAdaptor& r = *receiver;
  switch (Op(keyword.c_str())) {
    case Op("q"): r.PushState(); break;
    case Op("Q"): r.PopState(); break;
    case Op("cm"): { auto v = pop_floats<6>(); r.MultiplyTransform(v[0], v[1], v[2], v[3], v[4], v[5]); break; }
    case Op("w"): r.SetLineWidth(pop_float()); break;
    case Op("M"): r.SetMiterLimit(pop_float()); break;
    case Op("i"): r.SetFlatness(pop_float()); break;
    case Op("J"): r.SetLineCap(pop_int()); break;
    case Op("j"): r.SetLineJoin(pop_int()); break;
    case Op("d"): { const float phase = pop_float(); r.SetDashPattern(pop_array(), phase); break; }
    case Op("ri"): r.SetRenderingIntent(pop_name()); break;
    case Op("gs"): r.ApplyGraphicsState(pop_name()); break;
    case Op("m"): { auto v = pop_floats<2>(); r.PathMoveTo(v[0], v[1]); break; }
    case Op("l"): { auto v = pop_floats<2>(); r.PathLineTo(v[0], v[1]); break; }
    case Op("c"): { auto v = pop_floats<6>(); r.PathCCurveTo(v[0], v[1], v[2], v[3], v[4], v[5]); break; }
    case Op("v"): { auto v = pop_floats<4>(); r.PathVCurveTo(v[0], v[1], v[2], v[3]); break; }
    case Op("y"): { auto v = pop_floats<4>(); r.PathYCurveTo(v[0], v[1], v[2], v[3]); break; }
    case Op("re"): { auto v = pop_floats<4>(); r.PathRectangle(v[0], v[1], v[2], v[3]); break; }
    case Op("h"): r.PathClose(); break;
    case Op("S"): r.PathStroke(); break;
    case Op("s"): r.PathCloseAndStroke(); break;
    case Op("f"): case Op("F"): r.PathFillNonzero(); break;
    case Op("f*"): r.PathFillEvenOdd(); break;
    case Op("B"): r.PathFillAndStrokeNonzero(); break;
    case Op("B*"): r.PathFillAndStrokeEvenOdd(); break;
    case Op("b"): r.PathCloseFillAndStrokeNonzero(); break;
    case Op("b*"): r.PathCloseFillAndStrokeEvenOdd(); break;
    case Op("n"): r.PathNone(); break;
    case Op("W"): r.PathClipNonzero(); break;
    case Op("W*"): r.PathClipEvenOdd(); break;
    case Op("BT"): r.BeginText(); break;
    case Op("ET"): r.EndText(); break;
    case Op("Tc"): r.SetTextCharSpacing(pop_float()); break;
    case Op("Tw"): r.SetTextWordSpacing(pop_float()); break;
    case Op("Tz"): r.SetTextHorzScaling(pop_float()); break;
    case Op("TL"): r.SetTextLeading(pop_float()); break;
    case Op("Ts"): r.SetTextRise(pop_float()); break;
    case Op("Tf"): { const float size = pop_float(); r.SetTextFont(pop_name(), size); break; }
    case Op("Tr"): r.SetTextRenderingMode(pop_int()); break;
    case Op("Td"): { auto v = pop_floats<2>(); r.MoveTextMatrix(v[0], v[1]); break; }
    case Op("TD"): { auto v = pop_floats<2>(); r.MoveTextMatrixAndLead(v[0], v[1]); break; }
    case Op("Tm"): { auto v = pop_floats<6>(); r.SetTextMatrix(v[0], v[1], v[2], v[3], v[4], v[5]); break; }
    case Op("T*"): r.MoveTextNextLine(); break;
    case Op("Tj"): r.ShowTextString(pop_string()); break;
    case Op("'"): r.MoveNextLineAndShowTextString(pop_string()); break;
    case Op("\""): {
      PDFObjectString* s = pop_string();
      auto v = pop_floats<2>();
      r.MoveNextLineAndShowTextStringEx(v[0], v[1], s);
      break;
    }
    case Op("TJ"): r.ShowTextStringArray(pop_array()); break;
    case Op("d0"): { auto v = pop_floats<2>(); r.DeclareType3Glyph0(v[0], v[1]); break; }
    case Op("d1"): { auto v = pop_floats<6>(); r.DeclareType3Glyph1(v[0], v[1], v[2], v[3], v[4], v[5]); break; }
    case Op("CS"): r.SetStrokeColorSpace(pop_name()); break;
    case Op("cs"): r.SetFillColorSpace(pop_name()); break;
    case Op("SC"):
      if (stack.empty()) Fail("Stack underflow");
      r.SetStrokeColor(pop_components());
      break;
    case Op("sc"):
      if (stack.empty()) Fail("Stack underflow");
      r.SetFillColor(pop_components());
      break;
    case Op("SCN"):
    case Op("scn"): {
      if (stack.empty()) Fail("Stack underflow");
      const bool stroke = keyword[0] == 'S';
      if (stack.back()->GetType() == PDF_Obj_Name) {
        const std::string pattern = pop_name();
        auto v = pop_components();
        stroke ? r.SetStrokeColorN(v, pattern) : r.SetFillColorN(v, pattern);
      } else {
        auto v = pop_components();
        stroke ? r.SetStrokeColorN(v) : r.SetFillColorN(v);
      }
      break;
    }
    case Op("G"): r.SetStrokeColorGray(pop_float()); break;
    case Op("g"): r.SetFillColorGray(pop_float()); break;
    case Op("RG"): { auto v = pop_floats<3>(); r.SetStrokeColorRgb(v[0], v[1], v[2]); break; }
    case Op("rg"): { auto v = pop_floats<3>(); r.SetFillColorRgb(v[0], v[1], v[2]); break; }
    case Op("K"): { auto v = pop_floats<4>(); r.SetStrokeColorCmyk(v[0], v[1], v[2], v[3]); break; }
    case Op("k"): { auto v = pop_floats<4>(); r.SetFillColorCmyk(v[0], v[1], v[2], v[3]); break; }
    case Op("sh"): r.PaintShading(pop_name()); break;
    case Op("Do"): r.PaintXObject(pop_name()); break;
    case Op("BI"): ParseInlineImage(); break;
    case Op("MP"): r.MarkPoint(pop_name()); break;
    case Op("BMC"): r.BeginMarkedContent(pop_name()); break;
    case Op("DP"):
    case Op("BDC"): {
      PDFObject* properties = Pop();
      const bool point = keyword == "DP";
      if (properties->GetType() == PDF_Obj_Dict) {
        auto* dict = static_cast<PDFObjectDict*>(properties);
        const std::string tag = pop_name();
        point ? r.MarkPointWithProperties(tag, dict) : r.BeginMarkedContentWithProperties(tag, dict);
      } else if (properties->GetType() == PDF_Obj_Name) {
        const std::string name = static_cast<PDFObjectName*>(properties)->GetName();
        const std::string tag = pop_name();
        point ? r.MarkPointWithProperties(tag, name) : r.BeginMarkedContentWithProperties(tag, name);
      } else {
        Fail("Invalid argument. Name or dict was expected");
      }
      break;
    }
    case Op("EMC"): r.EndMarkedContent(); break;
    case Op("BX"): r.BeginCompatibilitySection(); break;
    case Op("EX"): r.EndCompatibilitySection(); break;
    default: return false;
  }
  return true;
}

Parser::Parser(std::shared_ptr<InputStream> stream, ContentStreamAdaptor* receiver)
    : impl_(std::make_unique<Impl>(std::move(stream), receiver)) {}

// The container pools are declared last and so go first: their objects only
// point at objects of the other pools.
Parser::~Parser() = default;

void Parser::Parse() {
  Impl& p = *impl_;
  Token token;
  // A token the lexer cannot finish (a bad digit in a hexadecimal string, a
  // string the data ends in) costs the operator it belongs to: the lexer
  // stands past what it read, so the next token comes after it.
  const auto next = [&] {
    for (;;) {
      try {
        p.lexer.NextToken(&token);
        return;
      } catch (const Exception& e) {
        if (!IsSyntaxError(e)) throw;
        // A hexadecimal string with a bad digit ends at its >, as other
        // readers end it.
        if (e.GetMessage() == kBadHexDigit)
          while (p.lexer.Current() != -1 && p.lexer.GetCh() != '>') {
          }
        p.ReleaseOperands();
        p.receiver->SkipDamage();
      }
    }
  };
  next();
  while (token.kind != Token_EOF) {
    bool again = false;
    if (token.kind == Token_Keyword && IsBareSign(token.text)) {
      // A sign without digits (a number a zeroed run cut short) reads as 0,
      // as other readers read it.
      p.stack.push_back(p.MakeInt(0));
      if (p.stack.size() > kMaxOperands) p.ReleaseOperands();
    } else if (token.kind == Token_Keyword) {
      try {
        // An operator this parser does not know is passed over with its
        // operands, like one whose operands are unusable: the content after
        // it still counts.
        p.DoKeyword(token.text);
      } catch (const Exception&) {
        p.receiver->LoseOperator();
      }
      p.ReleaseOperands();
    } else {
      try {
        p.stack.push_back(p.ReadObj(token));
      } catch (const TooDeep&) {
        throw Exception("Operands are nested too deeply", 0);
      } catch (const Exception& e) {
        if (!IsSyntaxError(e)) throw;
        // A stray ] or >>, a dictionary with a key that is no name: the
        // operands so far go with it, and the content after it counts. An
        // operator that ended the broken dictionary still runs.
        p.ReleaseOperands();
        p.receiver->SkipDamage();
        again = token.kind == Token_Keyword;
      }
      // No operator takes more operands than this; a longer run is damage,
      // and held it would grow without bound.
      if (p.stack.size() > kMaxOperands) p.ReleaseOperands();
    }
    if (again) continue;
    if (p.hasPending) {
      token = p.pending;
      p.hasPending = false;
    } else {
      next();
    }
  }
}

void ParseContent(std::shared_ptr<InputStream> stream, ContentStreamAdaptor* receiver) {
  Parser parser(std::move(stream), receiver);
  parser.Parse();
  receiver->FinishSequence();
}

}  // namespace Core
