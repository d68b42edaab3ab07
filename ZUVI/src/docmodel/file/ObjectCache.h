// The indirect objects of one open file that have been read, created or
// changed. The cache has no lock of its own: the file guards it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "file/NumberMap.h"
#include "objects/PDFObject.h"

namespace Core {

class CPDF_Xref_Table;

class CsIndirect_Objects {
 public:
  using Entry = std::shared_ptr<PDFObjectIndirect>;

  Entry FindObject(uint32_t n) const;
  Entry FindLoadedObject(uint32_t n) const;
  // Enters an object read from the file. An entry already there stays, and is
  // returned: another thread may hold its object.
  Entry MakeObject(uint32_t n, uint16_t generation, std::shared_ptr<PDFObject> object);
  Entry AddObject(std::shared_ptr<PDFObject> object);
  void ChangeObject(uint32_t n, std::shared_ptr<PDFObject> object);
  void SetObjectChanged(uint32_t n);
  bool IsNewObject(uint32_t n) const { return changed_.count(n) != 0; }
  uint32_t GetNextID() const { return next_; }
  void SetNextID(uint32_t next) { next_ = next; }
  void Update(const CPDF_Xref_Table& table);
  void Clear();

  const std::map<uint32_t, Entry>& Changed() const { return changed_; }

 private:
  // Every object read from the file: by number, in one vector.
  NumberMap<Entry> loaded_;
  std::map<uint32_t, Entry> changed_;
  uint32_t next_ = 1;
};

}  // namespace Core
