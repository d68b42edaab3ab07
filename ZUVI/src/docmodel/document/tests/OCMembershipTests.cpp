/*
 * Checks how an optional-content membership decides visibility, how it is saved and loaded again,
 * and which property resources turn into one. Small helpers build the dictionaries in memory; most
 * go into the open file as indirect objects and are loaded through their reference, so a
 * membership ends up with an object number of its own. The visibility cases load first and switch
 * groups A and B in the document's configuration afterwards, so the answer has to come from the
 * state at the time of asking. The save checks read the written objects back from the open file
 * and need no file on disk.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "DocumentTestSupport.h"
#include "document/OCMembership.h"

using namespace Core;
using doctest::Data;
using doctest::TestDocument;

namespace {

// oc.pdf: groups A (90) and B (91) of the document, C (92) one it does not
// list, and 93 an array [A B] stored on its own.
const PDFObjectReference kA(90, 0), kB(91, 0), kC(92, 0), kArray(93, 0);

// Returns a raw object made with new, as the other builders here do. It is handed on to the
// dictionary, or to the file that takes the finished value, and is not deleted by the tests.
PDFObjectArray* Refs(std::initializer_list<PDFObjectReference> refs) {
  auto* a = new PDFObjectArray();
  for (const auto& r : refs) a->Add(r);
  return a;
}

// A null argument leaves its key out altogether. That keeps a missing policy apart from an unknown
// one such as "Most", which is written and has to be interpreted on loading.
PDFObjectDict* Membership(PDFObject* groups, const char* policy = nullptr, PDFObject* expression = nullptr) {
  auto* d = new PDFObjectDict();
  d->Put_Opt("Type", new PDFObjectName("OCMD"));
  if (groups) d->Put_Opt("OCGs", groups);
  if (policy) d->Put_Opt("P", new PDFObjectName(policy));
  if (expression) d->Put_Opt("VE", expression);
  return d;
}

// [/op operands...]
PDFObjectArray* Expr(const char* op, std::initializer_list<PDFObject*> operands) {
  // With a null op the array starts with its first operand: Expr(nullptr, {R(kA)}) gives [90 0 R],
  // an expression without an operator.
  auto* a = new PDFObjectArray();
  if (op) a->Add_Opt(new PDFObjectName(op));
  for (PDFObject* o : operands) a->Add_Opt(o);
  return a;
}

// The references above are constants shared by all cases, so a value that goes into a new object
// tree has to be a copy of its own.
PDFObject* R(const PDFObjectReference& r) { return r.Clone(); }

// Loading through the reference, not the bare value, gives the membership its own object number.
// SavedDictionaries depends on that when it expects a save to reuse the number.
std::shared_ptr<OCMembership> LoadIndirect(TestDocument& doc, PDFObject* value) {
  auto reference = doc.GetPDFFile().AddIndirectObject(value);
  auto m = std::make_shared<OCMembership>();
  m->Load(reference.get(), *doc.GetRepository(), nullptr);
  return m;
}

}  // namespace

// Each row gives a stored value, the states of A and B, and the expected answer. In "VE Not Or, A
// on", Or of on and off is true and Not turns it to false, so the content is hidden; with both off
// the same expression shows it.
TEST(OCMembership, VisibilityUnderPoliciesAndExpressions) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("oc.pdf"), FileInfoCtx{}, nullptr));
  auto config = doc.GetOCProperty()->GetConfig();
  ASSERT_TRUE(config);
  struct Case {
    const char* name;
    // A function rather than a finished object, so each value is allocated when its row runs and
    // is passed straight to the file.
    std::function<PDFObject*()> value;
    bool a, b;
    bool visible;
  } cases[] = {
      {"OCGs [A B], A on", [] { return Membership(Refs({kA, kB})); }, true, false, true},
      {"OCGs [A B], both off", [] { return Membership(Refs({kA, kB})); }, false, false, false},
      {"AllOff, both off", [] { return Membership(Refs({kA, kB}), "AllOff"); }, false, false, true},
      {"AllOff, A on", [] { return Membership(Refs({kA, kB}), "AllOff"); }, true, false, false},
      {"AllOn, both on", [] { return Membership(Refs({kA, kB}), "AllOn"); }, true, true, true},
      {"AllOn, B off", [] { return Membership(Refs({kA, kB}), "AllOn"); }, true, false, false},
      {"AnyOff, B off", [] { return Membership(Refs({kA, kB}), "AnyOff"); }, true, false, true},
      {"AnyOff, both on", [] { return Membership(Refs({kA, kB}), "AnyOff"); }, true, true, false},
      {"unknown policy is AnyOn", [] { return Membership(Refs({kA, kB}), "Most"); }, false, true, true},
      {"VE Not Or, both off", [] { return Membership(nullptr, nullptr, Expr("Not", {Expr("Or", {R(kA), R(kB)})})); },
       false, false, true},
      {"VE Not Or, A on", [] { return Membership(nullptr, nullptr, Expr("Not", {Expr("Or", {R(kA), R(kB)})})); },
       true, false, false},
      {"VE And A, A on", [] { return Membership(nullptr, nullptr, Expr("And", {R(kA)})); }, true, false, true},
      {"VE A without operator negates", [] { return Membership(nullptr, nullptr, Expr(nullptr, {R(kA)})); }, true,
       false, false},
      {"VE wins over P", [] { return Membership(Refs({kA}), "AllOff", Expr("And", {R(kA), R(kB)})); }, true, true,
       true},
      {"VE skips a group the document lacks", [] { return Membership(nullptr, nullptr, Expr("And", {R(kA), R(kC)})); },
       true, false, true},
      {"OCGs [C]: no group, visible", [] { return Membership(Refs({kC}), "AllOn"); }, false, false, true},
      {"OCGs C under AllOff", [] { return Membership(R(kC), "AllOff"); }, true, true, true},
      {"OCGs refers to an array, both off", [] { return Membership(R(kArray)); }, false, false, false},
      {"OCGs refers to an array, B on", [] { return Membership(R(kArray)); }, false, true, true},
      {"OCGs names one group", [] { return Membership(R(kB)); }, false, true, true},
      {"no Type: nothing loaded", [] { return new PDFObjectDict(); }, false, false, true},
      {"not a dictionary", [] { return new PDFObjectInt(3); }, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = LoadIndirect(doc, c.value());
    // Both states are set in every round because the configuration is shared by all rows and still
    // holds those of the row before.
    config->SetState(kA, c.a);
    config->SetState(kB, c.b);
    EXPECT_EQ(m->IsVisible(config), c.visible);
    // Without an argument the document's own configuration decides. An explicit null is a
    // different question: it answers visible even in the rows where the configuration hides the
    // content.
    EXPECT_EQ(m->IsVisible(), c.visible);
    EXPECT_TRUE(m->IsVisible(nullptr));
  }
  // A group itself as the OC value: its state.
  auto group = std::make_shared<OCMembership>();
  // The reference leads to a group, not to a membership dictionary; loading wraps it in a list of
  // one.
  group->Load(&kA, *doc.GetRepository(), nullptr);
  ASSERT_EQ(group->GetGroups().size(), 1u);
  config->SetState(kA, false);
  EXPECT_FALSE(group->IsVisible(config));
  config->SetState(kA, true);
  EXPECT_TRUE(group->IsVisible(config));
}

TEST(OCMembership, SavedDictionaries) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("oc.pdf"), FileInfoCtx{}, nullptr));
  PDFFile& file = doc.GetPDFFile();
  {
    // One group: a reference; kept under its own number.
    auto m = LoadIndirect(doc, Membership(Refs({kA}), "AllOn", Expr("Not", {R(kA)})));
    // Noted before saving, so the test can tell that the save kept this number and did not make a
    // new object.
    const uint32_t own = m->GetOwnReference()->GetNumber();
    std::unique_ptr<PDFObject> ref(m->Save(*doc.GetRepository(), nullptr));
    ASSERT_TRUE(ref);
    EXPECT_EQ(static_cast<PDFObjectReference*>(ref.get())->GetNumber(), own);
    const auto* d = file.GetObjByID(own)->GetDirect<PDFObjectDict>(file);
    ASSERT_TRUE(d);
    // The value was loaded from a one-element array, yet a single group is written as a bare
    // reference.
    ASSERT_EQ(d->Find("OCGs")->GetType(), PDF_Obj_Reference);
    EXPECT_EQ(static_cast<const PDFObjectReference*>(d->Find("OCGs"))->GetNumber(), 90u);
    EXPECT_EQ(static_cast<const PDFObjectName*>(d->Find("P"))->GetName(), "AllOn");
    EXPECT_EQ(d->Find("VE")->GetType(), PDF_Obj_Array);
    EXPECT_EQ(static_cast<const PDFObjectName*>(d->Find("Type"))->GetName(), "OCMD");
  }
  {
    // Two groups: an array in order; none: an empty array.
    auto two = LoadIndirect(doc, Membership(Refs({kB, kA})));
    // B was listed before A, against their numbers, so a save that sorted the groups would fail
    // the check for 91 in front.
    std::unique_ptr<PDFObject> ref(two->Save(*doc.GetRepository(), nullptr));
    const auto* d = file.GetObjByRef(*static_cast<PDFObjectReference*>(ref.get()))->GetDirect<PDFObjectDict>(file);
    const auto* a = d->FindDirectP<PDFObjectArray>(file, "OCGs");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->Count(), 2u);
    EXPECT_EQ(static_cast<const PDFObjectReference*>(a->Get(0))->GetNumber(), 91u);
    // This one was never loaded, so it has no reference and no policy: the save makes a new object
    // with an empty array and leaves P out.
    OCMembership empty;
    std::unique_ptr<PDFObject> e(empty.Save(*doc.GetRepository(), nullptr));
    const auto* ed = file.GetObjByRef(*static_cast<PDFObjectReference*>(e.get()))->GetDirect<PDFObjectDict>(file);
    const auto* ea = ed->FindDirectP<PDFObjectArray>(file, "OCGs");
    ASSERT_TRUE(ea);
    EXPECT_EQ(ea->Count(), 0u);
    EXPECT_EQ(ed->Find("P"), nullptr);
  }
  {
    // Loaded from a group: written as a new membership naming it.
    auto g = std::make_shared<OCMembership>();
    g->Load(&kA, *doc.GetRepository(), nullptr);
    // The group's number 90 must not count as the membership's own, or saving would write the
    // membership over the group.
    EXPECT_EQ(g->GetOwnReference(), nullptr);
    std::unique_ptr<PDFObject> ref(g->Save(*doc.GetRepository(), nullptr));
    const uint32_t n = static_cast<PDFObjectReference*>(ref.get())->GetNumber();
    EXPECT_NE(n, 90u);
    ASSERT_TRUE(g->GetOwnReference());
    // The save records the new number in the membership. The Reload further down finds its data
    // through it, after Unload has emptied the group list.
    EXPECT_EQ(g->GetOwnReference()->GetNumber(), n);
    const auto* d = file.GetObjByID(n)->GetDirect<PDFObjectDict>(file);
    EXPECT_EQ(static_cast<const PDFObjectReference*>(d->Find("OCGs"))->GetNumber(), 90u);
    // Unloaded, it keeps its reference and loads again from the membership.
    g->Unload();
    EXPECT_TRUE(g->GetGroups().empty());
    g->Reload(*doc.GetRepository());
    EXPECT_EQ(g->GetGroups().size(), 1u);
  }
}

// The references to 90 and 91 match no optional-content group here, so the list stays empty. An
// empty list has to mean visible under each of the four policies, including those that ask for
// some group to be on or off.
TEST(OCMembership, DocumentWithoutOptionalContentIsVisible) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  ASSERT_EQ(doc.GetOCProperty(), nullptr);
  for (const char* policy : {"AllOn", "AllOff", "AnyOn", "AnyOff"}) {
    auto m = LoadIndirect(doc, Membership(Refs({kA, kB}), policy));
    EXPECT_TRUE(m->GetGroups().empty());
    EXPECT_TRUE(m->IsVisible()) << policy;
  }
}

TEST(OCMembership, PagePropertyListsLoadAsMemberships) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("oc.pdf"), FileInfoCtx{}, nullptr));
  auto& repository = *doc.GetRepository();
  // A group and a membership dictionary both give a membership; the group's
  // one sees the group's state.
  auto fromGroup = repository.LoadPropertiesResource(&kA, nullptr);
  // The repository returns a general property resource, so the cast tells whether a membership was
  // made; the assertion stops the test before a null result is used.
  auto* group = dynamic_cast<OCMembership*>(fromGroup.get());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetGroups().size(), 1u);
  auto reference = doc.GetPDFFile().AddIndirectObject(Membership(Refs({kA, kB}), "AnyOn"));
  auto fromDictionary = repository.LoadPropertiesResource(reference.get(), nullptr);
  auto* membership = dynamic_cast<OCMembership*>(fromDictionary.get());
  ASSERT_NE(membership, nullptr);
  EXPECT_EQ(membership->GetGroups().size(), 2u);
  // Anything else in /Properties is no membership.
  PDFObjectDict other;
  other.Put_Opt("Type", new PDFObjectName("Metadata"));
  // The dictionary is passed directly, without a reference. Its Type is not one of the
  // optional-content ones, so the result is null rather than an empty membership.
  EXPECT_EQ(repository.LoadPropertiesResource(&other, nullptr), nullptr);
}
