// What the security handler uses of the stream object and of the file being
// saved. The stream class and the file layer provide these; until they exist,
// the handler is written against these small interfaces.
#pragma once

#include <memory>

#include "objects/PDFObject.h"

namespace Core {

class OutputBuffer;

// The buffer states of a stream object that the handler sets: as stored in
// the file (encrypted when the file is) and decrypted.
enum CryptBufferState : int {
  CryptBuffer_Stored = 1,
  CryptBuffer_Decrypted = 2,
};

// A stream object (kind PDF_Obj_Stream) as the security handler sees it.
class CryptStream : public PDFObject {
 public:
  CryptStream() : PDFObject(PDF_Obj_Stream) {}

  virtual char* GetBuffer() const = 0;
  virtual int GetBufferLength() const = 0;
  // Destroys the old buffer and takes the new one (allocated with new[]).
  virtual void SetBuffer(char* buffer, int length) = 0;
  virtual void SetBufferState(CryptBufferState state) = 0;
  virtual unsigned int GetObjNum() const = 0;
  virtual unsigned short GetGenNum() const = 0;
  virtual const PDFObjectDict* GetDict() const = 0;
};

// The file being written: its trailer, its object table and the
// cross-reference table of the save.
class CryptSaveTarget {
 public:
  virtual ~CryptSaveTarget() = default;
  virtual PDFObjectDict& GetTrailer() = 0;
  // Removes an indirect object from the file's table.
  virtual void DeleteObject(unsigned int number) = 0;
  // Adds a new indirect object under the next free number.
  virtual PDFObjectReference AddObject(std::shared_ptr<PDFObject> object) = 0;
  // An in-use entry of the cross-reference table being written.
  virtual void RecordXrefEntry(unsigned int number, long long offset, unsigned short generation) = 0;
};

}  // namespace Core
