/*
 * Reads an optional-content value into a list of groups, a policy and an expression, answers
 * whether the content shows under a configuration, and writes the value back as a membership
 * dictionary. Loading resolves group references through the document's optional-content
 * properties, and the visibility tests ask the configuration for each group's state. An expression
 * takes precedence over the policy. The object number kept from loading or from the first save
 * lets later saves replace the same object.
 */
#include "document/OCMembership.h"

#include "document/Document.h"
#include "file/PDFFile.h"
#include "resources/Repository.h"

namespace Core {

namespace {

bool IsNamed(const PDFObject* object, const char* name) {
  return object && object->GetType() == PDF_Obj_Name && static_cast<const PDFObjectName*>(object)->GetName() == name;
}

}  // namespace

OCMembership::~OCMembership() = default;

void OCMembership::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  PDFFile& file = *repository.GetPdfFile();
  origin_ = &repository;
  const PDFObject* direct = object ? object->GetDirectObj(file) : nullptr;
  const Document* document = repository.GetDocument();
  const auto properties = document ? document->GetOCProperty() : nullptr;
  // A plain pointer that doesn't keep the properties alive, set before the early returns. When it
  // is null no group can be resolved and IsVisible() answers true.
  properties_ = properties.get();
  if (!direct || direct->GetType() != PDF_Obj_Dict) return;
  const auto& dict = *static_cast<const PDFObjectDict*>(direct);
  const auto* type = dict.FindDirectP<PDFObjectName>(file, "Type");
  if (!type) return;
  if (type->GetName() == "OCMD") {
    ReadMembershipDictionary(dict, file);
    // Remembers the dictionary's own number so that DoSave replaces it in place. A dictionary
    // written directly has no reference, and a single group deliberately leaves own_ alone: saving
    // must not write a membership over the group's own object.
    if (const PDFObjectReference* reference = GetReference())
      own_ = std::make_unique<PDFObjectReference>(reference->GetNumber(), reference->GetGeneration());
  } else if (type->GetName() == "OCG") {
    if (properties_ && GetReference()) AddGroup(GetReference());
  }
}

void OCMembership::AddGroup(const PDFObject* reference) {
  if (!properties_) return;
  // A reference that matches no known group is dropped, so it counts neither as on nor as off.
  if (auto group = properties_->GetOCGByReference(reference)) groups_.push_back(std::move(group));
}

void OCMembership::ReadMembershipDictionary(const PDFObjectDict& dict, PDFFile& file) {
  if (const PDFObject* groups = dict.Find("OCGs")) {
    const PDFObjectArray* array = nullptr;
    if (groups->GetType() == PDF_Obj_Reference) {
      // A reference names a group, or an array of them stored on its own.
      if (properties_ && properties_->GetOCGByReference(groups)) AddGroup(groups);
      else array = groups->GetDirect<PDFObjectArray>(file);
    } else if (groups->GetType() == PDF_Obj_Array) {
      array = static_cast<const PDFObjectArray*>(groups);
    }
    if (array)
      for (const PDFObject* element : array->Elements())
        if (element && element->GetType() == PDF_Obj_Reference) AddGroup(element);
  }
  if (const PDFObject* p = dict.Find("P")) {
    const PDFObject* direct = p->GetDirectObj(file);
    // An object of another type is ignored, which leaves the default policy in force.
    if (direct && direct->GetType() == PDF_Obj_Name) policy_.reset(direct->Clone());
  }
  if (const PDFObject* ve = dict.Find("VE")) {
    const PDFObject* direct = ve->GetDirectObj(file);
    // Only an array is accepted; GetVisibleExpression relies on this when it casts without
    // checking.
    if (direct && direct->GetType() == PDF_Obj_Array) expression_.reset(direct->Clone());
  }
}

// Writes a membership dictionary even when a single group was loaded. The lock also covers own_,
// which this const method may fill in.
PDFObject* OCMembership::DoSave(Repository& repository, ISaveContext*) const {
  std::lock_guard<std::mutex> lock(mutex_);
  PDFFile& file = *repository.GetPdfFile();
  auto* dict = new PDFObjectDict();
  dict->Put_Opt("Type", new PDFObjectName("OCMD"));
  if (expression_) dict->Put("VE", *expression_);
  if (policy_) dict->Put("P", *policy_);
  std::vector<const PDFObjectReference*> references;
  for (const auto& group : groups_)
    if (group && group->GetSelfRef()) references.push_back(group->GetSelfRef());
  // One group is written as a bare reference; none or several become an array, which may be empty.
  if (references.size() == 1) {
    dict->Put("OCGs", *references.front());
  } else {
    auto* array = new PDFObjectArray();
    for (const PDFObjectReference* reference : references) array->Add(*reference);
    dict->Put_Opt("OCGs", array);
  }
  if (own_) {
    // Keeping the number keeps existing references to the membership valid.
    file.ChangeIndirectObject(own_->GetNumber(), dict);
  } else {
    const auto added = file.AddIndirectObject(dict);
    own_ = std::make_unique<PDFObjectReference>(added->GetNumber(), added->GetGeneration());
  }
  return new PDFObjectReference(own_->GetNumber(), own_->GetGeneration());
}

