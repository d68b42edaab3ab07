// Settings nodes: handles on one section path in one scope of the settings
// storage service. A node holds no values itself; every operation goes
// straight to the service, and every failure is raised as a
// ServiceObjectException.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "service-common/service_object.h"
#include "support-proxy/settings/SLSettings.h"

class INodesList {
 public:
  virtual unsigned long count() const = 0;
  // Raises code 9 "out of range" for an index at or past count().
  virtual const std::wstring& name(unsigned long index) const = 0;

 protected:
  ~INodesList() = default;
};

namespace Settings {

// The atom of "SLSettings", resolved when the module is loaded.
extern uint32_t atom_SLSettings;

class ISettingsNode {
 public:
  virtual int32_t ValueInt(const std::wstring& key) const = 0;
  virtual void ValueInt(const std::wstring& key, int value) = 0;
  virtual uint32_t ValueLong(const std::wstring& key) const = 0;
  virtual void ValueLong(const std::wstring& key, int value) = 0;
  virtual bool ValueBool(const std::wstring& key) const = 0;
  virtual void ValueBool(const std::wstring& key, bool value) = 0;
  virtual std::wstring ValueString(const std::wstring& key) const = 0;
  virtual void ValueString(const std::wstring& key, const std::wstring& value) = 0;
  // The caller's buffer and in-out size go to the service unchanged: a null
  // buffer asks for the size.
  virtual void ValueBinary(const std::wstring& key, uint8_t* buffer, int& size) const = 0;
  virtual void ValueBinary(const std::wstring& key, const uint8_t* data, int size) = 0;
  virtual bool IsValueExists(const std::wstring& key) const = 0;
  virtual void DeleteValue(const std::wstring& key) = 0;
  virtual void DeleteChildNode(const std::wstring& name) = 0;
  virtual boost::shared_ptr<ISettingsNode> Node(const std::wstring& name) const = 0;
  virtual boost::shared_ptr<INodesList> EnumerateChildNodes() const = 0;
  virtual boost::shared_ptr<INodesList> EnumerateChildValues() const = 0;
  virtual bool IsNodeExists() const = 0;
  virtual void DeleteNode() = 0;
  virtual void CreateNode() = 0;
  virtual void ClearNode() = 0;

 protected:
  ~ISettingsNode() = default;
};

// The well-known top-level nodes, each Node(name) of the node it is called on.
class ISettingsRoot : public ISettingsNode {
 public:
  virtual boost::shared_ptr<ISettingsNode> Links() const = 0;
  virtual boost::shared_ptr<ISettingsNode> PluginsSettings() const = 0;
  virtual boost::shared_ptr<ISettingsNode> PreviewersSettings() const = 0;
  virtual boost::shared_ptr<ISettingsNode> AnnotationSettings() const = 0;
  virtual boost::shared_ptr<ISettingsNode> PDFPrinter() const = 0;
  virtual boost::shared_ptr<ISettingsNode> StartDialog() const = 0;
  virtual boost::shared_ptr<ISettingsNode> PreviousSettings() const = 0;
  virtual boost::shared_ptr<ISettingsNode> Options() const = 0;
  virtual boost::shared_ptr<ISettingsNode> OptimizedSave() const = 0;
  virtual boost::shared_ptr<ISettingsNode> RecoveryPoint() const = 0;

 protected:
  ~ISettingsRoot() = default;
};

class SettingsRoot : public ISettingsRoot {
 public:
  boost::shared_ptr<ISettingsNode> Links() const override;
  boost::shared_ptr<ISettingsNode> PluginsSettings() const override;
  boost::shared_ptr<ISettingsNode> PreviewersSettings() const override;
  boost::shared_ptr<ISettingsNode> AnnotationSettings() const override;
  boost::shared_ptr<ISettingsNode> PDFPrinter() const override;
  boost::shared_ptr<ISettingsNode> StartDialog() const override;
  boost::shared_ptr<ISettingsNode> PreviousSettings() const override;
  boost::shared_ptr<ISettingsNode> Options() const override;
  boost::shared_ptr<ISettingsNode> OptimizedSave() const override;
  boost::shared_ptr<ISettingsNode> RecoveryPoint() const override;

 protected:
  ~SettingsRoot() = default;
};

// Typed reads and writes with the stored type checked first.
class Value {
 public:
  Value();
  // Reads and writes through `service` (null: every call raises "not loaded").
  explicit Value(SODetails::BasicServiceObjectPtr<SLSettings> service);

