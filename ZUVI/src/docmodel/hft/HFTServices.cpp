// The four table services of the root provider. Each service owns its
// server; releasing the last reference to the service frees the table.
#include <memory>

#include "ZUVI/details/HFTServices.h"
#include "hft/HFTServer.h"
#include "service-common/module_entry.h"

namespace DazedIver {

namespace {

// Second base of the four services. It makes the server named by the template argument and keeps
// it as an HFTServer, so one Provide works for the four tables.
template <class Server>
class TableService {
 protected:
  int32_t Provide(void*** out) { return server_->ProvideHFT(out); }

 private:
  // The server is made together with the service, but its table is not built until the first
  // ProvideHFT.
  std::shared_ptr<HFTServer> server_ = std::make_shared<Server>();
};

// TableService is a private base, so Provide stays hidden from users of the service and the public
// ProvideHFT forwards to it.
class DocmodelHFTServiceImpl : public SOImpl::CppDocmodelHFTServiceBase<DocmodelHFTServiceImpl>,
                               TableService<DocmodelHFTServer> {
 public:
  int32_t ProvideHFT(void*** out) { return Provide(out); }
};

class PDEReadHFTServiceImpl : public SOImpl::CppPDEReadHFTServiceBase<PDEReadHFTServiceImpl>,
                              TableService<PDEReadHFTServer> {
 public:
  int32_t ProvideHFT(void*** out) { return Provide(out); }
};

class PDEWriteHFTServiceImpl : public SOImpl::CppPDEWriteHFTServiceBase<PDEWriteHFTServiceImpl>,
                               TableService<PDEWriteHFTServer> {
 public:
  int32_t ProvideHFT(void*** out) { return Provide(out); }
};

class AcroFormHFTServiceImpl : public SOImpl::CppAcroFormHFTServiceBase<AcroFormHFTServiceImpl>,
                               TableService<AcroFormHFTServer> {
 public:
  int32_t ProvideHFT(void*** out) { return Provide(out); }
};

}  // namespace

}  // namespace DazedIver

// The registered string differs from the class name, so renaming a class does not change it.
SO_REGISTER_CLASS(DazedIver::DocmodelHFTServiceImpl, "DocmodelService");
SO_REGISTER_CLASS(DazedIver::PDEReadHFTServiceImpl, "PDEReadService");
SO_REGISTER_CLASS(DazedIver::PDEWriteHFTServiceImpl, "PDEWriteService");
SO_REGISTER_CLASS(DazedIver::AcroFormHFTServiceImpl, "AcroFormService");
