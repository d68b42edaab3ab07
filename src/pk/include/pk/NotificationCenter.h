// The process's default notification centre: named notices with a sender
// and a dictionary, delivered at once on the posting thread to every
// observer whose name and sender match.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"
#include "pk/Value.h"

namespace pk {

class PK_API Notification : public ui::Object {
 public:
  static const ui::Class* NotificationClass();
  static ui::Ref<Notification> Create(std::string name, ui::Object* sender, Dictionary* userInfo);
  const std::string& Name() const { return name_; }
  ui::Object* Sender() const { return sender_.get(); }
  // Null when the poster gave none.
  Dictionary* UserInfo() const { return userInfo_.get(); }

 private:
  Notification(std::string name, ui::Object* sender, Dictionary* userInfo);
  std::string name_;
  ui::Ref<ui::Object> sender_;
  ui::Ref<Dictionary> userInfo_;
};

class PK_API NotificationCenter {
 public:
  using Token = uint64_t;
  using Callback = std::function<void(const Notification&)>;

  static NotificationCenter& Default();

  // An empty name matches every name, a null sender every sender. The
  // observer is not held: remove it before it goes. Its selector is sent the
  // notification as its one argument.
  void AddObserver(ui::Object* observer, const ui::Selector& selector, const std::string& name,
                   const ui::Object* sender);
  Token AddObserver(const std::string& name, const ui::Object* sender, Callback fn);
  // Every registration of the observer, or those of that name and sender
  // (empty and null match any).
  void RemoveObserver(const ui::Object* observer);
  void RemoveObserver(const ui::Object* observer, const std::string& name, const ui::Object* sender);
  void RemoveObserver(Token token);

  // Synchronous; an observer removed during the delivery (by itself or
  // another one) gets nothing more from it. A callback that throws is logged
  // and the others still get the notice.
  void Post(const std::string& name, ui::Object* sender, Dictionary* userInfo = nullptr);
  void Post(const Notification& notification);

  NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;
  ~NotificationCenter();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace pk