  int32_t GetInt(SLSettingType scope, const std::wstring& section, const std::wstring& key) const;
  void SetInt(SLSettingType scope, const std::wstring& section, const std::wstring& key, int32_t value);
  bool GetBool(SLSettingType scope, const std::wstring& section, const std::wstring& key) const;
  void SetBool(SLSettingType scope, const std::wstring& section, const std::wstring& key, bool value);
  uint32_t GetLong(SLSettingType scope, const std::wstring& section, const std::wstring& key) const;
  void SetLong(SLSettingType scope, const std::wstring& section, const std::wstring& key, uint32_t value);
  std::wstring GetString(SLSettingType scope, const std::wstring& section, const std::wstring& key) const;
  void SetString(SLSettingType scope, const std::wstring& section, const std::wstring& key,
                 const std::wstring& value);
  void GetBinary(SLSettingType scope, const std::wstring& section, const std::wstring& key, uint8_t* buffer,
                 int& size) const;
  void SetBinary(SLSettingType scope, const std::wstring& section, const std::wstring& key, const uint8_t* data,
                 int size);

  // Raises code 3 "Type mismatch" when the key holds a value of another type.
  void CheckValueType(SLSettingType scope, const std::wstring& section, const std::wstring& key,
                      SLSettingValueType type) const;

 private:
  // The service after the type check; `code` when there is no service.
  SLSettings* Checked(int32_t code, SLSettingType scope, const std::wstring& section, const std::wstring& key,
                      SLSettingValueType type) const;
  SODetails::BasicServiceObjectPtr<SLSettings> service_;
};

template <class Base>
class SettingsNode final : public Base {
 public:
  SettingsNode(SLSettingType scope, std::wstring path);
  ~SettingsNode() = default;

  int32_t ValueInt(const std::wstring& key) const override;
  void ValueInt(const std::wstring& key, int value) override;
  uint32_t ValueLong(const std::wstring& key) const override;
  void ValueLong(const std::wstring& key, int value) override;
  bool ValueBool(const std::wstring& key) const override;
  void ValueBool(const std::wstring& key, bool value) override;
  std::wstring ValueString(const std::wstring& key) const override;
  void ValueString(const std::wstring& key, const std::wstring& value) override;
  void ValueBinary(const std::wstring& key, uint8_t* buffer, int& size) const override;
  void ValueBinary(const std::wstring& key, const uint8_t* data, int size) override;
  bool IsValueExists(const std::wstring& key) const override;
  void DeleteValue(const std::wstring& key) override;
  void DeleteChildNode(const std::wstring& name) override;
  boost::shared_ptr<ISettingsNode> Node(const std::wstring& name) const override;
  boost::shared_ptr<INodesList> EnumerateChildNodes() const override;
  boost::shared_ptr<INodesList> EnumerateChildValues() const override;
  bool IsNodeExists() const override;
  void DeleteNode() override;
  void CreateNode() override;
  void ClearNode() override;

  const std::wstring& Path() const { return path_; }
  SLSettingType Scope() const { return scope_; }

 private:
  // A node below `parent`, on its service.
  SettingsNode(const SettingsNode& parent, std::wstring path);
  SLSettings* Service(const char* function) const;

  SODetails::BasicServiceObjectPtr<SLSettings> service_;
  boost::shared_ptr<Value> value_;
  std::wstring path_;
  SLSettingType scope_;
};

extern template class SettingsNode<SettingsRoot>;

class NodesList final : public INodesList {
 public:
  NodesList() = default;
  // Copies the names of the service's list at once; null gives an empty list.
  explicit NodesList(SLNodesList* list);
  ~NodesList() = default;

  unsigned long count() const override;
  const std::wstring& name(unsigned long index) const override;

 private:
  std::vector<std::wstring> names_;
};

boost::shared_ptr<ISettingsRoot> CreateSettings(SLSettingType scope, const std::wstring& path);
boost::shared_ptr<ISettingsRoot> AppSettings(const std::wstring& path);
boost::shared_ptr<ISettingsRoot> UserSettings(const std::wstring& path);
// At the default path: the brand's default settings relative path.
boost::shared_ptr<ISettingsRoot> AppSettings();
boost::shared_ptr<ISettingsRoot> UserSettings();
std::wstring DefaultPath();

}  // namespace Settings
