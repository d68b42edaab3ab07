// The OC value of content and annotations (ISO 32000-1, 8.11.2.2): one
// optional-content group, or a membership dictionary that combines groups by
// a visibility policy or a visibility expression, and whether the content is
// visible under a configuration.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "document-structure/OCProperties.h"
#include "objects/PDFObject.h"
#include "resources/Resource.h"

namespace Core {

class OCMembership : public Resource {
 public:
  OCMembership() : Resource(kProperties, 0) {}
  ~OCMembership() override;

  // Under the document's default configuration; true without optional
  // content.
  bool IsVisible() const;
  // True for a null configuration.
  bool IsVisible(const std::shared_ptr<OCConfig>& config) const;

  bool GetVisibleExpression(const std::shared_ptr<OCConfig>& config) const;
  bool IsAllOn(const std::shared_ptr<OCConfig>& config) const;
  bool IsAllOff(const std::shared_ptr<OCConfig>& config) const;
  bool IsAnyOff(const std::shared_ptr<OCConfig>& config) const;
  bool IsAnyOn(const std::shared_ptr<OCConfig>& config) const;
  static bool GetOCGVisibleState(const std::shared_ptr<OCConfig>& config, const OCG* group);
  bool CalcVisibleExpression(const std::shared_ptr<OCConfig>& config, const PDFObjectArray& expression) const;
  // "Or" and "And" combine; any other operator, the empty one included,
  // negates the operand.
  static bool GetBooleanCalc(const std::string& op, bool accumulated, bool operand);

  const std::vector<std::shared_ptr<OCG>>& GetGroups() const { return groups_; }
  const PDFObjectReference* GetOwnReference() const { return own_.get(); }
  // The repository it was read through: its groups and its own object are
  // that document's. Null before the first load.
  const Repository* GetOrigin() const { return origin_; }

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  // A new reference, owned by the caller, to the membership dictionary
  // written under the membership's own number (a new one the first time).
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;
  void DoUnload() override;

 private:
  void ReadMembershipDictionary(const PDFObjectDict& dict, PDFFile& file);
  void AddGroup(const PDFObject* reference);

  mutable std::unique_ptr<PDFObjectReference> own_;
  OCProperties* properties_ = nullptr;
  const Repository* origin_ = nullptr;
  std::vector<std::shared_ptr<OCG>> groups_;
  std::shared_ptr<PDFObject> policy_;
  std::shared_ptr<PDFObject> expression_;
  mutable std::mutex mutex_;
};

}  // namespace Core
