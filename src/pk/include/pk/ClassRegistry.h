// Classes by name: each registered class with the function that makes its
// instances, and the class methods of each. A method of a registered class
// can take the implementation of another's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"

namespace pk {

class PK_API ClassRegistry {
 public:
  using Creator = std::function<ui::Ref<ui::Object>()>;

  static ClassRegistry& Shared();

  // One class per name: false when the name is taken or cls is null.
  bool Register(const ui::Class* cls, Creator create, std::vector<ui::Method> classMethods = {});
  bool Has(const std::string& name) const;
  const ui::Class* Lookup(const std::string& name) const;
  // A new instance; null for a name not registered.
  ui::Ref<ui::Object> Create(const std::string& name) const;

  // The class method of that selector (searching the superclasses); null
  // when none.
  const ui::Method* ClassMethod(const std::string& className, const ui::Selector& selector) const;
  // Sends a class method: the implementation runs with a null self.
  // std::logic_error when the class has no such method.
  void InvokeClassMethod(const std::string& className, ui::Invocation& invocation) const;

  // Method a of class A takes the implementation of method b of class B.
  // False when a class is not registered or a method is missing (A must
  // declare a itself).
  bool ReplaceInstanceMethod(const std::string& classA, const ui::Selector& a, const std::string& classB,
                             const ui::Selector& b);
  bool ReplaceClassMethod(const std::string& classA, const ui::Selector& a, const std::string& classB,
                          const ui::Selector& b);

  ClassRegistry();
  ~ClassRegistry();
  ClassRegistry(const ClassRegistry&) = delete;
  ClassRegistry& operator=(const ClassRegistry&) = delete;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace pk
