/*
 * Runs NotificationCenter and Invocation against small hand-made classes whose instances write to
 * a shared log. Each test builds a centre, adds Listener objects of classes that differ in what
 * they adopt and implement, sends an invocation and compares the log, so both the receivers and
 * their order are checked. Listener::OnRemind is the method the centre reaches through the class
 * tables; it may also run an action, which lets a test change the observer list in mid-delivery.
 * Reference counts are checked along with the log, because the centre does not keep its observers
 * alive. The last test goes through the shared library's exported functions instead of the
 * constructor.
 */
#include "notice-hub/NotificationCenter.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>

using namespace ui;

namespace {

const Selector kOnRemind("onRemind:");
const Selector kOnClose("onClose");

const Protocol& Reminder() {
  // Allocated once and not deleted, so the address stays valid for the static classes that list it
  // and for every test that compares pointers with it.
  static Protocol* p = new Protocol("Reminder", {}, {{kOnRemind, "v@:@"}});
  return *p;
}

using Log = std::vector<std::string>;

// An observer that records what it receives and can act during a delivery.
class Listener : public Object {
 public:
  Listener(const Class* cls, std::string name, std::shared_ptr<Log> log)
      : Object(cls), name_(std::move(name)), log_(std::move(log)) {}
  // Empty unless a test sets it; OnRemind then skips it.
  std::function<void()> action;

  // The class tables below hold this function as the implementation of kOnRemind. The cast needs
  // self to be a Listener, which holds because the tests create only Listeners with those classes.
  static void OnRemind(Object* self, Invocation& inv) {
    auto* l = static_cast<Listener*>(self);
    // Indices 0 and 1 stand for self and the selector, so the first real argument is 2. The cast
    // matches the exact type: an argument stored as a string literal would throw
    // std::bad_any_cast, hence the std::string values in the tests.
    l->log_->push_back(l->name_ + ":" + std::any_cast<std::string>(inv.GetArgument(2)));
    inv.SetReturnValue(l->name_);
    // Runs last, so the log already has this delivery when the action frees or adds observers.
    if (l->action) l->action();
  }

 protected:
  // Protected, so an instance goes only through its reference count. The log member still exists
  // while this body runs, which makes the entry possible.
  ~Listener() override { log_->push_back("freed " + name_); }

 private:
  std::string name_;
  std::shared_ptr<Log> log_;
};

// Adopts the protocol and implements its optional method.
const Class* ListenerClass() {
  static const Class cls("Listener", Object::RootClass(), {{kOnRemind, "v@:@", &Listener::OnRemind}},
                         {&Reminder()});
  return &cls;
}
// Adopts the protocol without implementing the optional method.
const Class* SilentClass() {
  static const Class cls("Silent", Object::RootClass(), {}, {&Reminder()});
  return &cls;
}
// Implements the method without adopting any protocol.
const Class* StrangerClass() {
  static const Class cls("Stranger", Object::RootClass(), {{kOnRemind, "v@:@", &Listener::OnRemind}});
  return &cls;
}
// Inherits the method.
const Class* HeirClass() {
  // Its own table has only kOnClose, so kOnRemind can be found only by going on to the superclass.
  static const Class cls("Heir", ListenerClass(), {{kOnClose, "v@:", nullptr}});
  return &cls;
}

Ref<NotificationCenter> Center() {
  // The array takes non-const pointers, hence the cast. The local reference to it ends with this
  // function, so the centre has to hold the array itself.
  auto protocols = Array::WithObjects({const_cast<Protocol*>(&Reminder())});
  return Ref<NotificationCenter>::Adopt(new NotificationCenter(protocols.get()));
}

// The signature "v@:@" has three arguments, self, the selector and one object, so index 2 is the
// only one to fill.
Ref<Invocation> Remind(const std::string& what) {
  auto inv = Invocation::WithProtocol(&Reminder(), kOnRemind);
  inv->SetArgument(what, 2);
  return inv;
}

}  // namespace