// own_, properties_ and origin_ stay, so the object number survives an unload.
void OCMembership::DoUnload() {
  std::lock_guard<std::mutex> lock(mutex_);
  groups_.clear();
  policy_.reset();
  expression_.reset();
}

bool OCMembership::IsVisible() const { return properties_ ? IsVisible(properties_->GetConfig()) : true; }

bool OCMembership::IsVisible(const std::shared_ptr<OCConfig>& config) const {
  if (!config) return true;
  // With an expression present the groups and the policy aren't consulted.
  if (expression_) return GetVisibleExpression(config);
  const PDFObject* policy = policy_.get();
  if (IsNamed(policy, "AllOn")) return IsAllOn(config);
  if (IsNamed(policy, "AllOff")) return IsAllOff(config);
  if (IsNamed(policy, "AnyOff")) return IsAnyOff(config);
  // Also the answer for a missing or unknown policy name.
  return IsAnyOn(config);
}

bool OCMembership::GetVisibleExpression(const std::shared_ptr<OCConfig>& config) const {
  return !expression_ || CalcVisibleExpression(config, static_cast<const PDFObjectArray&>(*expression_));
}

bool OCMembership::GetOCGVisibleState(const std::shared_ptr<OCConfig>& config, const OCG* group) {
  return !group || !config || config->GetOCGVisibleState(group);
}

// Without groups the loop finds nothing against it and the answer is true, as in IsAllOff.
bool OCMembership::IsAllOn(const std::shared_ptr<OCConfig>& config) const {
  for (const auto& group : groups_)
    if (!GetOCGVisibleState(config, group.get())) return false;
  return true;
}

bool OCMembership::IsAllOff(const std::shared_ptr<OCConfig>& config) const {
  for (const auto& group : groups_)
    if (GetOCGVisibleState(config, group.get())) return false;
  return true;
}

bool OCMembership::IsAnyOff(const std::shared_ptr<OCConfig>& config) const {
  // Needed because the loop alone would answer false for an empty list, hiding content that no
  // group controls.
  if (groups_.empty()) return true;
  for (const auto& group : groups_)
    if (!GetOCGVisibleState(config, group.get())) return true;
  return false;
}

bool OCMembership::IsAnyOn(const std::shared_ptr<OCConfig>& config) const {
  if (groups_.empty()) return true;
  for (const auto& group : groups_)
    if (GetOCGVisibleState(config, group.get())) return true;
  return false;
}

bool OCMembership::GetBooleanCalc(const std::string& op, bool accumulated, bool operand) {
  if (op == "Or") return accumulated || operand;
  if (op == "And") return accumulated && operand;
  // The accumulated value is ignored here, so a negation is meant to have a single operand.
  return !operand;
}

// Folds the operands from left to right, nested arrays by recursion. For [And A [Not B]] with both
// groups on, it starts at true, A keeps it true, the inner array gives false, and the result is
// false. An empty array gives true.
bool OCMembership::CalcVisibleExpression(const std::shared_ptr<OCConfig>& config,
                                         const PDFObjectArray& expression) const {
  bool accumulated = true;
  std::string op;
  for (const PDFObject* element : expression.Elements()) {
    if (!element) continue;
    switch (element->GetType()) {
      case PDF_Obj_Name:
        op = static_cast<const PDFObjectName*>(element)->GetName();
        // Sets the neutral start for the operator: an "Or" that began at true could never become
        // false.
        accumulated = op != "Or";
        break;
      case PDF_Obj_Reference:
        // Unknown groups are skipped, so an "Or" of nothing but unknown groups stays false and
        // such an "And" stays true.
        if (const auto group = properties_ ? properties_->GetOCGByReference(element) : nullptr)
          accumulated = GetBooleanCalc(op, accumulated, GetOCGVisibleState(config, group.get()));
        break;
      case PDF_Obj_Array:
        accumulated = GetBooleanCalc(op, accumulated,
                                     CalcVisibleExpression(config, *static_cast<const PDFObjectArray*>(element)));
        break;
      default:
        break;
    }
  }
  return accumulated;
}

}  // namespace Core
