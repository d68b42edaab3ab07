// The servers that build the four function tables. Each table is built once,
// on the first request, and lives as long as its server.
#pragma once

#include <mutex>

namespace DazedIver {

class HFTServer {
 public:
  virtual ~HFTServer();
  HFTServer() = default;
  HFTServer(const HFTServer&) = delete;
  HFTServer& operator=(const HFTServer&) = delete;

  // Writes the table's address; 3 for a null out-pointer, which builds nothing.
  int ProvideHFT(void*** out);

 protected:
  // Returns a new array of function pointers, one per slot.
  virtual void** InitTable() = 0;

 private:
  std::once_flag built_;
  void** table_ = nullptr;
};

class DocmodelHFTServer : public HFTServer {
 protected:
  void** InitTable() override;
};

class PDEReadHFTServer : public HFTServer {
 protected:
  void** InitTable() override;
};

class PDEWriteHFTServer : public HFTServer {
 protected:
  void** InitTable() override;
};

class AcroFormHFTServer : public HFTServer {
 protected:
  void** InitTable() override;
};

}  // namespace DazedIver
