/*
 * Tests the PostScript calculator with fixed programs and their expected stacks, with functions
 * loaded from and saved into a PDF file, and with random programs compared with Ghostscript.
 * RunProgram parses and executes a text on an empty stack and returns the values bottom first, the
 * order used by the tables and by Ghostscript's printout. ProgramGenerator keeps a model of the
 * stack while it writes a program, and so picks operators whose operands suit both interpreters.
 * RunGhostscript then runs the whole batch in one process and returns a line per program, which
 * the last test matches by position.
 */
#include <gtest/gtest.h>

#include "OrloTest.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "FunctionTestSupport.h"
#include "functions/FunctionPostScript.h"
#include "util/Exception.h"

namespace Core {
namespace {

using testing::FunctionFile;
using testing::Invoke;
using PS = FunctionPostScript;

// Runs a program text on an empty stack; the stack from bottom to top.
std::vector<PS::SNumber> RunProgram(const std::string& program) {
  // The expectations do not stop the helper, and a stack failure leaves Execute as a
  // std::runtime_error that passes through to the test.
  PS f;
  EXPECT_TRUE(f.Parse_Code(program)) << program;
  EXPECT_FALSE(f.ParseFailed()) << program;
  PS::Stack stack;
  EXPECT_TRUE(f.Execute(stack)) << program;
  std::vector<PS::SNumber> out;
  // Index 0 is the top, so counting down lists the bottom first: with three values i takes 2, 1
  // and 0. Testing before the decrement ends the loop at 0 without wrapping the unsigned counter,
  // also for an empty stack.
  for (size_t i = stack.Size(); i-- > 0;) out.push_back(stack.AtIndex(static_cast<long long>(i)));
  return out;
}

// Reals carry a trailing r, so that a failure message tells 2r from the integer 2.
std::string Show(const std::vector<PS::SNumber>& values) {
  std::ostringstream s;
  for (const auto& v : values) {
    if (v.type == PS::SNumber::kBool) s << (v.b ? "true" : "false");
    else if (v.type == PS::SNumber::kInt) s << v.i;
    else s << v.r << "r";
    s << ' ';
  }
  return s.str();
}

// Short builders for expected values. The type is compared along with the value, so I(2) does not
// match R(2).
PS::SNumber I(int v) { return PS::SNumber::Int(v); }
PS::SNumber R(float v) { return PS::SNumber::Real(v); }
PS::SNumber B(bool v) { return PS::SNumber::Bool(v); }

// The list is the complete stack that the program must leave, not just its top.
struct Case {
  const char* program;
  std::vector<PS::SNumber> stack;  // bottom to top, with types
};

void ExpectStacks(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::vector<PS::SNumber> got = RunProgram(c.program);
    // The sizes must agree before the loop indexes both lists. A mismatch leaves the helper, so
    // the remaining cases of that table do not run.
    ASSERT_EQ(got.size(), c.stack.size()) << c.program << " gave " << Show(got);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, c.stack[i].type) << c.program << " gave " << Show(got);
      // Booleans are compared through their real view as well, which is 1 for true and 0 for
      // false.
      EXPECT_NEAR(got[i].GetReal(), c.stack[i].GetReal(), 1e-5) << c.program << " gave " << Show(got);
    }
  }
}