TEST(NotificationCenter, ObserversAreChosenBySelectorNotByProtocol) {
  auto log = std::make_shared<Log>();
  auto center = Center();
  auto a = Ref<Listener>::Adopt(new Listener(ListenerClass(), "A", log));
  auto silent = Ref<Listener>::Adopt(new Listener(SilentClass(), "S", log));
  auto stranger = Ref<Listener>::Adopt(new Listener(StrangerClass(), "T", log));
  for (Object* o : {static_cast<Object*>(a.get()), static_cast<Object*>(silent.get()),
                    static_cast<Object*>(stranger.get())})
    center->AddObserver(o);

  auto inv = Remind("tick");
  center->NotifyObserversWith(inv.get(), &Reminder());
  EXPECT_EQ(*log, (Log{"A:tick", "T:tick"}));
  // One invocation for all: the last observer's return value stands.
  EXPECT_EQ(std::any_cast<std::string>(inv->ReturnValue()), "T");

  // The protocol argument does not filter: an unrelated protocol and null each reach the same two
  // observers, giving four entries in all.
  const Protocol unrelated("Unrelated", {{kOnClose, "v@:"}});
  log->clear();
  center->NotifyObserversWith(inv.get(), &unrelated);
  center->NotifyObserversWith(inv.get(), nullptr);
  EXPECT_EQ(*log, (Log{"A:tick", "T:tick", "A:tick", "T:tick"}));

  // Locals are destroyed in reverse order, the observers before the centre. As the centre does not
  // retain them, they are taken out while they still exist.
  for (Object* o : {static_cast<Object*>(a.get()), static_cast<Object*>(silent.get()),
                    static_cast<Object*>(stranger.get())})
    center->RemoveObserver(o);
}

TEST(NotificationCenter, DeliveryRunsFromASnapshot) {
  auto log = std::make_shared<Log>();
  auto center = Center();
  auto a = Ref<Listener>::Adopt(new Listener(ListenerClass(), "A", log));
  auto* b = new Listener(ListenerClass(), "B", log);  // the centre's user holds its only reference
  auto late = Ref<Listener>::Adopt(new Listener(ListenerClass(), "C", log));
  center->AddObserver(a.get());
  center->AddObserver(b);

  // A removes B and gives up B's last reference, and adds C.
  a->action = [&] {
    // The action runs again in the second delivery. By then b is null, and the early return
    // prevents a second release.
    if (b == nullptr) return;
    center->RemoveObserver(b);
    // Drops the test's reference during the delivery. The log shows "freed B" after "B:one", so
    // the delivery itself keeps B alive until it ends.
    b->Release();
    b = nullptr;
    center->AddObserver(late.get());
  };
  center->NotifyObserversWith(Remind("one").get(), &Reminder());
  // B still receives this delivery and is freed only after it; C waits.
  EXPECT_EQ(*log, (Log{"A:one", "B:one", "freed B"}));
  EXPECT_FALSE(center->HasObserver(b));

  log->clear();
  center->NotifyObserversWith(Remind("two").get(), &Reminder());
  EXPECT_EQ(*log, (Log{"A:two", "C:two"}));
  center->RemoveObserver(a.get());
  center->RemoveObserver(late.get());
}

TEST(NotificationCenter, ObserverSetHoldsByIdentityWithoutRetaining) {
  auto log = std::make_shared<Log>();
  auto center = Center();
  auto a = Ref<Listener>::Adopt(new Listener(ListenerClass(), "A", log));
  auto b = Ref<Listener>::Adopt(new Listener(HeirClass(), "B", log));
  // B comes first and twice: the duplicate is dropped and the order of first insertion stays, B
  // then A. Adding A again and adding null change nothing.
  center->AddObservers(Array::WithObjects({b.get(), a.get(), b.get()}).get());
  center->AddObserver(a.get());
  center->AddObserver(nullptr);
  // The temporary array is gone by now, so the single reference is the test's own and the centre
  // has added none.
  EXPECT_EQ(a->RetainCount(), 1u);
  auto observers = center->Observers();
  ASSERT_EQ(observers->Count(), 2u);
  EXPECT_EQ(observers->At(0), b.get());
  EXPECT_EQ(observers->At(1), a.get());
  EXPECT_EQ(a->RetainCount(), 2u);  // the array that was handed out holds one
  observers = Ref<Array>();

  center->NotifyObserversWith(Remind("x").get(), &Reminder());
  EXPECT_EQ(*log, (Log{"B:x", "A:x"}));  // B inherits the method

  auto stranger = Ref<Listener>::Adopt(new Listener(StrangerClass(), "T", log));
  center->RemoveObserver(stranger.get());  // not an observer: ignored
  EXPECT_TRUE(center->HasObserver(a.get()));
  EXPECT_FALSE(center->HasObserver(stranger.get()));
  center->RemoveObserver(a.get());
  center->RemoveObserver(b.get());
  EXPECT_EQ(center->Observers()->Count(), 0u);
}

