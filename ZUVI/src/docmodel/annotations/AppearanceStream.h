// An annotation's appearance dictionary (/AP) in memory: for the normal (N),
// rollover (R) and down (D) appearances, a map from appearance-state name to
// the image element that draws one form XObject. The empty name stands for
// an appearance without states (an entry that is a stream itself).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

class ISaveContext;

namespace Core {

class PDFObject;
class PDFObjectDict;
class RasterImage;
class Repository;

class AppearanceStream {
 public:
  using Map = std::map<std::string, std::shared_ptr<RasterImage>>;

  // Adds to (or replaces entries of) the maps; false, changing nothing, when
  // the value is no dictionary.
  bool Load(const PDFObject* ap, Repository& repository);
  static void LoadAppearance(Map& map, const PDFObject* value, Repository& repository);
  // Never null; the caller owns it.
  PDFObjectDict* Save(Repository& repository, ISaveContext* context) const;

  std::shared_ptr<RasterImage> GetNormalAppearance(const std::string& name) const { return Get(normal_, name); }
  std::shared_ptr<RasterImage> GetNormalAppearance() const { return Get(normal_, std::string()); }
  void SetNormalAppearance(const std::string& name, std::shared_ptr<RasterImage> image) { normal_[name] = std::move(image); }
  void SetNormalAppearance(std::shared_ptr<RasterImage> image) { normal_[std::string()] = std::move(image); }
  void RemoveNormalAppearance(const std::string& name) { normal_.erase(name); }

  std::shared_ptr<RasterImage> GetRolloverAppearance(const std::string& name) const { return Get(rollover_, name); }
  void SetRolloverAppearance(const std::string& name, std::shared_ptr<RasterImage> image) {
    rollover_[name] = std::move(image);
  }
  void RemoveRolloverAppearance(const std::string& name) { rollover_.erase(name); }

  std::shared_ptr<RasterImage> GetDownAppearance(const std::string& name) const { return Get(down_, name); }
  void SetDownAppearance(const std::string& name, std::shared_ptr<RasterImage> image) { down_[name] = std::move(image); }
  void RemoveDownAppearance(const std::string& name) { down_.erase(name); }

  const Map& GetNormalMap() const { return normal_; }
  const Map& GetRolloverMap() const { return rollover_; }
  const Map& GetDownMap() const { return down_; }
  std::set<std::string> GetNames() const;
  bool IsEmpty() const { return normal_.empty() && rollover_.empty() && down_.empty(); }
  void Clear();

 private:
  static std::shared_ptr<RasterImage> Get(const Map& map, const std::string& name);

  Map normal_;
  Map rollover_;
  Map down_;
};

}  // namespace Core
