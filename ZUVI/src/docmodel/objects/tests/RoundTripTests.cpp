// Objects written and read back token by token give the tokens the objects
// stand for, over thousands of randomly built objects.
#include <gtest/gtest.h>

#include <random>

#include "io/OutputBuffer.h"
#include "objects/Lexer.h"
#include "objects/PDFObject.h"

using namespace Core;

namespace {

// One token the lexer should return. Only Token_Integer uses integer; kinds that carry text use
// text, and brackets are matched by kind alone.
struct Expected {
  int kind;
  std::string text;      // strings, names, keywords, real text
  int64_t integer = 0;
};

// Builds random object trees from one seeded engine. The raw pointer Make returns belongs to the
// caller, which wraps the root in a unique_ptr.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  PDFObject* Make(int depth) {
    // Choices 8 and 9 are the containers. From depth 4 on only 0 to 7 can be drawn, so the
    // recursion ends: containers sit at depths 0 to 3 and the deepest leaves at depth 4.
    const int choice = Uniform(0, depth > 3 ? 7 : 9);
    switch (choice) {
      case 0: return new PDFObjectBool(Uniform(0, 1) == 1);
      case 1: {
        std::uniform_int_distribution<long long> d(std::numeric_limits<long long>::min(),
                                                   std::numeric_limits<long long>::max());
        // Half of the integers span the whole 64-bit range, extremes included; the other half stay
        // small.
        return new PDFObjectInt(Uniform(0, 1) ? d(rng_) : Uniform(-1000, 1000));
      }
      case 2: {
        const float scales[] = {1e-7f, 1e-3f, 1.0f, 1e3f, 1e7f};
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        // About one real in six is a whole number, to reach the case where the written text has no
        // decimal point and reads back as an integer.
        return new PDFObjectReal(Uniform(0, 5) == 0 ? float(Uniform(-100, 100)) : d(rng_) * scales[Uniform(0, 4)]);
      }
      case 3: return new PDFObjectNull();
      case 4: return new PDFObjectReference(uint32_t(rng_()), uint16_t(rng_()));
      case 5: return new PDFObjectName(Bytes(0, 12));
      case 6: return new PDFObjectLiteral(Bytes(0, 40));
      case 7: return new PDFObjectHexString(Bytes(0, 20));
      case 8: {
        auto* a = new PDFObjectArray();
        for (int i = Uniform(0, 6); i > 0; --i) a->Add_Opt(Make(depth + 1));
        return a;
      }
      default: {
        auto* d = new PDFObjectDict();
        for (int i = Uniform(0, 6); i > 0; --i) {
          PDFObject* v = Make(depth + 1);
          const std::string key = Bytes(0, 8);
          // Put is given the object by reference and v is deleted afterwards; Put_Opt takes v
          // over, so v must not be deleted there. Repeated keys and null values take the Put path.
          if (d->Find(key) || v->GetType() == PDF_Obj_Null) d->Put(key, *v), delete v;
          else d->Put_Opt(key, v);
        }
        return d;
      }
    }
  }

 private:
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::string Bytes(int lo, int hi) {
    std::string s(size_t(Uniform(lo, hi)), '\0');
    // Three bytes in four are printable ASCII; the fourth is any value from 0 to 255, so
    // delimiters, control bytes and NUL also turn up in names and strings.
    for (char& c : s) c = char(Uniform(0, 3) ? Uniform(0x20, 0x7E) : Uniform(0, 255));
    return s;
  }
  // Shared by every draw: one more or one fewer call changes all objects built after it.
  std::mt19937 rng_;
};

