// pk-demo core        timers and jobs through a nested modal run
// pk-demo watch FILE  prints each report of a file watcher on FILE
// pk-demo controls    every control in one window (DemoControls.cpp)
// pk-demo menus       menus, keys, alerts, a sheet and a modal window (DemoMenus.cpp)
// pk-demo outline     an outline of 1,000 nodes and a five-column table (DemoOutline.cpp)
// pk-demo toolbar     a customisable toolbar with its menus (DemoToolbar.cpp)
// pk-demo print       open, save, print, page layout and about panels (DemoPrint.cpp)
#include <cstdio>
#include <cstring>
#include <string>

#include "pk/FileWatcher.h"
#include "pk/Foundation.h"
#include "pk/RunLoop.h"

namespace {

// The exit status for a command line that matches no command; kFailed is for a command that could
// not do its work.
constexpr int kUsage = 2;
constexpr int kFailed = 1;
constexpr int kWorkers = 4;

// Converts nanoseconds to seconds, so a difference of 1,500,000,000 gives 1.5. The subtraction
// comes before the conversion to double, which keeps small differences exact.
double Seconds(pk::TimePoint start) { return static_cast<double>(pk::Now() - start) / 1e9; }

// Compares the whole set, not single bits, so a combination of modes that equals none of the three
// reads as "none".
const char* ModeName(pk::ModeSet m) {
  if (m == pk::kDefaultMode) return "default";
  if (m == pk::kModalPanelMode) return "modal panel";
  if (m == pk::kEventTrackingMode) return "event tracking";
  return "none";
}

// Set at the start of Core before any timer is scheduled, so the printed times count from there.
pk::TimePoint g_start = 0;

// Main thread only.
void say(const std::string& what) {
  // Mode and depth are read at the moment of printing, which is how a line shows whether it came
  // from the outer or the nested run.
  std::printf("%6.3f s  [%s, depth %d]  %s\n", Seconds(g_start), ModeName(pk::RunLoop::Main().CurrentMode()),
              pk::RunLoop::Main().Depth(), what.c_str());
  std::fflush(stdout);
}

// Runs the main loop for about 2.2 s. At 0.5 s a timer starts a nested modal run that lasts until
// about 1.5 s; during it only modal and common-modes work is served, then the outer run goes on
// until the stop timer fires.
int Core() {
  using namespace pk;
  RunLoop& loop = RunLoop::Main();
  g_start = Now();
  // No mode is named, so this runs in the default mode: it ticks at about 0.2 and 0.4 s and is
  // then held until the modal run ends.
  ui::Ref<Timer> defaultTick = Timer::Schedule(0.2, true, [](Timer&) { say("default-mode timer (every 0.2 s)"); });
  ui::Ref<Timer> commonTick =
      Timer::Schedule(0.25, true, [](Timer&) { say("common-modes timer (every 0.25 s)"); }, kCommonModes);
  // This callback does not return until the nested run is over, so the outer run is suspended
  // inside it.
  ui::Ref<Timer> modal = Timer::Schedule(0.5, false, [](Timer&) {
    say("opening a modal run for 1 s; the default-mode timer waits");
    // Scheduled before the nested Run, which blocks, and in the modal mode, since a default-mode
    // timer would be held and the run would never end. Its Stop ends the nested run only; the
    // outer one continues.
    ui::Ref<Timer> end = Timer::Schedule(1.0, false, [](Timer&) { RunLoop::Main().Stop(); }, kModalPanelMode);
    for (int w = 0; w < kWorkers; ++w) {
      // Takes w by value, because the loop variable may have changed or gone by the time a worker
      // starts.
      GlobalQueue::Default().Async([w] {
        int answer = 0;
        // Blocks the worker until the main thread has run the function, so capturing answer by
        // reference works and its value is ready on the next line. Worker 3 gets 9.
        RunOnMainThread([&] { answer = w * w; });
        // Does not wait, so the values are copied: the worker's variables may be gone when this
        // runs. Printing is left to the main thread because say reads the main loop's state, and
        // workers can report in any order.
        PostToMainThread([w, answer] {
          say("job from worker " + std::to_string(w) + " on the main thread (it waited for " +
              std::to_string(answer) + ")");
        });
      });
    }
    RunLoop::Main().Run(kModalPanelMode);
    say("modal run ended; the held default-mode timer fires once");
  });
  // Due well after the modal run ends at about 1.5 s, so this Stop reaches the outer run and
  // leaves time to see normal ticking resume.
  ui::Ref<Timer> stop = Timer::Schedule(2.2, false, [](Timer&) {
    say("stopping");
    RunLoop::Main().Stop();
  });
  loop.Run(kDefaultMode);
  // Only the two repeating timers need ending; the one-shot timers have fired by now.
  defaultTick->Invalidate();
  commonTick->Invalidate();
  loop.End();
  return 0;
}

// Matches one exact flag. A combination falls through to "?", which is why the caller also prints
// the number in hexadecimal.
const char* FlagName(uint32_t f) {
  switch (f) {
    case pk::kWatchRootChanged:
      return "root changed (the folder went away)";
    case pk::kWatchItemRemoved:
      return "removed";
    case pk::kWatchItemRenamed:
      return "renamed (moved away, or replaced by another file)";
    case pk::kWatchItemModified:
      return "written";
    default:
      return "?";
  }
}

// Starts the watcher, then keeps the main loop running so reports can arrive. The watcher is a
// local, so it lasts exactly as long as this function.
int WatchFile(const char* path) {
  // Called for its effect alone, so the main loop is in place before the watcher is made.
  pk::RunLoop::Main();
  pk::FileWatcher watcher;
  std::string error;
  const bool ok = watcher.Watch(
      path, pk::kWatchIgnoreSelf,
      [](const std::string& p, uint32_t flags) {
        std::printf("%s: 0x%x %s\n", p.c_str(), flags, FlagName(flags));
        std::fflush(stdout);
        // Once the folder is gone there is nothing left to watch, so the run ends and the command
        // returns 0. The other reports leave it running.
        if (flags == pk::kWatchRootChanged) pk::RunLoop::Main().Stop();
      },
      &error);
  // A watch that could not start would leave the loop waiting for nothing, so the reason goes to
  // stderr and the command ends with 1.
  if (!ok) {
    std::fprintf(stderr, "pk-demo: %s\n", error.c_str());
    return kFailed;
  }
  std::printf("watching %s (Ctrl-C ends)\n", path);
  std::fflush(stdout);
  pk::RunLoop::Main().Run(pk::kDefaultMode);
  return 0;
}

}  // namespace

