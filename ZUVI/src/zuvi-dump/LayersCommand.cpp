/*
 * Walks the order tree of a document's layer configuration and gathers it into one flat JSON list,
 * in which depth stands for the nesting. The command reads its arguments, fills the function table
 * and only then opens the document; Order keeps the stack of the walk and asks Node to describe
 * each entry. Handles taken from the table are released here, the order tree before its
 * configuration. Result codes go into the JSON beside the values, so an entry that failed still
 * shows.
 */
#include "LayersCommand.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "TablePage.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/Wrappers.h"
#include "support-proxy/conv.h"

using nlohmann::ordered_json;

namespace {

// The table's order-node kinds.
constexpr int32_t kArrayNode = 0;
constexpr int32_t kLabelNode = 1;
constexpr int32_t kGroupNode = 2;

int Usage(std::ostream& err) {
  err << "usage: zuvi-dump layers [--password PW] FILE\n";
  return 2;
}

// Calls read twice, first without a buffer to learn the length, then with a buffer of that length.
// A failed second call gives an empty text, and the last resize follows the length which that call
// wrote back.
template <class F>
std::wstring ReadWide(F read) {
  uint32_t needed = 0;
  if (read(nullptr, 0, &needed) != PDResultBufferTooSmall && !needed) return {};
  std::wstring text(needed, L'\0');
  if (needed && read(text.data(), needed, &needed) != PDResultOK) return {};
  text.resize(needed);
  return text;
}

ordered_json Node(_PDOCConfigRec* config, _PDOCOrderNodeRec* node, int depth, int32_t& children) {
  ordered_json j;
  j["depth"] = depth;
  // If the call leaves the type alone, -1 matches no branch below and the entry keeps its result
  // with an empty kind.
  int32_t type = -1;
  j["result"] = ZUVI_DOC(PDOCOrderNodeGetType)(node, &type);
  children = 0;
  if (type == kArrayNode) {
    j["kind"] = "array";
    ZUVI_DOC(PDOCOrderNodeArrayGetNumChildren)(node, &children);
    j["children"] = children;
  } else if (type == kLabelNode) {
    j["kind"] = "label";
    j["text"] = conv::w2a(ReadWide([&](wchar_t* b, uint32_t c, uint32_t* n) {
      return ZUVI_DOC(PDOCOrderNodeLabelGetText)(node, b, c, n);
    }));
  } else if (type == kGroupNode) {
    j["kind"] = "group";
    _PDOCGRec* group = nullptr;
    ZUVI_DOC(PDOCOrderNodeOCGGetOCG)(node, &group);
    if (group) {
      j["name"] = conv::w2a(ReadWide([&](wchar_t* b, uint32_t c, uint32_t* n) {
        return ZUVI_DOC(PDOCGGetName)(group, b, c, n);
      }));
      uint8_t on = 0;
      j["stateResult"] = ZUVI_DOC(PDOCConfigGetOCGState)(config, group, &on);
      j["on"] = on != 0;
      ZUVI_DOC(PDOCGRelease)(group);
    } else {
      j["name"] = nullptr;
    }
  } else {
    j["kind"] = "";
  }
  return j;
}

// Depth first, without recursion: the stack holds each array still being
// walked with the index of its next entry.
ordered_json Order(_PDOCConfigRec* config, _PDOCOrderNodeRec* order) {
  ordered_json items = ordered_json::array();
  struct Open {
    _PDOCOrderNodeRec* array;
    int32_t next, count;
  };
  int32_t count = 0;
  ZUVI_DOC(PDOCOrderNodeArrayGetNumChildren)(order, &count);
  // The stack takes its own reference to the root, because popping an array releases it and the
  // caller still releases the handle it passed in.
  std::vector<Open> pending{{ZUVI_DOC(PDOCOrderNodeAcquire)(order), 0, count}};
  while (!pending.empty()) {
    Open& top = pending.back();
    if (top.next >= top.count) {
      ZUVI_DOC(PDOCOrderNodeRelease)(top.array);
      pending.pop_back();
      continue;
    }
    _PDOCOrderNodeRec* child = nullptr;
    // The index moves on before the result is looked at, so a child that fails is listed once and
    // the walk continues with the next one.
    const int32_t got = ZUVI_DOC(PDOCOrderNodeArrayGetChild)(top.array, top.next++, &child);
    // With the root alone on the stack the depth is 1. The order A, [B] lists A at 1, the array at
    // 1 and B at 2.
    const int depth = int(pending.size());
    if (got != PDResultOK || !child) {
      items.push_back({{"depth", depth}, {"result", got}, {"kind", ""}});
      continue;
    }
    int32_t children = 0;
    items.push_back(Node(config, child, depth, children));
    // An array's handle passes to the stack and is released when popped; other nodes are finished
    // here.
    if (items.back()["kind"] == "array") {
      pending.push_back({child, 0, children});
    } else {
      ZUVI_DOC(PDOCOrderNodeRelease)(child);
    }
  }
  return items;
}

}  // namespace

int ZuviDumpLayers(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args(argv, argv + argc);
  std::string password, file;
  bool havePassword = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--password" && i + 1 < args.size()) {
      password = args[++i];
      havePassword = true;
    } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
      file = args[i];
    } else {
      return Usage(err);
    }
  }
  if (file.empty()) return Usage(err);
  ZUVI::InitializeTables();
  if (!g_DocmodelHFT) {
    err << "zuvi-dump: the document table is not available\n";
    return 2;
  }
  ordered_json j;
  j["file"] = file;
  return WithTableDocument(file, havePassword ? &password : nullptr, j, out, err, [&](_PDDocRec* doc, int) {
    if (!doc) return 1;
    _PDOCConfigRec* config = nullptr;
    j["result"] = ZUVI_DOC(PDDocGetOCConfig)(doc, &config);
    j["config"] = config != nullptr;
    j["order"] = nullptr;
    if (config) {
      _PDOCOrderNodeRec* order = nullptr;
      j["orderResult"] = ZUVI_DOC(PDOCConfigGetOrder)(config, &order);
      if (order) {
        j["order"] = Order(config, order);
        ZUVI_DOC(PDOCOrderNodeRelease)(order);
      }
      ZUVI_DOC(PDOCConfigRelease)(config);
    }
    return 0;
  });
}
