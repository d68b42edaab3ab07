// Composite edit objects, the composite factory and its multi-select item.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>

#include "CompositeEditObject.h"
#include "EditObjectSupport.h"
#include "DocumentViewStub.h"
#include "service-common/module_entry.h"

namespace {

using ect::Ptr;
using ect::TestObject;
using edit::EditObjects;

using ect::CodeOf;
using ect::TestSelection;

class TestView : public pdview::DocumentViewStub<TestView> {
 public:
  static Ptr<BLDocumentView> Make() {
    return Ptr<BLDocumentView>::Attach(static_cast<BLDocumentView*>(CreateInstance().Detach()));
  }
  static TestView* Of(const Ptr<BLDocumentView>& v) { return static_cast<TestView*>(v.get()); }
  int32_t GetSelection(BLSelection** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Ptr<BLSelection>(selection).Detach();
    return SOResult::kOk;
  }
  Ptr<BLSelection> selection;
};

// An item that answers with the objects it was given, or with a code.
class TestItem : public SOImpl::CppBLCompositeEditObjectFactoryItemBase<TestItem> {
 public:
  TestItem(EditObjects objects, int32_t code) : objects_(std::move(objects)), code_(code) {}
  static Ptr<BLCompositeEditObjectFactoryItem> Make(EditObjects objects, int32_t code = SOResult::kOk) {
    return Ptr<BLCompositeEditObjectFactoryItem>::Attach(
        static_cast<BLCompositeEditObjectFactoryItem*>(CreateInstance(std::move(objects), code).Detach()));
  }
  int32_t CreateCompositeEditObjectForPage(BLDocument*, unsigned, BLCompositeEditObject** out) {
    if (code_ != SOResult::kOk) return code_;
    auto list = boost::make_shared<EditObjects>(objects_);
    *out = CreateCompositeEditObjectByData(list).Detach();
    return SOResult::kOk;
  }
  int32_t GetSelectedObjectsOnPage(BLDocumentView*, unsigned, BLCompositeEditObject** out) {
    ++selectedAsked;
    *out = CreateCompositeEditObject().Detach();
    return SOResult::kNotPresent;
  }
  int selectedAsked = 0;

 private:
  EditObjects objects_;
  int32_t code_;
};

// A composite that lacks its count, or whose entry at `missing` is empty.
class BrokenComposite : public SOImpl::CppBLCompositeEditObjectBase<BrokenComposite> {
 public:
  BrokenComposite(bool hasCount, unsigned count, unsigned missing, EditObjects objects)
      : hasCount_(hasCount), count_(count), missing_(missing), objects_(std::move(objects)) {}
  static Ptr<BLCompositeEditObject> Make(bool hasCount, unsigned count, unsigned missing, EditObjects objects = {}) {
    return Ptr<BLCompositeEditObject>::Attach(static_cast<BLCompositeEditObject*>(
        CreateInstance(hasCount, count, missing, std::move(objects)).Detach()));
  }
  int32_t GetCount(unsigned* out) {
    if (!hasCount_) return SOResult::kNotPresent;
    *out = count_;
    return SOResult::kOk;
  }
  int32_t Get(unsigned index, EditCoreObject** out) {
    if (index == missing_ || index >= objects_.size()) return SOResult::kNotPresent;
    *out = Ptr<EditCoreObject>(objects_[index]).Detach();
    return SOResult::kOk;
  }
  int32_t Push(EditCoreObject*) { return SOResult::kNotPresent; }