// These demos are defined in their own sources without a shared header. A parameter type changed
// on one side only shows up as a link error.
int EventsDemo(const char* snapshot);
int WindowsDemo(int fileCount, char** files);
int ControlsDemo(const char* snapshot);
int MenusDemo(bool script);
int OutlineDemo(const char* snapshot);
int ToolbarDemo(const char* snapshot);
int PrintDemo(bool script);

const char kUsageText[] =
    "usage: pk-demo core\n"
    "       pk-demo watch FILE\n"
    "       pk-demo events [--snapshot FILE.png]\n"
    "       pk-demo windows [FILE...]\n"
    "       pk-demo controls [--snapshot FILE.png]\n"
    "       pk-demo menus [--script]\n"
    "       pk-demo outline [--snapshot FILE.png]\n"
    "       pk-demo toolbar [--snapshot FILE.png]\n"
    "       pk-demo print [--script]\n";

// The first line continues the list in kUsageText, so this text is printed straight after it.
const char kHelpText[] =
    "       pk-demo --help\n"
    "Shows the desktop toolkit at work, one demo a command:\n"
    "  core            timers and jobs through a nested modal run\n"
    "  watch FILE      prints each report of a file watcher on FILE\n"
    "  events          pointer and key events as a window receives them\n"
    "  windows         windows, optionally with FILE... in them\n"
    "  controls        every control in one window\n"
    "  menus           menus, keys, alerts, a sheet and a modal window\n"
    "  outline         an outline of 1,000 nodes and a five-column table\n"
    "  toolbar         a customisable toolbar with its menus\n"
    "  print           open, save, print, page layout and about panels\n"
    "  --snapshot FILE.png\n"
    "                  offscreen: a short scripted session, then the window's pixels to FILE.png\n"
    "  --script        offscreen: plays a short scripted session\n"
    "  --help, -h      this text\n";

// Picks the demo by exact argument count and name. The count is tested first in each condition, so
// strcmp never gets the null that ends argv. For example "toolbar --snapshot a.png" has argc 4 and
// passes argv[3], while "toolbar --snapshot" alone has 3, matches nothing and ends with the usage
// text.
int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsageText, stdout);
    std::fputs(kHelpText, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "core") == 0) return Core();
  if (argc == 3 && std::strcmp(argv[1], "watch") == 0) return WatchFile(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "events") == 0) return EventsDemo(nullptr);
  if (argc == 4 && std::strcmp(argv[1], "events") == 0 && std::strcmp(argv[2], "--snapshot") == 0)
    return EventsDemo(argv[3]);
  // The one command with an open-ended count: "windows a b" has argc 4 and hands over 2 files
  // starting at argv[2]. With no files the count is 0 and the list is not read.
  if (argc >= 2 && std::strcmp(argv[1], "windows") == 0) return WindowsDemo(argc - 2, argv + 2);
  if (argc == 2 && std::strcmp(argv[1], "controls") == 0) return ControlsDemo(nullptr);
  if (argc == 4 && std::strcmp(argv[1], "controls") == 0 && std::strcmp(argv[2], "--snapshot") == 0)
    return ControlsDemo(argv[3]);
  if (argc == 2 && std::strcmp(argv[1], "menus") == 0) return MenusDemo(false);
  if (argc == 3 && std::strcmp(argv[1], "menus") == 0 && std::strcmp(argv[2], "--script") == 0) return MenusDemo(true);
  if (argc == 2 && std::strcmp(argv[1], "outline") == 0) return OutlineDemo(nullptr);
  if (argc == 4 && std::strcmp(argv[1], "outline") == 0 && std::strcmp(argv[2], "--snapshot") == 0)
    return OutlineDemo(argv[3]);
  if (argc == 2 && std::strcmp(argv[1], "toolbar") == 0) return ToolbarDemo(nullptr);
  if (argc == 4 && std::strcmp(argv[1], "toolbar") == 0 && std::strcmp(argv[2], "--snapshot") == 0)
    return ToolbarDemo(argv[3]);
  if (argc == 2 && std::strcmp(argv[1], "print") == 0) return PrintDemo(false);
  if (argc == 3 && std::strcmp(argv[1], "print") == 0 && std::strcmp(argv[2], "--script") == 0) return PrintDemo(true);
  // Reached when nothing above matched, including a known command with too many or too few
  // arguments. The text goes to stderr here, but to stdout when help was asked for.
  std::fputs(kUsageText, stderr);
  return kUsage;
}
