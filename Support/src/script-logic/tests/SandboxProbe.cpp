// Runs each line of a file as a script twice, in one context, and writes a
// marker line to the standard output before and after the second pass, so
// that a system-call trace can be cut to the second pass alone.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ScriptProxies.h"
#include "support-proxy/conv.h"

using namespace scripttest;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: script-sandbox-probe SCRIPT-LINES\n");
    return 2;
  }
  std::vector<std::wstring> lines;
  std::ifstream in(argv[1]);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(conv::a2w(line));
  try {
    auto js = Js();
    if (!js || Logic()->Initialize() != 0) return 1;
    auto context = NewContext();
    LockScope lock(js.get());
    ContextScope scope(context.get());
    int failures = 0;
    auto pass = [&] {
      for (const auto& line : lines) {
        try {
          auto value = Eval(js.get(), L"(" + line + L"\n)");
          if (!value) ++failures;
          else Text(value.get());
        } catch (const ServiceObjectException&) {
          ++failures;
        }
      }
    };
    pass();
    constexpr char kBegin[] = "ORLO-MARK-BEGIN\n";
    constexpr char kEnd[] = "ORLO-MARK-END\n";
    if (write(1, kBegin, sizeof kBegin - 1) < 0) return 1;
    pass();
    if (write(1, kEnd, sizeof kEnd - 1) < 0) return 1;
    std::fprintf(stderr, "%d of %zu lines failed\n", failures / 2, lines.size());
    return 0;
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "%s\n", conv::w2a(e.GetMessage()).c_str());
    return 1;
  }
}