// Halves round upward, so -2.5 gives -2 while -2.7 gives -3. The sign of mod follows the dividend:
// -7 mod 2 is -1. The operand pair of atan is numerator, then denominator, with results from 0 up
// to 360 degrees, so -1 0 atan is 270. A copy of zero or fewer values changes nothing, and 5 0
// roll passes with three values on the stack because zero turns move nothing.
TEST(PostScriptCalculator, OperatorTable) {
  ExpectStacks({
      {"{ 1 2 3 3 1 roll }", {I(3), I(1), I(2)}},
      {"{ 1 2 3 3 -1 roll }", {I(2), I(3), I(1)}},
      {"{ 2.0 ceiling -2.5 ceiling -2.5 floor }", {R(2), R(-2), R(-3)}},
      {"{ 2.5 round -2.5 round -2.7 round }", {R(3), R(-2), R(-3)}},
      {"{ 7 2 idiv -7 2 mod 1 3 bitshift 8 -2 bitshift }", {I(3), I(-1), I(8), I(2)}},
      {"{ 5 not true not true false xor }", {I(-6), B(false), B(true)}},
      {"{ 0 1 atan 1 0 atan 90 sin 0 -1 atan -1 0 atan }", {R(0), R(90), R(1), R(180), R(270)}},
      {"{ 3 4 dup mul exch dup mul add sqrt }", {R(5)}},
      {"{ 1 2 3 2 copy 0 copy -4 copy }", {I(1), I(2), I(3), I(2), I(3)}},
      {"{ 1 2 3 2 index 5 exch pop }", {I(1), I(2), I(3), I(5)}},
      {"{ 1 2 % a comment up to the end of the line { ignored\n add }", {R(3)}},
      {"{ 0.7 0.5 gt { 1 } { 0 } ifelse 0.3 0.5 gt { 1 } { 0 } ifelse }", {I(1), I(0)}},
      {"{ true { 4 } if false { 5 } if 6 }", {I(4), I(6)}},
      {"{ 1 2 eq 2 2.0 eq 3 2 ne 1 2 ge 2 2 le 1 2 lt }", {B(false), B(true), B(true), B(false), B(true), B(true)}},
      {"{ 100 log 2.718281828 ln 16 sqrt 2 10 exp }", {R(2), R(1), R(4), R(1024)}},
      {"{ 12 10 and 12 10 or 12 10 xor }", {I(8), I(14), I(6)}},
      {"{ -3 abs 3 neg -3.5 cvi 3 cvr .5 -.25 }", {R(3), R(-3), I(-3), R(3), R(0.5f), R(-0.25f)}},
      {"{ 1 2 4 1 2 roll 5 0 roll }", {I(1), I(2), I(4)}},
  });
}

// Where this calculator and PostScript part ways: every arithmetic result is
// real, and the integer operators take the integer view of any operand.
TEST(PostScriptCalculator, PartsFromPostScriptOnTypes) {
  // The type of the top operand decides between logical and bitwise. In 3 1 2 add and, the top is
  // the real 3, so two non-zero values give true; in 3.5 2 and, the top is an integer, so 3 & 2 =
  // 2. The integer view truncates: 7.9 2 idiv is 7 / 2 = 3 and -7.5 2 mod is -7 mod 2 = -1. A
  // non-zero number counts as true for if.
  ExpectStacks({
      {"{ 5 2 add 3 abs 3 neg 3.7 truncate 3 floor }", {R(7), R(3), R(-3), R(3), R(3)}},
      {"{ 3 1 2 add and }", {B(true)}},  // b is real: logical
      {"{ 1 2.0 xor 3.7 not 0.0 not }", {B(false), B(false), B(true)}},
      {"{ 7.9 2 idiv -7.5 2 mod 2.5 1 bitshift }", {I(3), I(-1), I(4)}},
      {"{ true 1 add false 2 mul }", {R(2), R(0)}},
      {"{ 3.5 2 and true 3 or }", {I(2), I(3)}},  // b integer: bitwise on integer views
      {"{ 1.5 { 1 } if 0.0 { 2 } { 3 } ifelse }", {I(1), I(3)}},
  });
}

// These operands would overflow or be undefined in plain C++ integer arithmetic. Division by zero
// gives 0, also when the divisor 0.4 truncates to it. The lowest integer divided by -1 gives the
// highest. Shifts of 32 or more give 0, and a right shift fills with zeros, so -1 shifted by -31
// is 1. Roll counts are reduced first: 1000000001 turns of three values equal 2, and -2147483648
// turns equal 1.
TEST(PostScriptCalculator, IntegerEdgesHaveNoUndefinedBehaviour) {
  ExpectStacks({
      {"{ 7 0 idiv 7 0 mod -7 0.4 idiv }", {I(0), I(0), I(0)}},
      {"{ -2147483648 -1 idiv -2147483648 -1 mod }", {I(INT_MAX), I(0)}},
      {"{ 1 32 bitshift 1 -32 bitshift 1 31 bitshift -1 -31 bitshift 5 -2147483648 bitshift }",
       {I(0), I(0), I(INT_MIN), I(1), I(0)}},
      {"{ 3000000000.0 cvi -3000000000.0 cvi 1000000000000000000000000000000.0 truncate }",
       {I(INT_MAX), I(INT_MIN), R(2147483647.0f)}},
      {"{ 99999999999 2147483647 -2147483648 }", {R(99999999999.0f), I(INT_MAX), I(INT_MIN)}},
      {"{ 2147483647 not -2147483648 neg }", {I(INT_MIN), R(2147483648.0f)}},
      {"{ 1 2 3 3 1000000001 roll 1 2 3 3 -2147483648 roll }", {I(2), I(3), I(1), I(3), I(1), I(2)}},
  });
}

