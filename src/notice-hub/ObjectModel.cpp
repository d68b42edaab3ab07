/*
 * Looks up methods by selector name and sends invocations through what it finds. A class is
 * searched before its superclass, so the nearest declaration wins. Type encodings are parsed into
 * a MethodSignature, which fixes how many argument slots an Invocation has; a missing selector or
 * an unreadable encoding gives a null Ref instead of an invocation. Invoke looks the selector up
 * again on the target's class, so it uses the implementation in place at the time of sending.
 */
#include "notice-hub/ObjectModel.h"

#include <cctype>
#include <stdexcept>

namespace ui {

namespace {

// Reads one type of an encoding at pos and moves past it and the offset
// digits that may follow; false when the encoding is malformed.
bool ReadType(const std::string& s, std::size_t& pos, std::string& out) {
  const std::size_t begin = pos;
  // Qualifiers stay in the text handed out, because begin lies before them: "Vv16" gives "Vv".
  static const std::string kQualifiers = "rnNoORVA";
  while (pos < s.size() && kQualifiers.find(s[pos]) != std::string::npos) ++pos;
  if (pos >= s.size()) return false;
  const char c = s[pos];
  static const std::string kSimple = "cislqCISLQfdBv*#:?@";
  if (c == '^') {
    ++pos;
    std::string pointee;
    if (!ReadType(s, pos, pointee)) return false;
  } else if (c == '{' || c == '(' || c == '[') {
    const char close = c == '{' ? '}' : c == '(' ? ')' : ']';
    // Nested aggregates are skipped as part of the outer type: in "{a=i{b=c}}" the depth goes 1,
    // 2, 1, 0 and the loop stops at the last brace.
    int depth = 0;
    for (; pos < s.size(); ++pos) {
      if (s[pos] == '{' || s[pos] == '(' || s[pos] == '[') ++depth;
      if (s[pos] == '}' || s[pos] == ')' || s[pos] == ']') --depth;
      if (depth == 0) break;
    }
    if (pos >= s.size() || s[pos] != close) return false;
    ++pos;
  } else if (kSimple.find(c) != std::string::npos) {
    ++pos;
    if (c == '@' && pos < s.size() && s[pos] == '"') {  // a class name in quotes
      const std::size_t end = s.find('"', pos + 1);
      if (end == std::string::npos) return false;
      pos = end + 1;
    }
  } else {
    return false;
  }
  out = s.substr(begin, pos - begin);
  while (pos < s.size() && (std::isdigit(static_cast<unsigned char>(s[pos])) || s[pos] == '-')) ++pos;
  return true;
}

}  // namespace

// For "v24@0:8@16" the return type is "v" and the arguments are "@", ":" and "@"; the numbers are
// dropped. One piece that cannot be read rejects the whole encoding.
std::optional<MethodSignature> MethodSignature::WithObjCTypes(const std::string& types) {
  MethodSignature sig;
  sig.types_ = types;
  std::size_t pos = 0;
  if (!ReadType(types, pos, sig.returnType_)) return std::nullopt;
  while (pos < types.size()) {
    std::string arg;
    if (!ReadType(types, pos, arg)) return std::nullopt;
    sig.arguments_.push_back(std::move(arg));
  }
  // Every method takes self and its selector.
  if (sig.arguments_.size() < 2 || sig.arguments_[0] != "@" || sig.arguments_[1] != ":") return std::nullopt;
  return sig;
}

const Method* Class::GetInstanceMethod(const Selector& selector) const {
  for (const Class* c = this; c != nullptr; c = c->superclass_) {
    for (const Method& m : c->methods_) {
      if (m.name == selector) return &m;
    }
  }
  return nullptr;
}

// Searches this class's own table only, so an inherited method cannot be replaced through a
// subclass. The entry is changed in place: pointers from GetInstanceMethod stay valid, and
// subclasses that inherit the method get the new implementation too.
bool Class::SetInstanceMethodImplementation(const Selector& selector, Implementation imp) const {
  for (Method& m : methods_) {
    if (m.name == selector) {
      m.imp = imp;
      return true;
    }
  }
  return false;
}

bool Class::ConformsTo(const Protocol* protocol) const {
  if (protocol == nullptr) return false;
  for (const Class* c = this; c != nullptr; c = c->superclass_) {
    for (const Protocol* p : c->protocols_) {
      if (p->ConformsTo(protocol)) return true;
    }
  }
  return false;
}

const Class* Object::RootClass() {
  static const Class root("Object", nullptr, {});
  return &root;
}

Object* Object::Retain() {
  refs_.fetch_add(1);
  return this;
}

void Object::Release() {
  // fetch_sub returns the count before the subtraction, so 1 means that this call dropped the last
  // reference. The step is atomic, so two threads releasing together cannot both see it.
  if (refs_.fetch_sub(1) == 1) delete this;
}

bool Object::RespondsToSelector(const Selector& selector) const {
  return class_ != nullptr && class_->GetInstanceMethod(selector) != nullptr;
}

bool Object::ConformsToProtocol(const Protocol* protocol) const {
  return class_ != nullptr && class_->ConformsTo(protocol);
}

std::optional<MethodSignature> Object::MethodSignatureForSelector(const Selector& selector) const {
  const Method* m = class_ != nullptr ? class_->GetInstanceMethod(selector) : nullptr;
  if (m == nullptr) return std::nullopt;
  return MethodSignature::WithObjCTypes(m->types);
}

Protocol::Protocol(std::string name, std::vector<MethodDescription> required, std::vector<MethodDescription> optional,
                   std::vector<const Protocol*> adopted)
    : name_(std::move(name)), required_(std::move(required)), optional_(std::move(optional)),
      adopted_(std::move(adopted)) {}

// The protocol's own declarations come first, then those of the adopted ones, depth first. The
// required flag is passed down, so a search for required methods never returns an optional one.
std::optional<MethodDescription> Protocol::GetMethodDescription(const Selector& selector, bool required) const {
  for (const MethodDescription& d : required ? required_ : optional_) {
    if (d.name == selector) return d;
  }
  for (const Protocol* p : adopted_) {
    if (auto d = p->GetMethodDescription(selector, required)) return d;
  }
  return std::nullopt;
}

bool Protocol::IsEqual(const Protocol* other) const { return other == this || (other && other->Name() == name_); }

bool Protocol::ConformsTo(const Protocol* other) const {
  if (IsEqual(other)) return true;
  for (const Protocol* p : adopted_) {
    if (p->ConformsTo(other)) return true;
  }
  return false;
}

namespace {
const Class* ArrayClass() {
  static const Class cls("Array", Object::RootClass(), {});
  return &cls;
}
const Class* InvocationClass() {
  static const Class cls("Invocation", Object::RootClass(), {});
  return &cls;
}
}  // namespace

Array::Array() : Object(ArrayClass()) {}

Ref<Array> Array::WithObjects(const std::vector<Object*>& objects) {
  // A new object already counts one reference. Adopt takes that one over; Ref's plain constructor
  // would add a second, and the array would never be freed.
  auto a = Ref<Array>::Adopt(new Array());
  for (Object* o : objects) {
    // On a throw, the local Ref frees the new array, which releases the elements retained so far.
    if (o == nullptr) throw std::invalid_argument("an array cannot hold null");
    a->items_.emplace_back(o);
  }
  return a;
}

Ref<Array> Array::ArrayByAddingObjectsFromArray(const Array* other) const {
  auto a = Ref<Array>::Adopt(new Array());
  a->items_ = items_;
  if (other != nullptr) {
    for (std::size_t i = 0; i < other->Count(); ++i) a->items_.emplace_back(other->At(i));
  }
  return a;
}

// signature_ is declared before arguments_, so it is already set when the slots are counted, while
// the parameter has been moved from. Slots 0 and 1 stand for self and the selector and stay empty,
// so that an index matches its place in the signature.
Invocation::Invocation(MethodSignature signature)
    : Object(InvocationClass()), signature_(std::move(signature)), arguments_(signature_.NumberOfArguments()) {}

Ref<Invocation> Invocation::WithMethodSignature(const MethodSignature& signature) {
  return Ref<Invocation>::Adopt(new Invocation(signature));
}

Ref<Invocation> Invocation::WithTarget(Object* target, const Selector& selector) {
  if (target == nullptr) return {};
  // Asks the object and not its class, so an override of MethodSignatureForSelector takes effect.
  auto sig = target->MethodSignatureForSelector(selector);
  if (!sig) return {};
  auto inv = WithMethodSignature(*sig);
  inv->SetTarget(target);
  inv->SetSelector(selector);
  return inv;
}

Ref<Invocation> Invocation::WithClass(const Class* cls, const Selector& selector) {
  const Method* m = cls != nullptr ? cls->GetInstanceMethod(selector) : nullptr;
  if (m == nullptr || m->name.IsNull()) return {};
  auto sig = MethodSignature::WithObjCTypes(m->types);
  if (!sig) return {};
  auto inv = WithMethodSignature(*sig);
  inv->SetSelector(selector);
  return inv;
}

Ref<Invocation> Invocation::WithProtocol(const Protocol* protocol, const Selector& selector) {
  if (protocol == nullptr) return {};
  auto d = protocol->GetMethodDescription(selector, true);
  if (!d) d = protocol->GetMethodDescription(selector, false);
  if (!d) return {};
  auto sig = MethodSignature::WithObjCTypes(d->types);
  if (!sig) return {};
  auto inv = WithMethodSignature(*sig);
  inv->SetSelector(selector);
  return inv;
}

void Invocation::SetArgument(std::any value, std::size_t index) {
  // With the signature "v@:@" there are three slots, so 2 is the only index accepted.
  if (index < 2 || index >= arguments_.size()) throw std::out_of_range("argument index out of range");
  arguments_[index] = std::move(value);
}

const std::any& Invocation::GetArgument(std::size_t index) const {
  if (index < 2 || index >= arguments_.size()) throw std::out_of_range("argument index out of range");
  return arguments_[index];
}

void Invocation::Invoke() {
  if (target_ == nullptr) return;
  const Class* cls = target_->GetClass();
  const Method* m = cls != nullptr ? cls->GetInstanceMethod(selector_) : nullptr;
  // A method declared with a null implementation ends here too, although RespondsToSelector
  // answers true for it.
  if (m == nullptr || m->imp == nullptr)
    throw std::logic_error("unrecognized selector sent to instance: " + selector_.Name());
  m->imp(target_, *this);
}

}  // namespace ui