 private:
  bool hasCount_;
  unsigned count_;
  unsigned missing_;
  EditObjects objects_;
};

unsigned CountOf(BLCompositeEditObject* composite) {
  unsigned count = BL::kNoValue;
  composite->GetCount(&count);
  return count;
}

Ptr<EditCoreObject> EntryOf(BLCompositeEditObject* composite, unsigned index) {
  EditCoreObject* raw = nullptr;
  composite->Get(index, &raw);
  return Ptr<EditCoreObject>::Attach(raw);
}

class Composites : public ect::FixturePage {
 protected:
  void SetUp() override {
    FixturePage::SetUp();
    for (auto& element : elements) {
      objects.push_back(TestObject::Make(document, 0, element, ect::Atom(BL::kTransformType)));
    }
    ASSERT_GE(objects.size(), 3u);
  }
  Ptr<BLCompositeEditObjectFactory> NewFactory() {
    return Ptr<BLCompositeEditObjectFactory>::Attach(
        static_cast<BLCompositeEditObjectFactory*>(BLCompositeEditObjectFactoryImpl::CreateInstance().Detach()));
  }

  EditObjects objects;
};

TEST_F(Composites, CountGetAndPush) {
  auto composite = CreateCompositeEditObject();
  EditCoreObject* untouched = objects[2].get();
  EditCoreObject* out = untouched;
  // Index equal to the count, on an empty composite and on a full one.
  EXPECT_EQ(CodeOf([&] { return composite->Get(0u, &out); }), SOResult::kIndexOutOfRange);
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(composite->Push(objects[0].get()), SOResult::kOk);
  EXPECT_EQ(composite->Push(objects[0].get()), SOResult::kOk);
  EXPECT_EQ(composite->Push(objects[1].get()), SOResult::kOk);
  EXPECT_EQ(CodeOf([&] { return composite->Push(static_cast<EditCoreObject*>(nullptr)); }),
            SOResult::kInvalidArgument);
  EXPECT_EQ(CountOf(composite.get()), 3u);
  EXPECT_EQ(EntryOf(composite.get(), 0).get(), objects[0].get());
  EXPECT_EQ(EntryOf(composite.get(), 1).get(), objects[0].get());
  EXPECT_EQ(EntryOf(composite.get(), 2).get(), objects[1].get());
  try {
    composite->Get(3u, &out);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetMessage(), L"BLCompositeEditObject::Get() failed, code: 9");
  }
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(CodeOf([&] { return composite->GetCount(static_cast<unsigned*>(nullptr)); }), SOResult::kInvalidArgument);
  EXPECT_EQ(CodeOf([&] { return composite->Get(0u, static_cast<EditCoreObject**>(nullptr)); }),
            SOResult::kInvalidArgument);
  // A composite always has a list.
  try {
    BLCompositeEditObjectImpl::CreateInstance(edit::EditObjectsPtr());
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 2u);
    EXPECT_EQ(e.GetMessage(), L"Not initialized");
    EXPECT_EQ(e.GetFunction(), "BLCompositeEditObjectImpl");
  }
}

TEST_F(Composites, ACompositeSharesItsListBothWays) {
  auto list = MakeCompositeEditObjectData();
  list->push_back(objects[0]);
  auto composite = CreateCompositeEditObjectByData(list);
  EXPECT_EQ(CountOf(composite.get()), 1u);
  list->push_back(objects[1]);
  EXPECT_EQ(CountOf(composite.get()), 2u);
  composite->Push(objects[2].get());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[2].get(), objects[2].get());
  // The list outlives its first holder.
  list.reset();
  EXPECT_EQ(EntryOf(composite.get(), 2).get(), objects[2].get());
}

