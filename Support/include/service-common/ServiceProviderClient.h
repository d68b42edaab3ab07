// The one way a module gets a service object by name: through the provider
// library it links, turning a failed lookup into a ServiceObjectException.
#pragma once

#include <cstdint>
#include <string>

#include "service-common/ServiceProvider.h"
#include "service-common/service_object.h"
#include "support-proxy/atoms.h"

namespace SP {

using ServiceObjectPtr = SODetails::BasicServiceObjectPtr<ServiceObject>;

// Never throws; the result and the extra value go to the out pointers when given.
ServiceObjectPtr GetService_NoThrow(uint32_t atom, int* result, unsigned* extra);
ServiceObjectPtr GetService(uint32_t atom);
ServiceObjectPtr GetService(const char* name);

// Returns for 0 and throws for any other provider result.
void _CheckServiceProviderApiResult(int result, unsigned extra, const wchar_t* function);

// A typed lookup: the object must carry the interface's signature.
template <class I>
SODetails::BasicServiceObjectPtr<I> GetServiceAs(const char* name) {
  ServiceObjectPtr object = GetService(name);
  uint32_t hash = 0;
  CalculateSequenceHash(I::kInterfaceName, static_cast<uint32_t>(std::char_traits<char>::length(I::kInterfaceName)),
                        &hash);
  if (!object || object->so_signature != hash) return {};
  return SODetails::BasicServiceObjectPtr<I>(static_cast<I*>(object.get()));
}

}  // namespace SP
