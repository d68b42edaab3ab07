// Typing into a multi-line text field as the field's view takes it: each
// character through the keystroke event and the field's own undoable
// keystroke, the text laid out again in the widget and its scroll bar kept
// up, with a line break every line's worth of characters. One iteration
// types 100 or 1,000 characters into an empty field; "per_char" is the
// time of one of them, which the longer text would show growing with the
// text (run from stage/bench).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "EditingSupport.h"
#include "TestSupport.h"
#include "TextField.h"

namespace {

constexpr int kLineChars = 40;
constexpr wchar_t kReturn = 13;
constexpr int32_t kNotes = 0;

const std::vector<std::string> kFields = {"/FT /Tx /T (notes) /Ff 4096 /V () /Rect [50 300 350 540]"};

void TypeIntoMultiLineField(benchmark::State& state) {
  form_test::RegisterLists();
  const auto document = form_test::MakeForm("form-typing-bench.pdf", kFields);
  if (!document) {
    state.SkipWithError("the form did not open");
    return;
  }
  const auto widget = form_test::AnnotAt(document.get(), kNotes);
  const auto typed = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto object = std::make_shared<form_plugin::TextFieldObj>(document, 0, WidgetObj::Widget(widget.get(), false));
    form_plugin::TextFieldView view(nullptr, object);
    object->SelectAll();
    state.ResumeTiming();
    for (int i = 0; i < typed; ++i)
      view.CharReceived(i % kLineChars == kLineChars - 1 ? kReturn : static_cast<wchar_t>(L'a' + i % 26));
    state.PauseTiming();
    benchmark::DoNotOptimize(object->GetNumChars());
    view.Finalize(false);
    state.ResumeTiming();
  }
  state.counters["per_char"] =
      benchmark::Counter(double(state.iterations()) * typed, benchmark::Counter::kIsRate |
                                                                       benchmark::Counter::kInvert);
}
BENCHMARK(TypeIntoMultiLineField)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!mlt::LibraryStarted()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
