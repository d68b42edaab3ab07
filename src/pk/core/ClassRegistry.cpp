#include "pk/ClassRegistry.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace pk {

namespace {

struct Entry {
  const ui::Class* cls;
  ClassRegistry::Creator create;
  std::vector<ui::Method> classMethods;
};

}  // namespace

struct ClassRegistry::Impl {
  mutable std::mutex mutex;
  std::map<std::string, Entry> classes;

  // Callers hold the mutex.
  const Entry* Find(const std::string& name) const {
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : &it->second;
  }
  Entry* Find(const std::string& name) {
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : &it->second;
  }
  // The class method of that selector on the class or its superclasses.
  const ui::Method* FindClassMethod(const std::string& name, const ui::Selector& selector) const {
    for (const Entry* e = Find(name); e != nullptr;) {
      for (const ui::Method& m : e->classMethods) {
        if (m.name == selector) return &m;
      }
      const ui::Class* super = e->cls->Superclass();
      e = super ? Find(super->Name()) : nullptr;
    }
    return nullptr;
  }
};

ClassRegistry::ClassRegistry() : impl_(new Impl()) {}

ClassRegistry::~ClassRegistry() { delete impl_; }

ClassRegistry& ClassRegistry::Shared() {
  static ClassRegistry* registry = new ClassRegistry();
  return *registry;
}

bool ClassRegistry::Register(const ui::Class* cls, Creator create, std::vector<ui::Method> classMethods) {
  if (cls == nullptr) return false;
  std::lock_guard lock(impl_->mutex);
  return impl_->classes.emplace(cls->Name(), Entry{cls, std::move(create), std::move(classMethods)}).second;
}

bool ClassRegistry::Has(const std::string& name) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->Find(name) != nullptr;
}

const ui::Class* ClassRegistry::Lookup(const std::string& name) const {
  std::lock_guard lock(impl_->mutex);
  const Entry* e = impl_->Find(name);
  return e ? e->cls : nullptr;
}

ui::Ref<ui::Object> ClassRegistry::Create(const std::string& name) const {
  Creator create;
  {
    std::lock_guard lock(impl_->mutex);
    const Entry* e = impl_->Find(name);
    if (e == nullptr || !e->create) return {};
    create = e->create;
  }
  return create();
}

const ui::Method* ClassRegistry::ClassMethod(const std::string& className, const ui::Selector& selector) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->FindClassMethod(className, selector);
}

void ClassRegistry::InvokeClassMethod(const std::string& className, ui::Invocation& invocation) const {
  ui::Implementation imp = nullptr;
  {
    std::lock_guard lock(impl_->mutex);
    const ui::Method* m = impl_->FindClassMethod(className, invocation.GetSelector());
    if (m != nullptr) imp = m->imp;
  }
  if (imp == nullptr)
    throw std::logic_error("the class " + className + " has no class method " + invocation.GetSelector().Name());
  imp(nullptr, invocation);
}

bool ClassRegistry::ReplaceInstanceMethod(const std::string& classA, const ui::Selector& a, const std::string& classB,
                                          const ui::Selector& b) {
  std::lock_guard lock(impl_->mutex);
  const Entry* ea = impl_->Find(classA);
  const Entry* eb = impl_->Find(classB);
  if (ea == nullptr || eb == nullptr) return false;
  const ui::Method* mb = eb->cls->GetInstanceMethod(b);
  if (mb == nullptr || mb->imp == nullptr) return false;
  return ea->cls->SetInstanceMethodImplementation(a, mb->imp);
}

bool ClassRegistry::ReplaceClassMethod(const std::string& classA, const ui::Selector& a, const std::string& classB,
                                       const ui::Selector& b) {
  std::lock_guard lock(impl_->mutex);
  Entry* ea = impl_->Find(classA);
  if (ea == nullptr || impl_->Find(classB) == nullptr) return false;
  const ui::Method* mb = impl_->FindClassMethod(classB, b);
  if (mb == nullptr || mb->imp == nullptr) return false;
  for (ui::Method& m : ea->classMethods) {
    if (m.name == a) {
      m.imp = mb->imp;
      return true;
    }
  }
  return false;
}

}  // namespace pk
