// The save operations of the file class: write, then describe the file just
// written.
#include "file-save/PDFFileWriter.h"
#include "file-save/SaveContext.h"
#include "file/PDFFile.h"

namespace Core {

namespace {

// Takes the table and offsets out of state, which is spent afterwards. Callers hold the file's
// lock_. The next number follows the written table's Size, so later objects can't reuse numbers
// the save took.
void Adopt(SSavedFileState& state, std::unique_ptr<CPDF_Xref_Table>& table, int64_t& startxref,
           std::vector<int64_t>& offsets, int64_t& headerOffset, CsIndirect_Objects& cache) {
  table = std::move(state.table);
  startxref = state.startxref;
  offsets = std::move(state.xrefOffsets);
  headerOffset = state.headerOffset;
  cache.SetNextID(state.nextObjectNumber);
}

}  // namespace

// A failed write throws before the lock is taken, so the table and offsets still describe the old
// bytes; the result is never false.
bool PDFFile::Save(CCore_File& destination, ISaveContext* context) {
  SSavedFileState state = PDFFileWriter(*this).Save(destination, context);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  view_.Reset();
  Adopt(state, table_, startxref_, xrefOffsets_, headerOffset_, *cache_);
  return true;
}

// The writer may fall back to a full save; state then carries one offset and header offset 0, and
// is adopted the same way.
bool PDFFile::SaveUpdate(CCore_File& destination, ISaveContext* context) {
  SSavedFileState state = PDFFileWriter(*this).SaveUpdate(destination, context);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  view_.Reset();
  Adopt(state, table_, startxref_, xrefOffsets_, headerOffset_, *cache_);
  return true;
}

void PDFFile::AdoptSavedState(SSavedFileState& state) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The handle reads other bytes now: blocks and size read before are stale.
  view_.Reset();
  Adopt(state, table_, startxref_, xrefOffsets_, headerOffset_, *cache_);
}

// Only raises the number: with 80 next, 50 changes nothing and 90 gives 90.
void PDFFile::KeepNextObjectNumber(uint32_t next) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (cache_ && next > cache_->GetNextID()) cache_->SetNextID(next);
}

}  // namespace Core