TEST(NotificationCenter, Protocols) {
  auto center = Center();
  // Has the name but none of the methods, and still counts as present below: protocols are matched
  // by name, not by address or content.
  const Protocol sameName("Reminder", {});
  const Protocol other("Closer", {{kOnClose, "v@:"}});
  EXPECT_TRUE(center->HasProtocol(&Reminder()));
  EXPECT_TRUE(center->HasProtocol(&sameName));
  EXPECT_FALSE(center->HasProtocol(&other));
  EXPECT_FALSE(center->HasProtocol(nullptr));

  center->AddProtocols(Array::WithObjects({}).get());
  ASSERT_EQ(center->Protocols()->Count(), 1u);
  EXPECT_EQ(center->Protocols()->At(0), &Reminder());

  auto otherRef = Ref<Protocol>::Adopt(new Protocol("Closer", {{kOnClose, "v@:"}}));
  center->AddProtocols(Array::WithObjects({otherRef.get()}).get());
  ASSERT_EQ(center->Protocols()->Count(), 2u);
  EXPECT_EQ(center->Protocols()->At(1), otherRef.get());
  // This object was not added itself; another protocol named "Closer" was.
  EXPECT_TRUE(center->HasProtocol(&other));

  // A centre made without protocols can still be given some.
  auto bare = Ref<NotificationCenter>::Adopt(new NotificationCenter(nullptr));
  EXPECT_FALSE(bare->HasProtocol(&Reminder()));
  bare->AddProtocols(Array::WithObjects({const_cast<Protocol*>(&Reminder())}).get());
  EXPECT_TRUE(bare->HasProtocol(&Reminder()));
}

TEST(NotificationCenter, InvocationConstructors) {
  // Declares kOnClose twice with different return types, so the type that comes back tells which
  // list was searched first.
  const Protocol both("Both", {{kOnClose, "i@:"}}, {{kOnClose, "v@:"}, {kOnRemind, "v@:@"}});
  auto optional = Invocation::WithProtocol(&Reminder(), kOnRemind);  // no required declaration exists
  ASSERT_TRUE(optional);
  EXPECT_EQ(optional->GetSelector(), kOnRemind);
  EXPECT_EQ(optional->Target(), nullptr);
  EXPECT_EQ(optional->Signature().NumberOfArguments(), 3u);
  auto required = Invocation::WithProtocol(&both, kOnClose);
  ASSERT_TRUE(required);
  EXPECT_EQ(required->Signature().ReturnType(), "i");  // the required declaration comes first
  EXPECT_FALSE(Invocation::WithProtocol(&Reminder(), kOnClose));
  EXPECT_FALSE(Invocation::WithProtocol(nullptr, kOnClose));

  auto fromClass = Invocation::WithClass(HeirClass(), kOnRemind);  // found in the superclass
  ASSERT_TRUE(fromClass);
  EXPECT_EQ(fromClass->Signature().Types(), "v@:@");
  EXPECT_EQ(fromClass->Target(), nullptr);
  EXPECT_FALSE(Invocation::WithClass(SilentClass(), kOnRemind));

  auto log = std::make_shared<Log>();
  auto target = Ref<Listener>::Adopt(new Listener(ListenerClass(), "A", log));
  auto direct = Invocation::WithTarget(target.get(), kOnRemind);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->Target(), target.get());
  direct->SetArgument(std::string("now"), 2);
  direct->Invoke();
  EXPECT_EQ(*log, (Log{"A:now"}));
  // With three arguments, index 3 is one past the end.
  EXPECT_THROW(direct->SetArgument(1, 3), std::out_of_range);
  EXPECT_THROW(direct->SetArgument(1, 1), std::out_of_range);  // self and the selector are not arguments
  EXPECT_FALSE(Invocation::WithTarget(target.get(), kOnClose));
  EXPECT_FALSE(Invocation::WithTarget(nullptr, kOnRemind));

  // Sending to an object without the method is an error, to none a no-op.
  auto silent = Ref<Listener>::Adopt(new Listener(SilentClass(), "S", log));
  direct->SetTarget(silent.get());
  EXPECT_THROW(direct->Invoke(), std::logic_error);
  direct->SetTarget(nullptr);
  EXPECT_NO_THROW(direct->Invoke());
}