TEST_F(Composites, CopyingIntoAList) {
  EditObjects list{objects[2]};
  BL::CopyFromCompositeToEditObjectStore(CreateCompositeEditObject().get(), list, true);
  EXPECT_EQ(list.size(), 1u);
  auto composite = CreateCompositeEditObject();
  composite->Push(objects[0].get());
  composite->Push(objects[1].get());
  BL::CopyFromCompositeToEditObjectStore(composite.get(), list, false);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].get(), objects[2].get());
  EXPECT_EQ(list[1].get(), objects[0].get());
  EXPECT_EQ(list[2].get(), objects[1].get());

  const struct {
    const char* name;
    Ptr<BLCompositeEditObject> composite;
    std::size_t appended;
  } broken[] = {
      {"no count", BrokenComposite::Make(false, 0, 0), 0},
      {"an empty entry", BrokenComposite::Make(true, 3, 1, {objects[0], objects[1], objects[2]}), 1},
      // A count that no list could hold: refused at the first missing
      // entry, without reserving room for it.
      {"an absurd count", BrokenComposite::Make(true, 0xFFFFFFFEu, 2, {objects[0], objects[1]}), 2},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.name);
    EditObjects into;
    try {
      BL::CopyFromCompositeToEditObjectStore(c.composite.get(), into, true);
      ADD_FAILURE() << "no exception";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 2u);
      EXPECT_EQ(e.GetMessage(), L"Not initialized");
      EXPECT_EQ(e.GetFunction(), "CopyFromCompositeToEditObjectStore");
    }
    EXPECT_EQ(into.size(), c.appended);
  }
}

TEST_F(Composites, TheFactoryRegistry) {
  auto factory = NewFactory();
  const uint32_t id = ect::Atom("CompositeTestsType");
  auto first = TestItem::Make({objects[0]});
  auto second = TestItem::Make({objects[1]});
  EXPECT_EQ(factory->RegisterFactory(id, first.get()), SOResult::kOk);
  EXPECT_EQ(CodeOf([&] { return factory->RegisterFactory(id, second.get()); }), SOResult::kAlreadyPresent);
  EXPECT_EQ(CodeOf([&] { return factory->RegisterFactory(BL::kNoValue, second.get()); }), SOResult::kInvalidArgument);
  auto* noItem = static_cast<BLCompositeEditObjectFactoryItem*>(nullptr);
  EXPECT_EQ(CodeOf([&] { return factory->RegisterFactory(id, noItem); }),
            SOResult::kInvalidArgument);
  // The first item stays.
  BLCompositeEditObject* raw = nullptr;
  ASSERT_EQ(factory->CreateCompositeEditObjectForPage(document.get(), 0u, &raw), SOResult::kOk);
  auto page = Ptr<BLCompositeEditObject>::Attach(raw);
  ASSERT_EQ(CountOf(page.get()), 1u);
  EXPECT_EQ(EntryOf(page.get(), 0).get(), objects[0].get());

  EXPECT_EQ(factory->UnregisterFactory(ect::Atom("CompositeTestsNobody")), SOResult::kOk);
  EXPECT_EQ(CodeOf([&] { return factory->UnregisterFactory(BL::kNoValue); }), SOResult::kInvalidArgument);
  raw = nullptr;
  EXPECT_EQ(factory->NewCompositeEditObject(&raw), SOResult::kOk);
  auto made = Ptr<BLCompositeEditObject>::Attach(raw);
  EXPECT_EQ(CountOf(made.get()), 0u);
  EXPECT_EQ(CodeOf([&] { return factory->NewCompositeEditObject(static_cast<BLCompositeEditObject**>(nullptr)); }),
            SOResult::kInvalidArgument);
}

