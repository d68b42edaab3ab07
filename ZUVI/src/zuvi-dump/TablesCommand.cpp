/*
 * Prints the slots of four function tables that are marked as not working, with their numbers and
 * kinds. The table lists are macros that take four other macros, one per state of a slot;
 * expanding them here yields the rows, so the output follows the lists without a second copy to
 * maintain.
 */
#include "TablesCommand.h"

#include <vector>

#include "ZUVI/ZUVI.h"

namespace {

struct Unbuilt {
  int slot;
  const char* name;
  const char* kind;
};

struct Table {
  const char* title;
  int slots;
  std::vector<Unbuilt> unbuilt;
};

// A working slot expands to nothing and the others to one row with its comma: ZUVI_STUB(7, r, Foo,
// p) gives {7, "Foo", "stub"}.
#define ZUVI_WORKING(slot, ret, name, params)
#define ZUVI_NOT_BUILT(slot, ret, name, params) {slot, #name, "not built"},
#define ZUVI_STUB(slot, ret, name, params) {slot, #name, "stub"},
#define ZUVI_CHECKED_STUB(slot, ret, name, params) {slot, #name, "stub, checks its arguments"},
#define ZUVI_UNBUILT_OF(table) {table(ZUVI_WORKING, ZUVI_NOT_BUILT, ZUVI_STUB, ZUVI_CHECKED_STUB)}

const std::vector<Table>& Tables() {
  static const std::vector<Table> tables{
      {"document", ZUVIDocmodelSlotCount, ZUVI_UNBUILT_OF(ZUVI_DOCMODEL_TABLE)},
      {"content read", ZUVIPDEReadSlotCount, ZUVI_UNBUILT_OF(ZUVI_PDEREAD_TABLE)},
      {"content write", ZUVIPDEWriteSlotCount, ZUVI_UNBUILT_OF(ZUVI_PDEWRITE_TABLE)},
      {"forms", ZUVIAcroFormSlotCount, ZUVI_UNBUILT_OF(ZUVI_ACROFORM_TABLE)},
  };
  return tables;
}

}  // namespace

int ZuviDumpTables(int argc, const char* const*, std::ostream& out, std::ostream& err) {
  if (argc != 0) {
    err << "usage: zuvi-dump tables\n";
    return 2;
  }
  for (const Table& table : Tables()) {
    out << table.title << " table: " << table.slots << " slots, " << table.unbuilt.size() << " not implemented\n";
    for (const Unbuilt& u : table.unbuilt) out << "  " << u.slot << ' ' << u.name << " (" << u.kind << ")\n";
  }
  return 0;
}