// Two messages are told apart: taking a value from an empty stack is an underflow, while reaching
// for a place that does not exist is an index error. The operator dup on an empty stack falls
// under the second. Counts as large as 1000000000 have to be refused by comparison with the depth.
TEST(PostScriptCalculator, StackFailures) {
  const struct {
    const char* program;
    const char* message;
  } failures[] = {
      {"{ pop }", "PostScript function: stack underflow"},
      {"{ 1 add }", "PostScript function: stack underflow"},
      {"{ 1 2 3 1000000000 index }", "PostScript function: stack index out of range"},
      {"{ 1 -1 index }", "PostScript function: stack index out of range"},
      {"{ 1 2 99 copy }", "PostScript function: stack index out of range"},
      {"{ 1 2 3 1000000 1 roll }", "PostScript function: stack index out of range"},
      {"{ 1 2 3 -1 1 roll }", "PostScript function: stack index out of range"},
      {"{ dup }", "PostScript function: stack index out of range"},
  };
  for (const auto& f : failures) {
    PS fn;
    // Parsing has to succeed, as these programs are well formed and fail only when they run.
    ASSERT_TRUE(fn.Parse_Code(f.program));
    PS::Stack stack;
    try {
      fn.Execute(stack);
      ADD_FAILURE() << f.program;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), f.message) << f.program;
    }
  }
  // Doubling the stack again and again stops at the depth bound.
  std::string doubling = "{ 1";
  // After each step the stack is twice as deep: 1 copy makes 2 values, 2 copy makes 4, and so on.
  // At 512 copy it would reach 1024 and pass the limit of 1000, long before the last step.
  for (long long n = 1; n <= (1 << 20); n *= 2) doubling += " " + std::to_string(n) + " copy";
  doubling += " }";
  PS fn;
  ASSERT_TRUE(fn.Parse_Code(doubling));
  PS::Stack stack;
  EXPECT_THROW(fn.Execute(stack), std::runtime_error);
}

// Inputs are clipped to Domain before the program runs and results to Range afterwards: 3 becomes
// 1 and gives 2. The last output is taken from the top of the stack, so 9 1 2 with two outputs
// gives 1 and 2.
TEST(PostScriptFunction, InvocationClipsInputsAndOutputs) {
  FunctionFile ff;
  auto twice = ff.Load(ff.AddStream("<< /FunctionType 4 /Domain [0 1] /Range [0 2] >>", "{ 2 mul }"));
  ASSERT_NE(twice, nullptr);
  EXPECT_FLOAT_EQ(Invoke(*twice, {0.75f})[0], 1.5f);
  EXPECT_FLOAT_EQ(Invoke(*twice, {3})[0], 2.0f);
  auto hyp = ff.Load(ff.AddStream("<< /FunctionType 4 /Domain [0 10 0 10] /Range [0 100] >>",
                                  "{ dup mul exch dup mul add sqrt }"));
  EXPECT_FLOAT_EQ(Invoke(*hyp, {3, 4})[0], 5.0f);
  // Both outputs are 5 on the stack; the first is cut to 1 by its own Range pair, the second fits
  // into 0..10.
  auto two = ff.Load(ff.AddStream("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 10] >>", "{ pop 5 5 }"));
  EXPECT_EQ(Invoke(*two, {0}), (std::vector<float>{1, 5}));
  // Values below the results are ignored; too few results fail.
  auto order = ff.Load(ff.AddStream("<< /FunctionType 4 /Domain [0 1] /Range [0 10 0 10] >>", "{ 9 1 2 }"));
  EXPECT_EQ(Invoke(*order, {0}), (std::vector<float>{1, 2}));
  // The empty program leaves its single input on the stack, one value short of the two outputs.
  auto few = ff.Load(ff.AddStream("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1] >>", "{ }"));
  try {
    Invoke(*few, {0.5f});
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "PostScript function: stack index out of range");
  }
  // No block: no program, zeros out.
  auto none = ff.Load(ff.AddStream("<< /FunctionType 4 /Domain [0 1] /Range [-1 1] >>", "  % only a comment"));
  ASSERT_NE(none, nullptr);
  // Invoke fills the output with -999 beforehand, so a zero here shows that the function wrote it.
  EXPECT_EQ(Invoke(*none, {0.5f}), (std::vector<float>{0}));
}