TEST_F(Composites, APageCollectsEveryItemInIdOrder) {
  auto factory = NewFactory();
  // Interned in this order, so the ids ascend in it.
  const uint32_t a = ect::Atom("CompositeTestsA");
  const uint32_t b = ect::Atom("CompositeTestsB");
  const uint32_t c = ect::Atom("CompositeTestsC");
  ASSERT_LT(a, b);
  ASSERT_LT(b, c);
  auto itemC = TestItem::Make({objects[2]});
  auto itemA = TestItem::Make({objects[0], objects[1]});
  auto itemB = TestItem::Make({objects[0]}, SOResult::kNotPresent);
  factory->RegisterFactory(c, itemC.get());
  factory->RegisterFactory(a, itemA.get());
  factory->RegisterFactory(b, itemB.get());
  BLCompositeEditObject* raw = nullptr;
  ASSERT_EQ(factory->CreateCompositeEditObjectForPage(document.get(), 0u, &raw), SOResult::kOk);
  auto page = Ptr<BLCompositeEditObject>::Attach(raw);
  ASSERT_EQ(CountOf(page.get()), 3u);
  EXPECT_EQ(EntryOf(page.get(), 0).get(), objects[0].get());
  EXPECT_EQ(EntryOf(page.get(), 1).get(), objects[1].get());
  EXPECT_EQ(EntryOf(page.get(), 2).get(), objects[2].get());

  for (const char* name : {"CompositeTestsA", "CompositeTestsB", "CompositeTestsC", BL::kMultiSelectType}) {
    factory->UnregisterFactory(ect::Atom(name));
  }
  raw = nullptr;
  ASSERT_EQ(factory->CreateCompositeEditObjectForPage(document.get(), 0u, &raw), SOResult::kOk);
  page = Ptr<BLCompositeEditObject>::Attach(raw);
  ASSERT_TRUE(page);
  EXPECT_EQ(CountOf(page.get()), 0u);

  BLCompositeEditObject* out = nullptr;
  auto* noDocument = static_cast<BLDocument*>(nullptr);
  EXPECT_EQ(CodeOf([&] { return factory->CreateCompositeEditObjectForPage(noDocument, 0u, &out); }),
            SOResult::kInvalidArgument);
  EXPECT_EQ(CodeOf([&] { return factory->CreateCompositeEditObjectForPage(document.get(), BL::kNoValue, &out); }),
            SOResult::kInvalidArgument);
  EXPECT_EQ(out, nullptr);
}

TEST_F(Composites, SelectedObjectsComeFromTheItemOfTheSelectionsType) {
  auto factory = NewFactory();
  auto view = TestView::Make();
  const uint32_t type = ect::Atom("CompositeTestsSelected");
  auto item = TestItem::Make({});
  factory->RegisterFactory(type, item.get());

  // No selection: null is written.
  auto sentinel = CreateCompositeEditObject();
  BLCompositeEditObject* out = sentinel.get();
  EXPECT_EQ(factory->GetSelectedObjectsOnPage(view.get(), 0u, &out), SOResult::kOk);
  EXPECT_EQ(out, nullptr);
  // A type without item: out stays as the caller set it.
  TestView::Of(view)->selection = TestSelection::Make(ect::Atom("CompositeTestsNoItem"), nullptr);
  out = sentinel.get();
  EXPECT_EQ(factory->GetSelectedObjectsOnPage(view.get(), 0u, &out), SOResult::kOk);
  EXPECT_EQ(out, sentinel.get());
  // The item answers, and its own code is not passed on.
  TestView::Of(view)->selection = TestSelection::Make(type, nullptr);
  out = nullptr;
  EXPECT_EQ(factory->GetSelectedObjectsOnPage(view.get(), 0u, &out), SOResult::kOk);
  auto answered = Ptr<BLCompositeEditObject>::Attach(out);
  EXPECT_TRUE(answered);
  EXPECT_EQ(static_cast<TestItem*>(item.get())->selectedAsked, 1);
  EXPECT_EQ(CodeOf([&] { return factory->GetSelectedObjectsOnPage(view.get(), BL::kNoValue, &out); }),
            SOResult::kInvalidArgument);
}

