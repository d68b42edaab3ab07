/*
 * Parses the text of a PostScript calculator function into a tree of nested blocks, runs that tree
 * on an operand stack, and writes it back as text. Load feeds the stream data to Parse_Code, where
 * Get_Token and Parse_Block call each other for nested braces and record errors in parseFailed_.
 * InvokeInternal pushes the clipped inputs, runs program_ through Execute and takes the outputs
 * off the top. Running changes only a stack local to the call, so the parsed program must already
 * be in place and stays untouched. A bad program fails in Load, while stack errors surface as
 * std::runtime_error during a call.
 */
#include "functions/FunctionPostScript.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "io/OutputBuffer.h"
#include "util/Exception.h"

namespace Core {

using SNumber = FunctionPostScript::SNumber;

// The position in this table is the operator code: RunOperator's case labels and WriteBlock depend
// on it. Get_Token takes the first name that matches, so a name must stand before any shorter name
// that begins it: "neg" before "ne", "ifelse" before "if".
const char* const FunctionPostScript::Operators[42] = {
    "abs",  "add", "atan",     "ceiling", "cos",      "cvi", "cvr",      "div",   "exp",  "floor", "idiv",
    "ln",   "log", "mod",      "mul",     "neg",      "round", "sin",    "sqrt",  "sub",  "truncate",
    "and",  "bitshift", "eq",  "false",   "ge",       "gt",  "le",       "lt",    "ne",   "not",   "or",
    "true", "xor", "ifelse",   "if",      "copy",     "dup", "exch",     "index", "pop",  "roll"};

namespace {
[[noreturn]] void Underflow() { throw std::runtime_error("PostScript function: stack underflow"); }
[[noreturn]] void OutOfRange() { throw std::runtime_error("PostScript function: stack index out of range"); }

// Used for idiv and mod, whose 64-bit results can exceed int: INT_MIN / -1 is 2147483648 and
// becomes INT_MAX.
int Saturate(long long v) {
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

// The cast matters because isspace is undefined for negative char values, which bytes above 127
// can be.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// sin and cos multiply their operand by this and atan divides its result by it, since programs
// work in degrees.
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
}  // namespace

// Values

float SNumber::GetReal() const {
  // An integer above 2^24 may be rounded here, as float has 24 significant bits: 16777217 gives
  // 16777216.
  switch (type) {
    case kInt: return float(i);
    case kReal: return r;
    default: return b ? 1.0f : 0.0f;
  }
}

int SNumber::GetInt() const {
  switch (type) {
    case kInt: return i;
    case kReal:
      if (std::isnan(r)) return 0;
      // 2147483648.0f is exactly 2^31, whereas INT_MAX has no exact float. Converting a float
      // outside the int range is undefined, so both ends saturate and NaN gives 0 before the cast
      // truncates toward zero: -2.7 gives -2.
      if (r >= 2147483648.0f) return INT_MAX;
      if (r <= -2147483648.0f) return INT_MIN;
      return int(r);
    default: return b ? 1 : 0;
  }
}

bool SNumber::Get_Bool() const {
  switch (type) {
    case kInt: return i != 0;
    case kReal: return r != 0.0f;
    default: return b;
  }
}

// Stack

void FunctionPostScript::Stack::Push(SNumber value) {
  // The front of values_ is the top of the stack. The limit keeps a program from growing it
  // without bound.
  if (values_.size() >= kMaxDepth) throw std::runtime_error("PostScript function: stack overflow");
  values_.push_front(value);
}

SNumber FunctionPostScript::Stack::Pop() {
  if (values_.empty()) Underflow();
  SNumber v = values_.front();
  values_.pop_front();
  return v;
}

// Index 0 is the top and Size() - 1 the bottom.
const SNumber& FunctionPostScript::Stack::AtIndex(long long i) const {
  if (i < 0 || size_t(i) >= values_.size()) OutOfRange();
  return values_[size_t(i)];
}

// Moves the top value to the bottom; ShiftDown does the reverse. Both leave an empty stack alone,
// where front() and back() would be undefined.
void FunctionPostScript::Stack::ShiftUp() {
  if (values_.empty()) return;
  values_.push_back(values_.front());
  values_.pop_front();
}

void FunctionPostScript::Stack::ShiftDown() {
  if (values_.empty()) return;
  values_.push_front(values_.back());
  values_.pop_back();
}

// Rolls the top n values by j places, toward the top for positive j. With a b c (c on top), n = 3
// and j = 1, values_ holds c b a; rotating by 1 gives b a c, so the stack reads c a b.
void FunctionPostScript::Stack::Roll(long long n, long long j) {
  // n must be known to be nonzero before j % n below.
  if (n == 0 || j == 0) return;
  if (n < 0 || size_t(n) > values_.size()) OutOfRange();
  long long shift = j % n;
  // C++ gives the remainder the sign of j, but rotate needs an offset in [0, n): j = -1 with n = 3
  // becomes 2.
  if (shift < 0) shift += n;
  std::rotate(values_.begin(), values_.begin() + shift, values_.begin() + n);
}

// Parsing

void FunctionPostScript::Load(PDFObjectStream* stream, PDFFile& file) {
  const std::string text = stream->GetDataAsString(file);
  Parse_Code(text);
  // Only an unknown word or too deep nesting sets parseFailed_. Empty text loads without a
  // program, and InvokeInternal then writes zeros.
  if (parseFailed_) {
    program_.reset();
    ThrowFunctionLoadError();
  }
}

// Reads a single token, which has to be a block to become the program; text after its closing
// brace is not looked at. The resets let the same object parse again.
bool FunctionPostScript::Parse_Code(const std::string& text) {
  program_.reset();
  parseFailed_ = false;
  depth_ = 0;
  size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  CPS_Obj token;
  if (!Get_Token(text, pos, token)) return false;
  if (token.kind == CPS_Obj::kBlock && !parseFailed_) program_ = std::move(token.block);
  return true;
}

// Reads one token at pos. False means that no token was produced, which is an error only if
// parseFailed_ is set as well.
bool FunctionPostScript::Get_Token(const std::string& text, size_t& pos, CPS_Obj& token) {
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  if (pos >= text.size()) return false;
  const char c = text[pos];
  if (c == '{') {
    ++pos;
    token.kind = CPS_Obj::kBlock;
    token.block = Parse_Block(text, pos);
    return true;
  }
  if (IsDigit(c) || c == '-' || c == '.') {
    const bool negative = c == '-';
    size_t p = pos + (c == '-' ? 1 : 0);
    double whole = 0;
    // The digits are gathered twice: exactly in integer, and in whole for reals and for numbers
    // too long for 64 bits.
    long long integer = 0;
    bool fits = true;
    for (; p < text.size() && IsDigit(text[p]); ++p) {
      const int d = text[p] - '0';
      whole = whole * 10 + d;
      // The bound is tested before multiplying, so integer * 10 + d cannot overflow. Once fits is
      // false it stays false and whole alone counts.
      if (fits && integer <= (LLONG_MAX - d) / 10) integer = integer * 10 + d;
      else fits = false;
    }
    bool real = false;
    if (p < text.size() && text[p] == '.') {
      real = true;
      double weight = 0.1;
      for (++p; p < text.size() && IsDigit(text[p]); ++p, weight *= 0.1) whole += (text[p] - '0') * weight;
    }
    pos = p;
    token.kind = CPS_Obj::kNumber;
    // The sign goes in before the 32-bit range test, so -2147483648 stays an integer while
    // 2147483648 becomes a real. A point also makes a real: "5." is 5.0.
    if (negative) {
      whole = -whole;
      integer = -integer;
    }
    // An integer beyond the 32-bit range becomes a real, as in PostScript.
    if (!real && fits && integer >= INT_MIN && integer <= INT_MAX) token.number = SNumber::Int(int(integer));
    else token.number = SNumber::Real(ToFloat(whole));
    return true;
  }
  // A comment yields no token, but pos has moved to the line end, so Parse_Block simply goes on
  // from there.
  if (c == '%') {
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
    return false;
  }
  for (int op = 0; op < 42; ++op) {
    const size_t len = std::strlen(Operators[op]);
    // Only the start of the remaining text is compared, so names need no separator: "dupmul" reads
    // as dup, then mul. Near the end of the text compare sees a shorter piece, which does not
    // match.
    if (text.compare(pos, len, Operators[op]) == 0) {
      pos += len;
      if (op == kOpTrue || op == kOpFalse) {
        // The two literals become boolean values here, so they are pushed like numbers and never
        // run as operators.
        token.kind = CPS_Obj::kNumber;
        token.number = SNumber::Bool(op == kOpTrue);
      } else {
        token.kind = CPS_Obj::kOperator;
        token.op = op;
      }
      return true;
    }
  }
  // pos is not advanced; the flag is what ends the loops of the enclosing Parse_Block calls.
  parseFailed_ = true;
  return false;
}

std::unique_ptr<FunctionPostScript::CPS_Obj_Block> FunctionPostScript::Parse_Block(const std::string& text,
                                                                                    size_t& pos) {
  auto block = std::make_unique<CPS_Obj_Block>();
  // Bounds the recursion of parsing, and with it that of Execute_Block and WriteBlock, which
  // descend the same tree. Every exit lowers depth_ again, so it counts open blocks rather than
  // blocks seen.
  if (++depth_ > kMaxBlockDepth) {
    parseFailed_ = true;
    --depth_;
    return block;
  }
  for (;;) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    // Without the parseFailed_ test an unknown word would be read forever, since Get_Token leaves
    // pos on it.
    if (pos >= text.size() || parseFailed_) break;
    if (text[pos] == '}') {
      ++pos;
      break;
    }
    CPS_Obj token;
    // False for a comment is ignored, and the next round continues behind it.
    if (Get_Token(text, pos, token)) block->objects.push_back(std::move(token));
  }
  --depth_;
  return block;
}

// Running

bool FunctionPostScript::Execute(Stack& stack) const {
  if (!program_) return false;
  Execute_Block(*program_, stack);
  return true;
}

// In the text the blocks come before their if or ifelse, so a block is not run when met; the
// objects after it decide. The lambdas check the index, which lets them look past the end.
void FunctionPostScript::Execute_Block(const CPS_Obj_Block& block, Stack& stack) const {
  const std::vector<CPS_Obj>& objs = block.objects;
  const auto isOp = [&](size_t k, int op) {
    return k < objs.size() && objs[k].kind == CPS_Obj::kOperator && objs[k].op == op;
  };
  const auto isBlock = [&](size_t k) { return k < objs.size() && objs[k].kind == CPS_Obj::kBlock; };
  for (size_t k = 0; k < objs.size(); ++k) {
    const CPS_Obj& o = objs[k];
    if (o.kind == CPS_Obj::kNumber) {
      stack.Push(o.number);
    } else if (o.kind == CPS_Obj::kBlock) {
      // For "{A} {B} ifelse" the condition is already on the stack: true runs A, false runs B.
      // Skipping two objects keeps B and the operator from being visited again.
      if (isBlock(k + 1) && isOp(k + 2, kOpIfElse)) {
        const bool condition = stack.Pop().Get_Bool();
        Execute_Block(condition ? *o.block : *objs[k + 1].block, stack);
        k += 2;
      } else if (isOp(k + 1, kOpIf)) {
        if (stack.Pop().Get_Bool()) Execute_Block(*o.block, stack);
        k += 1;
      }
    } else if (o.op != kOpIf && o.op != kOpIfElse) {
      RunOperator(o.op, stack);
    }
  }
}

void FunctionPostScript::RunOperator(int op, Stack& stack) const {
  // Results sent through here are reals even for integer operands: "3 4 add" leaves 7.0.
  const auto real = [&](double v) { stack.Push(SNumber::Real(ToFloat(v))); };
  switch (op) {
    case 0: real(std::fabs(stack.Pop().GetReal())); break;
    case 15: real(-stack.Pop().GetReal()); break;
    case 1: case 19: case 14: case 7: {
      // The right operand is on top and comes off first: "7 2 sub" pops b = 2, then a = 7, and
      // pushes 5.
      const float b = stack.Pop().GetReal();
      const float a = stack.Pop().GetReal();
      real(op == 1 ? a + b : op == 19 ? a - b : op == 14 ? a * b : a / b);
      break;
    }
    case 2: {
      const double den = stack.Pop().GetReal();
      const double num = stack.Pop().GetReal();
      double angle = std::atan2(num, den) / kRadiansPerDegree;
      // atan2 gives -180 to 180 degrees; negative angles move up a full turn, so "-1 0 atan" gives
      // 270 instead of -90.
      if (angle < 0) angle += 360;
      real(angle);
      break;
    }
    case 17: real(std::sin(stack.Pop().GetReal() * kRadiansPerDegree)); break;
    case 4: real(std::cos(stack.Pop().GetReal() * kRadiansPerDegree)); break;
    case 8: {
      const double e = stack.Pop().GetReal();
      const double base = stack.Pop().GetReal();
      real(std::pow(base, e));
      break;
    }
    case 11: real(std::log(stack.Pop().GetReal())); break;
    case 12: real(std::log10(stack.Pop().GetReal())); break;
    case 18: real(std::sqrt(stack.Pop().GetReal())); break;
    case 3: real(std::ceil(stack.Pop().GetReal())); break;
    case 9: real(std::floor(stack.Pop().GetReal())); break;
    // Halves go up: 2.5 gives 3 and -2.5 gives -2. The sum is made in double because in float the
    // largest value below 0.5 would round up to 1.
    case 16: real(std::floor(double(stack.Pop().GetReal()) + 0.5)); break;
    case 20: real(stack.Pop().GetInt()); break;
    case 5: stack.Push(SNumber::Int(stack.Pop().GetInt())); break;
    case 6: real(stack.Pop().GetReal()); break;
    case 10: case 13: {
      const long long b = stack.Pop().GetInt();
      const long long a = stack.Pop().GetInt();
      // A zero divisor gives 0; INT_MIN / -1 saturates.
      long long v = 0;
      // Real operands were truncated by GetInt. The remainder takes the sign of the dividend: "-5
      // 3 mod" gives -2.
      if (b != 0) v = op == 10 ? a / b : a % b;
      stack.Push(SNumber::Int(Saturate(v)));
      break;
    }
    case 22: {
      const long long shift = stack.Pop().GetInt();
      const uint32_t value = uint32_t(stack.Pop().GetInt());
      // Bits shifted out are lost and zeros come in, in both directions.
      uint32_t v = 0;
      // Shifting a 32-bit value by 32 or more is undefined in C++, so such counts leave v at 0.
      // The unsigned type brings in zeros on the right shift: "-8 -1 bitshift" gives 2147483644.
      if (shift >= 1 && shift < 32) v = value << shift;
      else if (shift <= 0 && shift > -32) v = value >> -shift;
      stack.Push(SNumber::Int(int32_t(v)));
      break;
    }
    case 23: case 29: case 26: case 25: case 28: case 27: {
      // Operands are compared as floats, so true equals 1. With a NaN operand only ne gives true.
      const float b = stack.Pop().GetReal();
      const float a = stack.Pop().GetReal();
      bool v = false;
      switch (op) {
        case 23: v = a == b; break;
        case 29: v = a != b; break;
        case 26: v = a > b; break;
        case 25: v = a >= b; break;
        case 28: v = a < b; break;
        default: v = a <= b; break;
      }
      stack.Push(SNumber::Bool(v));
      break;
    }
    case 21: case 31: case 33: {
      const SNumber b = stack.Pop();
      const SNumber a = stack.Pop();
      // The top operand alone picks the bitwise or the logical form; the other one is converted to
      // match. "true 6 and" computes 1 & 6 and pushes the integer 0.
      if (b.type == SNumber::kInt) {
        const uint32_t x = uint32_t(a.GetInt()), y = uint32_t(b.GetInt());
        const uint32_t v = op == 21 ? (x & y) : op == 31 ? (x | y) : (x ^ y);
        stack.Push(SNumber::Int(int32_t(v)));
      } else {
        const bool x = a.Get_Bool(), y = b.Get_Bool();
        stack.Push(SNumber::Bool(op == 21 ? (x && y) : op == 31 ? (x || y) : (x != y)));
      }
      break;
    }
    case 30: {
      const SNumber x = stack.Pop();
      // An integer has all its bits flipped, so 0 becomes -1; other types are negated as truth
      // values.
      if (x.type == SNumber::kInt) stack.Push(SNumber::Int(~x.i));
      else stack.Push(SNumber::Bool(!x.Get_Bool()));
      break;
    }
    case 40: stack.Pop(); break;
    case 37: stack.Push(stack.AtIndex(0)); break;
    case 38: {
      const SNumber b = stack.Pop();
      const SNumber a = stack.Pop();
      stack.Push(b);
      stack.Push(a);
      break;
    }
    case 39: {
      const long long n = stack.Pop().GetInt();
      // The count is already popped, so "0 index" duplicates the value that lay below it.
      stack.Push(stack.AtIndex(n));
      break;
    }
    case 36: {
      const long long n = stack.Pop().GetInt();
      if (n < 1) break;
      if (size_t(n) > stack.Size()) OutOfRange();
      // Each push moves the next value to copy to the same index. For a b and n = 2, index 1 is
      // first a, then b, giving a b a b.
      for (long long k = 0; k < n; ++k) stack.Push(stack.AtIndex(n - 1));
      break;
    }
    case 41: {
      // j lies on top of n, and both are gone before Roll counts its n values.
      const long long j = stack.Pop().GetInt();
      const long long n = stack.Pop().GetInt();
      stack.Roll(n, j);
      break;
    }
    default: break;
  }
}

// Needs 2m Domain and 2n Range values. Throws when the program leaves fewer than n values, in
// which case the last outputs may already be written.
void FunctionPostScript::InvokeInternal(const float* in, float* out) const {
  const int m = GetInputCount();
  const int n = GetOutputCount();
  const std::vector<float>& domain = GetDomain();
  const std::vector<float>& range = GetRange();
  if (!program_) {
    std::fill(out, out + n, 0.0f);
    return;
  }
  Stack stack;
  for (int i = 0; i < m; ++i) stack.Push(SNumber::Real(Clip(in[i], domain[2 * i], domain[2 * i + 1])));
  Execute(stack);
  for (int j = 0; j < n; ++j) {
    // The top of the stack is the last output, so out is filled backwards: with n = 3, j = 0 fills
    // out[2]. Values below the top n are ignored.
    const int k = n - 1 - j;
    out[k] = Clip(stack.AtIndex(j).GetReal(), range[2 * k], range[2 * k + 1]);
  }
}

// Writing

namespace {
// Writes text that Get_Token can read back with the same value types: booleans as words, integers
// without a point, and 3.0 as a real rather than 3.
void WriteBlock(const FunctionPostScript::CPS_Obj_Block& block, std::string& text) {
  text += "{ ";
  for (const auto& o : block.objects) {
    switch (o.kind) {
      case FunctionPostScript::CPS_Obj::kNumber:
        if (o.number.type == SNumber::kInt) {
          text += std::to_string(o.number.i);
        } else if (o.number.type == SNumber::kBool) {
          text += o.number.b ? "true" : "false";
        } else {
          // A real keeps its point, so that it reads back as a real.
          std::string r = OutputBuffer::FormatReal(o.number.r);
          if (r.find('.') == std::string::npos) r += ".0";
          text += r;
        }
        break;
      case FunctionPostScript::CPS_Obj::kOperator:
        text += ' ';
        text += FunctionPostScript::Operators[o.op];
        break;
      case FunctionPostScript::CPS_Obj::kBlock:
        WriteBlock(*o.block, text);
        break;
    }
    text += ' ';
  }
  text += " }";
}
}  // namespace

std::string FunctionPostScript::ProgramText() const {
  std::string text;
  if (program_) WriteBlock(*program_, text);
  return text;
}

PDFObject* FunctionPostScript::Save(PDFFile* file) const {
  if (!HasDomain() || !HasRange()) return nullptr;
  const std::string text = ProgramText();
  // The dictionary already holds the type, Domain and Range; Length is added below once the text
  // size is known.
  auto* stream = new PDFObjectStream(std::unique_ptr<PDFObjectDict>(NewSaveDictionary()));
  char* data = new char[text.size() ? text.size() : 1];
  std::memcpy(data, text.data(), text.size());
  // The buffer has no terminating zero, so the size passed here and the Length entry have to match
  // the text. Without a program both are 0.
  stream->SetBuffer(data, int(text.size()));
  stream->SetBufferState(Stream_Buffer_Decoded);
  stream->SetCanFree(false);
  stream->GetDict()->Put_Opt("Length", new PDFObjectInt(static_cast<long long>(text.size())));
  return AddToFile(file, stream);
}

}  // namespace Core
