/*
 * Fetches service objects from the service provider by atom or by name and turns the provider's
 * result codes into exceptions. GetService_NoThrow makes the actual call; the throwing versions
 * build on it, and the one by name adds that name to the message.
 */
#include "service-common/ServiceProviderClient.h"

#include <boost/format.hpp>

#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

namespace SP {

namespace {
constexpr const char* kClientFile = __FILE__;
}

// Both out parameters may be null. On success the returned pointer takes over the provider's
// reference.
ServiceObjectPtr GetService_NoThrow(uint32_t atom, int* result, unsigned* extra) {
  ServiceObject* object = nullptr;
  unsigned local_extra = 0;
  const int rc = ServiceProviderGetServiceObject(atom, &object, &local_extra);
  if (result) *result = rc;
  if (extra) *extra = local_extra;
  if (rc != 0) {
    // An object that comes with a failure code still has to be released, as no pointer takes it
    // over.
    if (object && object->so_Release) object->so_Release(object);
    return {};
  }
  return ServiceObjectPtr::Attach(object);
}

void _CheckServiceProviderApiResult(int result, unsigned, const wchar_t*) {
  if (result == 0) return;
  std::wstring message;
  // These fixed numbers become the exception's line, one per case, so they do not move when this
  // file is edited. Code 0x10005 reports 67, an unlisted code 61.
  uint32_t line = 61;
  switch (result) {
    case 0x10005:
      message = L"service is not supported by the corresponding module.\n", line = 67;
      break;
    case 0x10006:
      message = L"service object factory function failed.\n", line = 73;
      break;
    case 0x10007:
      message = L"there are no public service objects in corresponding module.\n", line = 79;
      break;
    case 0x10008:
      message = L"corresponding service is not supported by the service provider.\n", line = 85;
      break;
    case 0x10009:
      message = L"the service provider cannot find corresponding module to create service object.\n", line = 105;
      break;
    case 0x1000A:
      message =
          L"the service provider cannot find corresponding factory function in the module to create service "
          L"object. ",
      line = 125;
      break;
    default:
      message = (boost::wformat(L"\"ServiceProviderGetServiceObject()\" call failed with code %1%.\n") % result).str();
      break;
  }
  throw ServiceObjectException(result, message, "_CheckServiceProviderApiResult", kClientFile, line);
}

ServiceObjectPtr GetService(uint32_t atom) {
  // Code 0 is not proof of an object: a null one passes the check and comes back as an empty
  // pointer, so callers test for it.
  int result = 0;
  unsigned extra = 0;
  ServiceObjectPtr object = GetService_NoThrow(atom, &result, &extra);
  _CheckServiceProviderApiResult(result, extra, L"ServiceProviderGetServiceObject()");
  return object;
}

ServiceObjectPtr GetService(const char* name) {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString(name, &atom);
  try {
    return GetService(atom);
  } catch (const ServiceObjectException& e) {
    // Only the text is new. Code, function, file and line come from the innermost exception, so
    // callers can still tell the cases apart. For "Logger" and 0x10008 the text starts "Fail to
    // query Logger service object: corresponding service is not supported".
    const ServiceObjectException& inner = e.Innermost();
    const std::wstring text =
        (boost::wformat(L"Fail to query %1% service object: %2%") % conv::a2w(name ? name : "") % inner.GetMessage())
            .str();
    throw ServiceObjectException(inner.GetCode(), text, inner.GetFunction(), inner.GetFile(), inner.GetLine());
  }
}

}  // namespace SP