TEST(NotificationCenter, MethodSignaturesFromTypeEncodings) {
  // The expected count includes self and the selector, so the shortest readable encoding gives 2.
  // Digits as in "v16@0:8" are skipped, and a struct, a pointer to a struct or a quoted class name
  // belongs to one argument: "i@:{Point=dd}^v*" has self, selector, struct, pointer and string, 5.
  // An unclosed brace or a selector ahead of self makes the encoding unreadable.
  struct Row {
    const char* types;
    int arguments;  // -1: not readable
  } rows[] = {{"v@:", 2},      {"v@:@", 3},         {"v16@0:8", 2}, {"i@:{Point=dd}^v*", 5}, {"v@:^{Rect={P=dd}}", 3},
              {"", -1},        {"v", -1},           {"x@:", -1},    {"v@:{Point=dd", -1},    {"v:@", -1},
              {"@\"Cls\"@:", 2}, {"Vv@:", 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.types);
    auto sig = MethodSignature::WithObjCTypes(r.types);
    if (r.arguments < 0) {
      EXPECT_FALSE(sig.has_value());
    } else {
      ASSERT_TRUE(sig.has_value());
      EXPECT_EQ(sig->NumberOfArguments(), static_cast<std::size_t>(r.arguments));
    }
  }
}

TEST(NotificationCenter, ExportsCreateAndReleaseTheCentre) {
  const std::string lib = std::string(ORLO_STAGE_DIR) + "/Frameworks/notice-hub.so";
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_LOCAL keeps
  // the library's symbols out of the global scope, so the functions are fetched by name.
  void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto create = reinterpret_cast<CreateNotificationCenterWithProtocolsFn>(
      dlsym(handle, "CreateNotificationCenterWithProtocols"));
  auto release = reinterpret_cast<ReleaseNotificationCenterFn>(dlsym(handle, "ReleaseNotificationCenter"));
  ASSERT_TRUE(create && release);

  auto protocols = Array::WithObjects({const_cast<Protocol*>(&Reminder())});
  NotificationCenter* center = create(protocols.get());
  ASSERT_NE(center, nullptr);
  EXPECT_EQ(center->RetainCount(), 1u);
  // One reference is the test's, the other the centre's; it falls back to 1 after the release.
  EXPECT_EQ(protocols->RetainCount(), 2u);  // the centre holds the array
  EXPECT_TRUE(center->HasProtocol(&Reminder()));

  auto log = std::make_shared<Log>();
  auto a = Ref<Listener>::Adopt(new Listener(ListenerClass(), "A", log));
  center->AddObserver(a.get());
  center->NotifyObserversWith(Remind("via library").get(), &Reminder());
  EXPECT_EQ(*log, (Log{"A:via library"}));

  release(center);  // forgets the observer without a message
  EXPECT_EQ(protocols->RetainCount(), 1u);
  EXPECT_EQ(*log, (Log{"A:via library"}));
  EXPECT_EQ(a->RetainCount(), 1u);
  release(nullptr);
  // Comes last because the release function belongs to the library and cannot be called once it is
  // unloaded.
  dlclose(handle);
}