TEST(PostScriptFunction, BadProgramsFailTheLoad) {
  FunctionFile ff;
  // 5000 nested blocks exceed kMaxBlockDepth of 100, while the 50 of the second text stay within
  // it and must load.
  const std::string deep = std::string(5000, '{') + std::string(5000, '}');
  const std::string ok = std::string(50, '{') + std::string(50, '}');
  // Besides the unknown word and the deep nesting, a leading plus sign and an exponent are
  // refused: +2 and 1e5 are not read as numbers.
  for (const std::string& program : {std::string("{ 1 foo }"), deep, std::string("{ 1 +2 add }"), std::string("{ 1e5 }")}) {
    try {
      ff.Load(ff.AddStream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", program));
      // The message is cut to 40 characters because the nested program is 10000 long.
      ADD_FAILURE() << program.substr(0, 40);
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetCode(), 23);
    }
  }
  EXPECT_NE(ff.Load(ff.AddStream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", ok)), nullptr);
  // Text after the program is never read.
  EXPECT_NE(ff.Load(ff.AddStream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 1 2 add } garbage")),
            nullptr);
}

TEST(PostScriptFunction, SaveWritesAProgramThatReadsBackTheSame) {
  FunctionFile ff;
  // The second program takes different branches for the four inputs used below: 0 and 0.3 go
  // through the inner ifelse and give 1, while 0.75 and 1 are doubled.
  const char* programs[] = {
      "{ 0.5 mul }",
      "{ dup 0.5 gt { 2.0 mul } { pop 3 1 2 add and { 1 } { 0 } ifelse } ifelse }",
      "{ -0.25 add abs true { 1.0 } if -7 cvr add }",
  };
  for (const char* program : programs) {
    auto f = ff.Load(ff.AddStream("<< /FunctionType 4 /Domain [0 1] /Range [-100 100] >>", program));
    ASSERT_NE(f, nullptr);
    std::unique_ptr<PDFObject> ref(f->Save(&ff.File()));
    ASSERT_NE(ref, nullptr);
    auto* stream = ref->GetDirect<PDFObjectStream>(ff.File());
    ASSERT_NE(stream, nullptr);
    const std::string text = stream->GetDataAsString(ff.File());
    EXPECT_EQ(text.substr(0, 2), "{ ");
    EXPECT_EQ(text.substr(text.size() - 2), " }");
    auto reloaded = Function::Load(ref.get(), ff.File());
    ASSERT_NE(reloaded, nullptr);
    // Comparing the two texts shows that writing is stable: a program read back from its saved
    // form is written in the same way again. The results below can be compared exactly because the
    // same operations run on the same values.
    EXPECT_EQ(static_cast<const PS*>(reloaded.get())->ProgramText(), static_cast<const PS*>(f.get())->ProgramText());
    for (float x : {0.0f, 0.3f, 0.75f, 1.0f}) EXPECT_EQ(Invoke(*reloaded, {x}), Invoke(*f, {x})) << program << x;
  }
  // Fixes the exact output format, including the dropped leading zero and the double spaces. The
  // loaded function is a temporary that lives until the end of this statement, long enough for
  // ProgramText to return its string.
  EXPECT_EQ(static_cast<const PS*>(ff.Load(ff.AddStream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>",
                                                        "{ 0.5 mul }"))
                                       .get())
                ->ProgramText(),
            "{ .5  mul  }");
}

// Random programs on the common ground of this calculator and PostScript,
// run here and by Ghostscript.
class ProgramGenerator {
 public:
  // A fixed seed repeats the same programs with the same standard library; another library may
  // draw different numbers through uniform_int_distribution.
  explicit ProgramGenerator(unsigned seed) : rng_(seed) {}

  // One generator makes many programs, so the modelled stack is emptied first, just as the
  // interpreters start each program on an empty stack. A program has 3 to 14 top-level steps.
  std::string Make() {
    stack_.clear();
    std::string text = "{";
    const int steps = 3 + Pick(12);
    for (int i = 0; i < steps; ++i) Step(text, 0);
    return text + " }";
  }

 private:
  // The type a value has in PostScript, which can differ from the type it has in this calculator.
  enum Kind { kInt, kReal, kBool };
  // A modelled stack value; booleans are held as 1 and 0. After 1 2 add, PostScript holds the
  // integer 3 and this calculator the real 3, so the item is kInt with ourInt false.
  struct Item {
    Kind kind;
    double value;
    bool ourInt;  // an integer in this calculator too, not a real of integer value
  };

  // Gives 0 to n - 1, so n must be at least 1; callers with a possibly empty range add one.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // The depth is tested first, because At does not check its index.
  bool Numeric(size_t fromTop) const { return Depth() > fromTop && At(fromTop).kind != kBool; }
  size_t Depth() const { return stack_.size(); }
  const Item& At(size_t fromTop) const { return stack_[stack_.size() - 1 - fromTop]; }
  Item Pop() {
    Item v = stack_.back();
    stack_.pop_back();
    return v;
  }
  // By default an integer is taken as one in PostScript alone, which fits the arithmetic
  // operators. Operators that give an integer in both interpreters pass true.
  void Push(Kind k, double v, bool ourInt = false) { stack_.push_back({k, v, ourInt}); }
  // True within 0.001 of a whole number on either side: 2.9995 has the fraction 0.9995 and counts.
  // Near such a value a small rounding difference could send floor or cvi to a different integer.
  // With the offset 0.5 the test finds the halves at which round jumps.
  static bool NearInteger(double v, double offset = 0) {
    const double f = v + offset - std::floor(v + offset);
    return f < 1e-3 || f > 1 - 1e-3;
  }
  // Says whether a comparison would survive small rounding differences: the values are equal or
  // clearly apart. The gap grows with the size of a, so 1000 and 1000.5 are too close, as they
  // would need more than 1.
  static bool Robust(double a, double b) { return a == b || std::fabs(a - b) > 1e-3 * std::max(1.0, std::fabs(a)); }

  void Literal(std::string& text) {
    const int which = Pick(5);
    if (which < 2) {
      const int v = Pick(41) - 20;
      Push(kInt, v, true);
      text += " " + std::to_string(v);
    } else if (which < 4) {
      const int cents = Pick(2001) - 1000;
      char buf[32];
      // The sign is printed apart from the digits, because -5 / 100 is 0 in integer division and
      // -0.05 would lose its minus.
      std::snprintf(buf, sizeof buf, "%s%d.%02d", cents < 0 ? "-" : "", std::abs(cents) / 100, std::abs(cents) % 100);
      Push(kReal, cents / 100.0);
      text += std::string(" ") + buf;
    } else {
      const bool b = Pick(2);
      Push(kBool, b);
      text += b ? " true" : " false";
    }
  }

  void Step(std::string& text, int depth) {
    // Most operators need operands, so a shallow stack gets a literal. From two values on, a
    // literal is chosen one time in four while the depth is below 20.
    if (Depth() < 2 || (Depth() < 20 && Pick(4) == 0)) return Literal(text);
    // A refused operator changes neither the text nor the model, so another can be tried straight
    // away. After twenty refusals a literal, which always fits, completes the step.
    for (int attempt = 0; attempt < 20; ++attempt)
      if (TryOperator(text, depth)) return;
    Literal(text);
  }

  // Picks one operator, checks its operands in the model and, if they suit, applies it there and
  // appends its name. Every check must come before the first Pop or Push, since false promises the
  // caller that nothing has changed.
  bool TryOperator(std::string& text, int depth) {
    const int op = Pick(30);
    const auto emit = [&](const char* name) { text += std::string(" ") + name; return true; };
    switch (op) {
      case 0: case 1: case 2: {  // add sub mul
        if (!Numeric(0) || !Numeric(1)) return false;
        const double b = At(0).value, a = At(1).value;
        const double r = op == 0 ? a + b : op == 1 ? a - b : a * b;
        // Results stay within 100000 in size, where neighbouring floats are still less than 0.01
        // apart.
        if (std::fabs(r) > 1e5) return false;
        // The sum, difference or product of two integers is an integer in PostScript but a real
        // here, so ourInt stays false.
        const bool ints = At(0).kind == kInt && At(1).kind == kInt;
        Pop(), Pop(), Push(ints ? kInt : kReal, r);
        return emit(op == 0 ? "add" : op == 1 ? "sub" : "mul");
      }
      case 3: {  // div
        // Divisors below 0.01 in size are passed over, which rules out zero and keeps small errors
        // in the divisor from growing.
        if (!Numeric(0) || !Numeric(1) || std::fabs(At(0).value) < 1e-2) return false;
        // The declarators are evaluated from left to right, so b receives the top value, the
        // divisor, and a the one below.
        const double b = Pop().value, a = Pop().value;
        Push(kReal, a / b);
        return emit("div");
      }
      case 4: case 5: {  // idiv mod
        // A whole value that is real in this calculator will do here, because both operators take
        // the integer view of their operands.
        if (!Numeric(0) || !Numeric(1) || At(0).kind != kInt || At(1).kind != kInt || At(0).value == 0) return false;
        const long long b = (long long)Pop().value, a = (long long)Pop().value;
        Push(kInt, double(op == 4 ? a / b : a % b), true);
        return emit(op == 4 ? "idiv" : "mod");
      }
      case 6: {  // bitshift
        if (!Numeric(0) || !Numeric(1) || At(0).kind != kInt || At(1).kind != kInt) return false;
        const double s = At(0).value, v = At(1).value;
        // The bounds keep the result at or below 4096 * 256 = 1048576. Negative values are left
        // out, since a right shift could fill with the sign or with zeros.
        if (s < -8 || s > 8 || v < 0 || v > 4096) return false;
        Pop(), Pop();
        const long long r = s >= 0 ? (long long)v << int(s) : (long long)v >> int(-s);
        Push(kInt, double(r), true);
        return emit("bitshift");
      }
      case 7: case 8: {  // abs neg
        if (!Numeric(0)) return false;
        Item v = Pop();
        Push(v.kind, op == 7 ? std::fabs(v.value) : -v.value);
        return emit(op == 7 ? "abs" : "neg");
      }
      case 9: case 10: case 11: case 12: {  // ceiling floor round truncate
        if (!Numeric(0)) return false;
        const Item v = At(0);
        // Reals close to a jump of the operator are refused, while integers pass because rounding
        // leaves them as they are.
        if (v.kind == kReal && NearInteger(v.value, op == 11 ? 0.5 : 0)) return false;
        Pop();
        const double r = op == 9 ? std::ceil(v.value) : op == 10 ? std::floor(v.value)
                         : op == 11 ? std::floor(v.value + 0.5) : std::trunc(v.value);
        Push(v.kind, r);
        return emit(op == 9 ? "ceiling" : op == 10 ? "floor" : op == 11 ? "round" : "truncate");
      }
      case 13: {  // cvi
        if (!Numeric(0) || (At(0).kind == kReal && NearInteger(At(0).value))) return false;
        Push(kInt, std::trunc(Pop().value), true);
        return emit("cvi");
      }
      case 14: {  // cvr
        if (!Numeric(0)) return false;
        Push(kReal, Pop().value);
        return emit("cvr");
      }
      case 15: case 16: case 17: {  // sqrt ln log
        // The root accepts zero, but the logarithms need at least 0.01, as they fall without bound
        // towards zero and would magnify small differences.
        if (!Numeric(0) || At(0).value < (op == 15 ? 0 : 1e-2)) return false;
        const double v = Pop().value;
        Push(kReal, op == 15 ? std::sqrt(v) : op == 16 ? std::log(v) : std::log10(v));
        return emit(op == 15 ? "sqrt" : op == 16 ? "ln" : "log");
      }
      case 18: case 19: {  // sin cos
        if (!Numeric(0)) return false;
        const double v = Pop().value * M_PI / 180;
        Push(kReal, op == 18 ? std::sin(v) : std::cos(v));
        return emit(op == 18 ? "sin" : "cos");
      }
      case 20: {  // atan
        if (!Numeric(0) || !Numeric(1)) return false;
        const double den = At(0).value, num = At(1).value;
        // Close to numerator zero the angle can flip between about 0 and 360 with the sign of a
        // tiny error. So the numerator must be clearly non-zero, or exactly zero with a positive
        // denominator; this also excludes 0 0 atan.
        if (!(std::fabs(num) > 1e-2 || (num == 0 && den > 1e-2))) return false;
        Pop(), Pop();
        double a = std::atan2(num, den) * 180 / M_PI;
        // atan2 gives -180 to 180 degrees, while the operator counts from 0 up to 360: -90 becomes
        // 270.
        if (a < 0) a += 360;
        Push(kReal, a);
        return emit("atan");
      }
      case 21: {  // comparisons
        static const char* names[] = {"eq", "ne", "gt", "ge", "lt", "le"};
        const int which = Pick(6);
        if (Depth() < 2) return false;
        const Item b = At(0), a = At(1);
        const bool bools = a.kind == kBool && b.kind == kBool;
        // Booleans are compared only with eq and ne, the first two names. A boolean beside a
        // number is refused because Numeric fails for one of them.
        if (bools ? which > 1 : (!Numeric(0) || !Numeric(1) || !Robust(a.value, b.value))) return false;
        if (!bools && a.value == b.value && a.kind != b.kind) return false;
        Pop(), Pop();
        const bool r = which == 0 ? a.value == b.value : which == 1 ? a.value != b.value
                       : which == 2 ? a.value > b.value : which == 3 ? a.value >= b.value
                       : which == 4 ? a.value < b.value : a.value <= b.value;
        Push(kBool, r);
        return emit(names[which]);
      }
      case 22: {  // and or xor
        static const char* names[] = {"and", "or", "xor"};
        if (Depth() < 2) return false;
        const Item b = At(0), a = At(1);
        const int which = Pick(3);
        // Two booleans are logical in both interpreters. For two integers the top one must be an
        // integer here as well, since its type selects the bitwise form: 3 1 2 add and gives 3 in
        // PostScript but true here. The lower operand needs only a whole value.
        if (a.kind == kBool && b.kind == kBool) {
          Pop(), Pop();
          const bool x = a.value != 0, y = b.value != 0;
          Push(kBool, which == 0 ? (x && y) : which == 1 ? (x || y) : (x != y));
        } else if (a.kind == kInt && b.kind == kInt && b.ourInt) {
          Pop(), Pop();
          const int x = int(a.value), y = int(b.value);
          Push(kInt, which == 0 ? (x & y) : which == 1 ? (x | y) : (x ^ y), true);
        } else {
          return false;
        }
        return emit(names[which]);
      }
      case 23: {  // not
        if (Depth() < 1) return false;
        // A number must be an integer in both interpreters, because not on a real is logical here
        // and would give a boolean.
        const Item v = At(0);
        if (v.kind == kBool) Pop(), Push(kBool, v.value == 0);
        else if (v.kind == kInt && v.ourInt) Pop(), Push(kInt, ~int(v.value), true);
        else return false;
        return emit("not");
      }
      case 24: {  // dup exch pop
        const int which = Pick(3);
        if (Depth() < size_t(which == 1 ? 2 : 1) || (which == 0 && Depth() > 18)) return false;
        if (which == 0) stack_.push_back(Item(At(0)));
        else if (which == 1) std::swap(stack_[Depth() - 1], stack_[Depth() - 2]);
        else Pop();
        return emit(which == 0 ? "dup" : which == 1 ? "exch" : "pop");
      }
      case 25: {  // copy
        const int n = Pick(int(std::min<size_t>(Depth(), 3)) + 1);
        if (Depth() + n > 20) return false;
        // The top values are copied out first, since a vector may not insert a range of its own
        // elements.
        const std::vector<Item> top(stack_.end() - n, stack_.end());
        stack_.insert(stack_.end(), top.begin(), top.end());
        text += " " + std::to_string(n);
        return emit("copy");
      }
      case 26: {  // index
        // The number counts from the top before it is itself pushed, so 0 to depth - 1 are valid
        // and 0 acts like dup.
        const int n = Pick(int(Depth()));
        if (Depth() > 18) return false;
        stack_.push_back(Item(At(size_t(n))));
        text += " " + std::to_string(n);
        return emit("index");
      }
      case 27: {  // roll
        const int n = Pick(int(Depth()) + 1), j = Pick(11) - 5;
        if (n > 0) {
          // Brings j into 0 to n - 1, also when negative: for n = 3, -1 becomes 2. The rotation
          // then puts the top s values below the others, so 1 2 3 with s = 1 becomes 3 1 2. The
          // guard above avoids a division by zero when n is 0.
          const long long s = ((j % n) + n) % n;
          // Positive j moves the top value down.
          std::rotate(stack_.end() - n, stack_.end() - s, stack_.end());
        }
        text += " " + std::to_string(n) + " " + std::to_string(j);
        return emit("roll");
      }
      case 28: case 29: {  // if ifelse
        // PostScript demands a boolean as condition, so numbers are not offered even though this
        // calculator accepts them. The depth limit ends the mutual recursion with Step.
        if (depth >= 3 || Depth() < 1 || At(0).kind != kBool) return false;
        const bool condition = Pop().value != 0;
        std::string taken = " {", other = " {";
        // Both blocks are generated from the stack as it is once the condition has been popped,
        // because at run time either would start there.
        const std::vector<Item> saved = stack_;
        const int steps = 1 + Pick(3);
        std::vector<Item> after;
        // The first pass writes the block whose effect is kept, the second, for ifelse alone, the
        // block that is not run. That one still has to be valid, as both interpreters read it.
        for (int pass = 0; pass < (op == 29 ? 2 : 1); ++pass) {
          const bool real = pass == 0;
          stack_ = saved;
          std::string& block = real ? taken : other;
          for (int s = 0; s < steps; ++s) Step(block, depth + 1);
          block += " }";
          if (real) after = stack_;
        }
        // With if and a false condition the block is written but never run, so the model returns
        // to the stack before it.
        stack_ = (op == 28 && !condition) ? saved : after;
        if (op == 28) text += taken + " if";
        else text += condition ? taken + other + " ifelse" : other + taken + " ifelse";
        return true;
      }
    }
    return false;
  }

  std::mt19937 rng_;
  std::vector<Item> stack_;
};

// Ghostscript's stack after each program, bottom to top; "ERROR" when it failed.
std::vector<std::string> RunGhostscript(const std::vector<std::string>& programs) {
  // mkstemp replaces the X characters in place with a unique name and creates the file. Its
  // descriptor is closed at once, because the stream below opens the file by name.
  std::string path = (std::filesystem::temp_directory_path() / "orlo-ps-XXXXXX").string();
  const int fd = mkstemp(path.data());
  if (fd < 0) return {};
  close(fd);
  {
    std::ofstream ps(path);
    // Run executes a program under stopped, which catches errors and leaves a flag for ifelse.
    // After success the whole stack is gathered into an array and printed bottom first. Each
    // program ends with one newline, even for an empty stack, and clear removes what it left
    // behind.
    ps << "/Run { stopped { (ERROR) print } { count array astore { ( ) print =only } forall } ifelse (\\n) print "
          "clear } def\n";
    for (const auto& p : programs) ps << p << " Run\n";
    ps << "quit\n";
  }
  std::vector<std::string> lines;
  // Error output joins the same pipe, so an unexpected message adds lines and shows up in the
  // caller's count.
  const std::string command = std::string("gs -q -dNODISPLAY -dBATCH -dNOPAUSE ") + path + " 2>&1";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[4096];
    std::string line;
    while (fgets(buf, sizeof buf, pipe)) {
      // fgets may return part of a long line, so pieces are joined until the newline arrives.
      line += buf;
      if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        lines.push_back(line);
        line.clear();
      }
    }
    pclose(pipe);
  }
  unlink(path.c_str());
  return lines;
}

