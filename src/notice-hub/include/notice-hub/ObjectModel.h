// A small message-dispatch object model for the user-interface modules:
// reference-counted objects whose classes answer selectors by name,
// protocols that declare required and optional methods, and invocations
// (a selector, its arguments and a target) that can be sent to any object
// that responds. Methods are virtual so that calls on an object made by one
// module run that module's code; an object is freed only by its own Release.
#pragma once

#include <any>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Invocation;
class Object;
class Protocol;

// A message name such as "onRemind:"; selectors with equal names are equal.
class Selector {
 public:
  Selector() = default;
  explicit Selector(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  bool IsNull() const { return name_.empty(); }
  friend bool operator==(const Selector&, const Selector&) = default;

 private:
  std::string name_;
};

// A method as a protocol or class declares it: its selector and its type
// encoding (return type, then self, the selector and the arguments).
struct MethodDescription {
  Selector name;
  std::string types;
};

// The types of a method's return value and arguments, read from a type
// encoding such as "v@:@" (returns nothing; self, selector, one object).
class MethodSignature {
 public:
  // None for an encoding that cannot be read.
  static std::optional<MethodSignature> WithObjCTypes(const std::string& types);
  // Self and the selector included.
  std::size_t NumberOfArguments() const { return arguments_.size(); }
  const std::string& ArgumentType(std::size_t index) const { return arguments_.at(index); }
  const std::string& ReturnType() const { return returnType_; }
  const std::string& Types() const { return types_; }

 private:
  std::string types_;
  std::string returnType_;
  std::vector<std::string> arguments_;
};

using Implementation = void (*)(Object* self, Invocation& invocation);

struct Method {
  Selector name;
  std::string types;
  Implementation imp = nullptr;
};

// A class: its instance methods, its superclass and the protocols it adopts.
// Classes are static descriptions that outlive their instances.
class Class {
 public:
  Class(std::string name, const Class* superclass, std::vector<Method> methods,
        std::vector<const Protocol*> protocols = {})
      : name_(std::move(name)), superclass_(superclass), methods_(std::move(methods)),
        protocols_(std::move(protocols)) {}

  const std::string& Name() const { return name_; }
  const Class* Superclass() const { return superclass_; }
  // Searches the superclasses too; null when no class of the chain has it.
  const Method* GetInstanceMethod(const Selector& selector) const;
  bool ConformsTo(const Protocol* protocol) const;
  // Gives a method this class itself declares another implementation (a
  // class is a static description, so this works on a const one); false
  // when the class does not declare the selector. Done while no other
  // thread sends messages to the class's objects (at start-up).
  bool SetInstanceMethodImplementation(const Selector& selector, Implementation imp) const;

 private:
  std::string name_;
  const Class* superclass_;
  mutable std::vector<Method> methods_;
  std::vector<const Protocol*> protocols_;
};

class Object {
 public:
  // The root class: no methods, no protocols.
  static const Class* RootClass();

  // A new object holds one reference, its creator's.
  explicit Object(const Class* cls = RootClass()) : class_(cls) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  virtual Object* Retain();
  // Frees the object when the last reference goes.
  virtual void Release();
  unsigned long RetainCount() const { return refs_.load(); }

  const Class* GetClass() const { return class_; }
  virtual bool RespondsToSelector(const Selector& selector) const;
  virtual bool ConformsToProtocol(const Protocol* protocol) const;
  // None when the object does not respond to the selector.
  virtual std::optional<MethodSignature> MethodSignatureForSelector(const Selector& selector) const;
  // The protocol this object is, if it is one.
  virtual const Protocol* AsProtocol() const { return nullptr; }

 protected:
  virtual ~Object() = default;

 private:
  std::atomic<unsigned long> refs_{1};
  const Class* class_;
};

// Holds one reference; Adopt takes over the reference a creator returns.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* p) : p_(p) {
    if (p_) p_->Retain();
  }
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Gives the reference to the caller.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

// A named set of method declarations. Protocols are equal when they are the
// same object or carry the same name.
class Protocol : public Object {
 public:
  Protocol(std::string name, std::vector<MethodDescription> required, std::vector<MethodDescription> optional = {},
           std::vector<const Protocol*> adopted = {});

  const std::string& Name() const { return name_; }
  // The instance method of that selector among the required or the optional
  // declarations of this protocol and those it adopts.
  virtual std::optional<MethodDescription> GetMethodDescription(const Selector& selector, bool required) const;
  virtual bool IsEqual(const Protocol* other) const;
  // This protocol, or one it adopts, equals other.
  virtual bool ConformsTo(const Protocol* other) const;
  const Protocol* AsProtocol() const override { return this; }

 private:
  std::string name_;
  std::vector<MethodDescription> required_;
  std::vector<MethodDescription> optional_;
  std::vector<const Protocol*> adopted_;
};

// An immutable array that holds a reference to each element.
class Array : public Object {
 public:
  static Ref<Array> WithObjects(const std::vector<Object*>& objects);

  virtual std::size_t Count() const { return items_.size(); }
  // Raises std::out_of_range beyond the end.
  virtual Object* At(std::size_t index) const { return items_.at(index).get(); }
  virtual Ref<Array> ArrayByAddingObjectsFromArray(const Array* other) const;

 private:
  Array();
  std::vector<Ref<Object>> items_;
};

// A message ready to send: a selector, its arguments and a return value,
// typed by a method signature, and a target that is not retained.
class Invocation : public Object {
 public:
  static Ref<Invocation> WithMethodSignature(const MethodSignature& signature);
  // The target's signature for the selector, target and selector set; null
  // when the target is null or does not respond.
  static Ref<Invocation> WithTarget(Object* target, const Selector& selector);
  // The class's instance method for the selector; no target. Null when none.
  static Ref<Invocation> WithClass(const Class* cls, const Selector& selector);
  // The protocol's required, else optional, declaration; no target. Null when none.
  static Ref<Invocation> WithProtocol(const Protocol* protocol, const Selector& selector);

  const MethodSignature& Signature() const { return signature_; }
  virtual const Selector& GetSelector() const { return selector_; }
  virtual void SetSelector(const Selector& selector) { selector_ = selector; }
  virtual Object* Target() const { return target_; }
  virtual void SetTarget(Object* target) { target_ = target; }
  // Arguments count from 2, after self and the selector; raises
  // std::out_of_range for an index the signature does not have.
  virtual void SetArgument(std::any value, std::size_t index);
  virtual const std::any& GetArgument(std::size_t index) const;
  virtual void SetReturnValue(std::any value) { returnValue_ = std::move(value); }
  virtual const std::any& ReturnValue() const { return returnValue_; }
  // Sends the message to the target; a null target receives nothing. A
  // target without the method raises std::logic_error.
  virtual void Invoke();

 private:
  explicit Invocation(MethodSignature signature);
  MethodSignature signature_;
  Selector selector_;
  Object* target_ = nullptr;
  std::vector<std::any> arguments_;
  std::any returnValue_;
};

}  // namespace ui