TEST_F(Composites, TheMultiSelectItem) {
  auto factory = NewFactory();
  auto item = CreateCompositeEditObjectFactoryItemMultiSelect();
  auto view = TestView::Make();
  auto list = boost::make_shared<EditObjects>(EditObjects{objects[0], objects[1], objects[2]});
  edit::MultiSelectTransformerPtr transformer =
      boost::make_shared<edit::MultiSelectTransformer>(document, 0, list, Ptr<BLSnapData>());
  const uint32_t multi = ect::Atom(BL::kMultiSelectType);

  const auto ask = [&](unsigned page) {
    BLCompositeEditObject* out = nullptr;
    const int32_t code = CodeOf([&] { return item->GetSelectedObjectsOnPage(view.get(), page, &out); });
    return std::make_pair(code, Ptr<BLCompositeEditObject>::Attach(out));
  };
  // No selection, another type.
  EXPECT_EQ(ask(0).first, SOResult::kOk);
  EXPECT_FALSE(ask(0).second);
  TestView::Of(view)->selection = TestSelection::Make(ect::Atom(BL::kTextEditType), &transformer);
  EXPECT_FALSE(ask(0).second);
  // A multiple selection without data, or without a transformer.
  TestView::Of(view)->selection = TestSelection::Make(multi, nullptr);
  EXPECT_EQ(ask(0).first, SOResult::kFailed);
  edit::MultiSelectTransformerPtr none;
  TestView::Of(view)->selection = TestSelection::Make(multi, &none);
  EXPECT_EQ(ask(0).first, SOResult::kFailed);
  // On another page.
  TestView::Of(view)->selection = TestSelection::Make(multi, &transformer);
  EXPECT_EQ(ask(1).first, SOResult::kOk);
  EXPECT_FALSE(ask(1).second);
  // On its page: a composite over the transformer's own list.
  auto [code, composite] = ask(0);
  EXPECT_EQ(code, SOResult::kOk);
  ASSERT_TRUE(composite);
  EXPECT_EQ(CountOf(composite.get()), 3u);
  transformer->RemoveObject(objects[1]);
  EXPECT_EQ(CountOf(composite.get()), 2u);
  // Through the factory, which holds the item under "MultiSelect".
  BLCompositeEditObject* out = nullptr;
  EXPECT_EQ(factory->GetSelectedObjectsOnPage(view.get(), 0u, &out), SOResult::kOk);
  auto viaFactory = Ptr<BLCompositeEditObject>::Attach(out);
  ASSERT_TRUE(viaFactory);
  EXPECT_EQ(CountOf(viaFactory.get()), 2u);
  // It offers nothing for a page's list of objects.
  out = nullptr;
  EXPECT_EQ(item->CreateCompositeEditObjectForPage(document.get(), 0u, &out), SOResult::kNotPresent);
  EXPECT_EQ(out, nullptr);
  out = nullptr;
  ASSERT_EQ(factory->CreateCompositeEditObjectForPage(document.get(), 0u, &out), SOResult::kOk);
  EXPECT_EQ(CountOf(Ptr<BLCompositeEditObject>::Attach(out).get()), 0u);
  EXPECT_EQ(CodeOf([&] { return item->GetSelectedObjectsOnPage(static_cast<BLDocumentView*>(nullptr), 0u, &out); }),
            SOResult::kInvalidArgument);
}

TEST(EditCoreModule, CreatesTheCompositeFactoryByClassName) {
  void* module = dlopen(ORLO_STAGE_DIR "/Frameworks/edit-core.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(module) << dlerror();
  auto create = reinterpret_cast<CreateServiceObjectProc>(dlsym(module, "CreateServiceObject"));
  ASSERT_TRUE(create);
  ServiceObject* raw = nullptr;
  ASSERT_EQ(create(ect::Atom("BLCompositeEditObjectFactory"), &raw), SOResult::kOk);
  auto factory = Ptr<BLCompositeEditObjectFactory>::Attach(static_cast<BLCompositeEditObjectFactory*>(raw));
  ASSERT_TRUE(factory);
  EXPECT_STREQ(factory->so_name, "BLCompositeEditObjectFactory");
  EXPECT_EQ(factory->so_size, 5 * sizeof(void*));
  BLCompositeEditObject* composite = nullptr;
  EXPECT_EQ(factory->NewCompositeEditObject(&composite), SOResult::kOk);
  auto made = Ptr<BLCompositeEditObject>::Attach(composite);
  EXPECT_EQ(CountOf(made.get()), 0u);
  EXPECT_EQ(made->so_size, 3 * sizeof(void*));
  made = nullptr;
  factory = nullptr;
}

}  // namespace
