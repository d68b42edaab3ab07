// What the font tests share: staged resources, fixture fonts of the machine,
// and the reading of python3-fonttools, which serves as the oracle.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/FontSource.h"

namespace fonttests {

namespace fs = std::filesystem;

// Gives the font tests three kinds of support: expected values, font files and test doubles.
// Expected values come from running a Python script in a child process and parsing the lines it
// prints into a Probe; the same script, in another mode, writes altered fonts to disk. The
// remaining helpers need no script: one holds a recursive mutex on a second thread, and one serves
// an in-memory font list that can misreport its length or throw.
inline const std::string kCoreResources = std::string(ORLO_STAGE_DIR) + "/Resources/Core";
inline const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/";
inline const std::string kUrwType1 = "/usr/share/fonts/type1/urw-base35/";
inline const std::string kUrwOpenType = "/usr/share/fonts/opentype/urw-base35/";
inline const std::string kFreeFont = "/usr/share/fonts/truetype/freefont/";
inline const std::string kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/";
inline const std::string kIpaMincho = "/usr/share/fonts/opentype/ipafont-mincho/";
inline const std::string kWenQuanYi = "/usr/share/fonts/truetype/wqy/";
inline const std::string kBaekmuk = "/usr/share/fonts/truetype/baekmuk/";

// A file that cannot be opened yields an empty string, just as an empty file does. The
// stream-buffer iterator copies bytes raw, so whitespace is kept.
inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns the command's standard output, or an empty string if the pipe cannot be opened or the
// exit status is non-zero. Partial output of a failed command is dropped, which lets ProbeFont
// treat empty text as failure.
inline std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) out.clear();
  return out;
}

// What fonttools reads in a font file.
struct Probe {
  bool ok = false;
  int upem = 0;
  std::string family, full, ps;
  std::string cffFull, cffFamily;  // the CFF table's own names
  std::vector<std::pair<int, int>> cmaps;
  std::vector<std::string> glyphNames;
  std::vector<int> advances;
  std::map<std::uint32_t, std::string> unicode;  // the best Unicode charmap, BMP part
};

inline Probe ProbeFont(const std::string& file, int index) {
  Probe p;
  const std::string text = Run(std::string(ORLO_SYSTEM_PYTHON) + " " + ORLO_FONT_PROBE + " dump '" + file + "' " +
                               std::to_string(index));
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    std::string rest;
    // Takes the rest of the line after the key, inner spaces included, so "family Liberation Sans"
    // gives "Liberation Sans". A key without a value leaves it empty.
    std::getline(fields >> std::ws, rest);
    if (key == "upem") p.upem = std::stoi(rest);
    if (key == "family") p.family = rest;
    if (key == "full") p.full = rest;
    if (key == "ps") p.ps = rest;
    if (key == "cfffull") p.cffFull = rest;
    if (key == "cfffamily") p.cffFamily = rest;
    if (key == "cmap") {
      std::istringstream v(rest);
      int a = 0, b = 0;
      v >> a >> b;
      p.cmaps.emplace_back(a, b);
    }
    if (key == "uni") {
      std::istringstream v(rest);
      std::uint32_t code = 0;
      std::string name;
      v >> code >> name;
      // A code that appears twice keeps the last name.
      p.unicode[code] = name;
    }
    if (key == "glyph") {
      std::istringstream v(rest);
      // The glyph line has two shapes, chosen by whether a non-zero upem was read earlier, so the
      // upem line must come first. With it, "glyph 3 A 722" stores name "A" and advance 722;
      // without it, the whole remainder is the name and advances gets no entry. The printed index
      // is discarded: position in the vectors is the order of the lines.
      if (p.upem != 0) {
        int i = 0, adv = 0;
        std::string name;
        v >> i >> name >> adv;
        p.glyphNames.push_back(name);
        p.advances.push_back(adv);
      } else {
        p.glyphNames.push_back(rest);
      }
    }
  }
  p.ok = !text.empty();
  return p;
}

// A changed copy of an sfnt font made by fonttools (modes: see the script).
inline bool MakeFixture(const std::string& mode, const std::string& source, const fs::path& out) {
  const std::string command = std::string(ORLO_SYSTEM_PYTHON) + " " + ORLO_FONT_PROBE + " make " + mode + " '" +
                              source + "' '" + out.string() + "'";
  // Success needs both a zero exit status and an output file on disk.
  return std::system(command.c_str()) == 0 && fs::exists(out);
}

// A lock held by a thread of its own, as a long outline decoding or face
// making holds it, from construction until Release or destruction.
class LockHeldElsewhere {
 public:
  // Returns only once the other thread owns the mutex. A second thread is essential, since a
  // recursive mutex would let the calling thread lock it again without blocking. The mutex is
  // captured by reference and must outlive the hold.
  explicit LockHeldElsewhere(std::recursive_mutex& lock)
      : holder_([this, &lock] {
          std::lock_guard<std::recursive_mutex> held(lock);
          held_.set_value();
          release_.get_future().wait();
        }) {
    held_.get_future().wait();
  }
  ~LockHeldElsewhere() { Release(); }
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;
  void Release() {
    // After the first call the thread is no longer joinable, so the destructor may follow an
    // explicit Release; a second set_value would throw.
    if (!holder_.joinable()) return;
    release_.set_value();
    holder_.join();
  }

 private:
  // Declared before the thread because members are initialised in order and the thread uses both
  // promises at once.
  std::promise<void> held_, release_;
  std::thread holder_;
};

// A font list as the installed-font library reports it, with faults on demand.
class FakeList : public IFontSourceInfo {
 public:
  struct Item final : IInfo {
    int subtype = 1, style = 0;
    std::string ps, name, family;
    // Makes Subtype alone throw; the other getters still answer.
    bool throws = false;
    FontSubtype Subtype() const override {
      if (throws) throw std::runtime_error("unreadable");
      return static_cast<FontSubtype>(subtype);
    }
    FontStyle Style() const override { return static_cast<FontStyle>(style); }
    const std::string& PSName() const override { return ps; }
    const std::string& Name() const override { return name; }
    const std::string& Family() const override { return family; }
  };
  // With two items and an extraCount of 1 this reports 3, and asking for index 2 then throws
  // std::out_of_range from at().
  unsigned long GetCount() const override { return static_cast<unsigned long>(items.size()) + extraCount; }
  const IInfo& GetInfoByIndex(unsigned long i) const override { return items.at(i); }
  // May reallocate the vector, so references from GetInfoByIndex should not be kept across a call.
  void Add(int subtype, const std::string& ps, const std::string& name, const std::string& family, int style) {
    Item item;
    item.subtype = subtype;
    item.ps = ps;
    item.name = name;
    item.family = family;
    item.style = style;
    items.push_back(item);
  }
  std::vector<Item> items;
  unsigned long extraCount = 0;  // reported but out of range
};

}  // namespace fonttests