TEST(PostScriptCalculator, GeneratedProgramsMatchGhostscript) {
  // A non-zero status means that gs could not be run, and ORLO_SKIP_OR_FAIL decides what that
  // means for the test.
  if (std::system("gs --version > /dev/null 2>&1") != 0) ORLO_SKIP_OR_FAIL("Ghostscript is not installed");
  ProgramGenerator gen(20261219);
  std::vector<std::string> programs;
  for (int i = 0; i < 400; ++i) programs.push_back(gen.Make());
  const std::vector<std::string> expected = RunGhostscript(programs);
  // Results belong to programs by position, so a missing or additional line would shift all that
  // follow.
  ASSERT_EQ(expected.size(), programs.size());
  int compared = 0;
  for (size_t i = 0; i < programs.size(); ++i) {
    // The generator emits only operators that its model allows, so an error in Ghostscript points
    // to a disagreement with the model.
    ASSERT_NE(expected[i], "ERROR") << programs[i];
    std::istringstream words(expected[i]);
    std::vector<double> gs;
    // Booleans become 1 and 0, matching GetReal. Types are not compared, because sums of integers
    // are integers there and reals here.
    for (std::string w; words >> w;) gs.push_back(w == "true" ? 1 : w == "false" ? 0 : std::stod(w));
    const std::vector<PS::SNumber> ours = RunProgram(programs[i]);
    ASSERT_EQ(ours.size(), gs.size()) << programs[i] << "\n gs: " << expected[i] << "\n ours: " << Show(ours);
    // The tolerance is relative above 1 and fixed at 0.0001 below it: a result of 1000 may differ
    // by 0.1.
    for (size_t k = 0; k < gs.size(); ++k)
      EXPECT_NEAR(ours[k].GetReal(), gs[k], 1e-4 * std::max(1.0, std::fabs(gs[k])))
          << programs[i] << "\n gs: " << expected[i] << "\n ours: " << Show(ours);
    compared += int(gs.size());
  }
  // Guards against a run that compares next to nothing, for example when most programs end with an
  // empty stack: 400 programs must yield more than 400 values.
  EXPECT_GT(compared, 400);
}

}  // namespace
}  // namespace Core
