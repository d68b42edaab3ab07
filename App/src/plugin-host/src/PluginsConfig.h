// The plug-ins configuration file: every plug-in the host ever registered,
// so that a plug-in's own registration runs only the first time it is seen.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace PluginHost {

class PluginConfig {
 public:
  using Ptr = std::shared_ptr<PluginConfig>;
  using List = std::vector<Ptr>;

  // Registered now: the time is the current local time.
  PluginConfig(std::wstring name, std::wstring path, int32_t apiVersion, int32_t version);
  // An entry as read, fields empty or 0 until filled.
  PluginConfig() = default;

  std::wstring name;
  std::wstring path;
  int32_t apiVersion = 0;
  int32_t version = 0;
  std::wstring registrationTime;

  // The array of all entries in the indented form, then a line break.
  static void Serialize(std::ostream& out, const List& entries);
  // The entries of one JSON value: none when the text is not JSON; raises
  // std::runtime_error for JSON of the wrong shape.
  static List Deserialize(std::istream& in);
};

class PluginsConfig {
 public:
  // Raises the file-system error when the file's status cannot be read.
  explicit PluginsConfig(std::wstring path);

  void LoadConfig();
  void Load();
  // Never raises; a failed save leaves the file as it found it.
  void Save() const;

  bool Exists(const std::wstring& name) const;
  PluginConfig::Ptr Find(const std::wstring& name) const;
  void AddPluginConfig(PluginConfig::Ptr entry);
  void RemovePluginConfig(const PluginConfig& entry);

  const std::wstring& Path() const { return path_; }
  const PluginConfig::List& Entries() const { return entries_; }

  // Larger files are not read: they are no configuration this host wrote.
  static constexpr std::uintmax_t kMaxFileSize = 16u << 20;

 private:
  void SaveConfig() const;

  std::wstring path_;
  PluginConfig::List entries_;
};

}  // namespace PluginHost
