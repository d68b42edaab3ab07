// What the application brings up below its windows, and takes down again in
// the reverse order: the locale, the document model with the scripting
// engine, the renderer, and the modules the providers load at start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace UI {

// Reports start-up progress; may be empty.
using ProgressReporter = std::function<void(const std::wstring&)>;

// The renderer's start parameters, as the rendering library takes them.
struct GraphicsRuntimeParameters {
  int32_t mode = 0;
  bool highQualityDownsampling = true;
};

// Selects the locale when made; announces the clean-up and lets go of the
// process-wide services in Cleanup.
class ApplicationEnvironment {
 public:
  ApplicationEnvironment();
  // Never throws: failures go to standard error as the shutdown texts.
  static void Cleanup();
};

class ZUVIInitializerImpl {
 public:
  explicit ZUVIInitializerImpl(ProgressReporter reporter);
  ~ZUVIInitializerImpl();
  ZUVIInitializerImpl(const ZUVIInitializerImpl&) = delete;
  ZUVIInitializerImpl& operator=(const ZUVIInitializerImpl&) = delete;
  bool Initialized() const { return initialized_; }
  // Ends the document model when it came up (once).
  void Done();

 private:
  void InitZUVI();
  void InitJavaScript();
  void Report(const wchar_t* text) const;
  bool initialized_ = false;
  // PDInit answered 0: the model's threads run until PDDone.
  bool modelStarted_ = false;
  ProgressReporter reporter_;
};

class GraphicsInitializer {
 public:
  explicit GraphicsInitializer(const GraphicsRuntimeParameters& parameters);
  static void Shutdown();
};

// Built in the order locale, document model, renderer, modules; a part
// that fails takes the parts already up down with it before the error
// leaves the constructor.
class Application {
 public:
  Application(ProgressReporter reporter, const GraphicsRuntimeParameters& parameters);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

 private:
  ZUVIInitializerImpl* zuvi_ = nullptr;
  bool graphics_ = false;
};

// The texts the start-up and shutdown steps write for an error caught.
// `stage` is "initialization" or "deinitialization".
std::string FailureText(const char* stage, const std::string& description);
std::string UndefinedFailureText(const char* stage);
// Runs the step; an exception is written as that stage's text and the
// answer is false.
bool RunReportingFailures(const char* stage, const std::function<void()>& step);
// Writes the text whole to standard error under the output lock.
void WriteError(const std::string& text);

}  // namespace UI
