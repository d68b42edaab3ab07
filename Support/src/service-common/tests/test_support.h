// Loading the fixture modules and creating their objects by class name.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "service-common/module_entry.h"
#include "service-common/service_object_impl.h"
#include "support-proxy/atoms.h"
#include "support-proxy/dll_module.h"

namespace sotest {

struct FixtureModule {
  DllModule* module = nullptr;
  CreateServiceObjectProc create = nullptr;
  ReflectServiceObjectInfoProc reflect = nullptr;
};

// Loaded once and kept for the life of the process: objects and error
// records may refer to a module's code until the end.
inline const FixtureModule& Fixture(const std::string& name) {
  static auto* modules = new std::map<std::string, FixtureModule>;
  auto it = modules->find(name);
  if (it != modules->end()) return it->second;
  FixtureModule m;
  m.module = new DllModule(std::string(ORLO_STAGE_DIR) + "/tests/fixtures/" + name + ".so");
  if (m.module->IsLoaded()) {
    m.create = m.module->GetProcAs<CreateServiceObjectProc>("CreateServiceObject");
    m.reflect = m.module->GetProcAs<ReflectServiceObjectInfoProc>("ReflectServiceObjectInfo");
  }
  return (*modules)[name] = m;
}

inline uint32_t Atom(const char* text) {
  uint32_t atom = SL::kNoAtom;
  EXPECT_EQ(SLGetAtomFromString(text, &atom), 0);
  return atom;
}

inline uint32_t Hash(const char* text) { return SODetails::HashName(text); }

// An object of `className` from fixture module `module`, as an I.
template <class I>
SODetails::BasicServiceObjectPtr<I> Create(const std::string& module, const char* className) {
  const FixtureModule& m = Fixture(module);
  if (!m.create) {
    ADD_FAILURE() << "fixture " << module << " not loaded";
    return {};
  }
  ServiceObject* raw = nullptr;
  EXPECT_EQ(m.create(Atom(className), &raw), 0) << className;
  return SODetails::BasicServiceObjectPtr<I>::Attach(static_cast<I*>(raw));
}

}  // namespace sotest