// What the lexer must give back for an object, walked in writing order.
void ExpectTokens(const PDFObject* o, std::vector<Expected>& out) {
  switch (o->GetType()) {
    case PDF_Obj_Bool:
      out.push_back({Token_Keyword, static_cast<const PDFObjectBool*>(o)->GetValue() ? "true" : "false"});
      break;
    case PDF_Obj_Int:
      out.push_back({Token_Integer, "", static_cast<const PDFObjectInt*>(o)->GetInt()});
      break;
    case PDF_Obj_Real: {
      const std::string text = OutputBuffer::FormatReal(static_cast<const PDFObjectReal*>(o)->GetReal());
      // A real whose text has no point, such as "5", cannot be told from an integer by the lexer,
      // so the integer 5 is expected.
      if (text.find('.') == std::string::npos) out.push_back({Token_Integer, "", std::stoll(text)});
      else out.push_back({Token_Real, text});
      break;
    }
    case PDF_Obj_Null: out.push_back({Token_Keyword, "null"}); break;
    case PDF_Obj_Reference: {
      const auto* r = static_cast<const PDFObjectReference*>(o);
      // The lexer does not join references: "12 0 R" comes back as integer 12, integer 0 and the
      // keyword R.
      out.push_back({Token_Integer, "", r->GetNumber()});
      out.push_back({Token_Integer, "", r->GetGeneration()});
      out.push_back({Token_Keyword, "R"});
      break;
    }
    case PDF_Obj_Name: out.push_back({Token_Name, static_cast<const PDFObjectName*>(o)->GetName()}); break;
    case PDF_Obj_Literal:
      out.push_back({Token_Literal, static_cast<const PDFObjectString*>(o)->GetAsciiString()});
      break;
    case PDF_Obj_HexString:
      out.push_back({Token_HexString, static_cast<const PDFObjectString*>(o)->GetAsciiString()});
      break;
    case PDF_Obj_Array:
      out.push_back({Token_ArrayOpen, ""});
      for (const PDFObject* e : static_cast<const PDFObjectArray*>(o)->Elements()) ExpectTokens(e, out);
      out.push_back({Token_ArrayClose, ""});
      break;
    case PDF_Obj_Dict:
      out.push_back({Token_DictOpen, ""});
      // Tokens are compared by position, so Entries must yield the pairs in the order Save writes
      // them.
      for (const auto& [k, v] : static_cast<const PDFObjectDict*>(o)->Entries()) {
        out.push_back({Token_Name, k});
        ExpectTokens(v, out);
      }
      out.push_back({Token_DictClose, ""});
      break;
    // FAIL returns from this function only; the caller goes on with the tokens gathered so far.
    default: FAIL() << "unexpected kind";
  }
}

}  // namespace

TEST(ObjectRoundTrip, SavedObjectsLexBackToTheirTokens) {
  Generator gen(20240611u);
  for (int round = 0; round < 3000; ++round) {
    std::unique_ptr<PDFObject> object(gen.Make(0));
    CMemory_Output_Buffer buf(64);
    object->Save(&buf, true, nullptr);
    const std::string text = buf.String();

    std::vector<Expected> expected;
    ExpectTokens(object.get(), expected);
    Lexer lexer(std::make_shared<MemoryInputStream>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    Token t;
    for (size_t i = 0; i < expected.size(); ++i) {
      lexer.NextToken(&t);
      const Expected& e = expected[i];
      ASSERT_EQ(t.kind, e.kind) << "round " << round << " token " << i << " in " << text;
      // Relies on the bracket kinds being numbered from Token_DictOpen upwards; a kind with text
      // placed there would have its text left unchecked.
      const bool bracket = e.kind >= Token_DictOpen;
      if (e.kind == Token_Integer) {
        ASSERT_EQ(t.number.integer, e.integer) << text;
      } else if (!bracket) {
        ASSERT_EQ(t.text, e.text) << "round " << round << " token " << i << " in " << text;
      }
    }
    // Catches surplus output: anything written after the last expected token fails here.
    lexer.NextToken(&t);
    ASSERT_EQ(t.kind, Token_EOF) << text;

    std::unique_ptr<PDFObject> copy(object->Clone());
    ASSERT_TRUE(object->IsEqual(copy.get()));
    CMemory_Output_Buffer again(64);
    copy->Save(&again, true, nullptr);
    // Entries may come out in another order; the text is as long.
    ASSERT_EQ(again.String().size(), text.size());
  }
}
