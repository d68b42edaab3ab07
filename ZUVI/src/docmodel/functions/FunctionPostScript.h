// Type 4 functions (ISO 32000-1, 7.10.5): a program in the PostScript
// calculator subset, parsed once into a tree and run on an operand stack.
// Every arithmetic result is real; the integer operators work on the integer
// view of their operands.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "functions/Function.h"

namespace Core {

class FunctionPostScript : public Function {
 public:
  struct SNumber {
    enum Type : int { kInt = 0, kReal = 1, kBool = 2 };

    static SNumber Int(int v) { SNumber s; s.type = kInt; s.i = v; return s; }
    static SNumber Real(float v) { SNumber s; s.type = kReal; s.r = v; return s; }
    static SNumber Bool(bool v) { SNumber s; s.type = kBool; s.b = v; return s; }

    float GetReal() const;
    // A real is truncated toward zero, a value beyond the integer range gives
    // the nearest end of it and not-a-number gives 0.
    int GetInt() const;
    bool Get_Bool() const;

    Type type = kInt;
    union {
      int i;
      float r;
      bool b;
    };
    SNumber() : i(0) {}
  };

  // The operand stack; its front is the top.
  class Stack {
   public:
    // Bound on the depth a program can reach with copy, index and dup. It
    // also bounds the work of one invocation, which runs per colour; the
    // usual limit of PDF consumers is 100.
    static constexpr size_t kMaxDepth = 1000;

    void Push(SNumber value);
    SNumber Pop();
    // The value i places below the top.
    const SNumber& AtIndex(long long i) const;
    void ShiftUp();
    void ShiftDown();
    size_t Size() const { return values_.size(); }
    // Rotates the top n values j times; a positive j moves the top value down.
    void Roll(long long n, long long j);

   private:
    std::deque<SNumber> values_;
  };

  static const char* const Operators[42];
  enum : int { kOpIfElse = 34, kOpIf = 35, kOpTrue = 32, kOpFalse = 24 };

  struct CPS_Obj_Block;
  struct CPS_Obj {
    enum Kind : int { kNumber, kOperator, kBlock };
    Kind kind = kNumber;
    SNumber number;
    int op = -1;
    std::unique_ptr<CPS_Obj_Block> block;
  };
  struct CPS_Obj_Block {
    std::vector<CPS_Obj> objects;
  };

  // Deepest nesting of blocks a program may have.
  static constexpr int kMaxBlockDepth = 100;

  FunctionPostScript() : Function(Function_PostScript) {}
  PDFObject* Save(PDFFile* file) const override;
  void InvokeInternal(const float* in, float* out) const override;

  // Reads the stream's text as the program. A word that is no operator, or
  // blocks nested deeper than kMaxBlockDepth, fail the load (code 23).
  void Load(PDFObjectStream* stream, PDFFile& file);
  bool Parse_Code(const std::string& text);
  // False when nothing was read: end of text, a comment, or a word that is
  // no operator (then pos stays and the parse is marked failed).
  bool Get_Token(const std::string& text, size_t& pos, CPS_Obj& token);
  std::unique_ptr<CPS_Obj_Block> Parse_Block(const std::string& text, size_t& pos);
  bool Execute(Stack& stack) const;
  void Execute_Block(const CPS_Obj_Block& block, Stack& stack) const;

  const CPS_Obj_Block* GetProgram() const { return program_.get(); }
  bool ParseFailed() const { return parseFailed_; }
  // The program as written by Save.
  std::string ProgramText() const;

 private:
  void RunOperator(int op, Stack& stack) const;

  std::unique_ptr<CPS_Obj_Block> program_;
  bool parseFailed_ = false;
  int depth_ = 0;
};

}  // namespace Core
