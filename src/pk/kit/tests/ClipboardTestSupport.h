// The desktop hub's clipboard objects and the atoms of their formats, as the
// clipboard tests reach them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "support/HostServices.h"

namespace pk::test {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

inline Ptr<SLClipboard> NewClipboard() {
  auto hub = SP::GetServiceAs<SLMacServices>("SLMacServices");
  SLClipboard* clipboard = nullptr;
  EXPECT_EQ(hub->GetClipboard(&clipboard), 0);
  return Ptr<SLClipboard>::Attach(clipboard);
}

}  // namespace pk::test
