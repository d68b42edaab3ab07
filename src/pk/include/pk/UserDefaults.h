// The user's defaults: typed values by key, kept in one file in the
// user-data folder and written whenever they change.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"
#include "pk/Value.h"

namespace pk {

class PK_API UserDefaults {
 public:
  // The file "defaults.json" in the user-data folder (~/.orlopdf).
  static UserDefaults& Standard();
  // The file fileName in folder (tests, tools).
  UserDefaults(std::string folder, std::string fileName);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  void SetBool(const std::string& key, bool v);
  void SetInteger(const std::string& key, long long v);
  void SetDouble(const std::string& key, double v);
  void SetString(const std::string& key, const std::string& v);
  void SetStringArray(const std::string& key, const std::vector<std::string>& v);
  void SetDictionary(const std::string& key, const Dictionary& v);
  void Remove(const std::string& key);

  // Absent when the key is not set or holds another kind (integers and
  // doubles read as each other).
  std::optional<bool> Bool(const std::string& key);
  std::optional<long long> Integer(const std::string& key);
  std::optional<double> Double(const std::string& key);
  std::optional<std::string> String(const std::string& key);
  std::optional<std::vector<std::string>> StringArray(const std::string& key);
  ui::Ref<Dictionary> DictionaryValue(const std::string& key);
  bool Has(const std::string& key);

  // Writes the values now; false when they could not be written (logged).
  bool Synchronize();
  const std::string& FilePath() const;

 private:
  struct State;
  State* state_;
};

}  // namespace pk
