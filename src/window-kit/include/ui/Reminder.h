// Runs a command once a number of days have passed since the day it was
// armed, checking once an hour on the main run loop, and tells its
// observers (ReminderProtocol's onRemind) when it does. Its state reads
// and writes as a short text: "+_05_17" is armed on 17 May, "-" disarmed.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "notice-hub/ObjectModel.h"
#include "pk/RunLoop.h"
#include "ui/CommandManagerMac.h"
#include "ui/WindowKitApi.h"

namespace ui {
class NotificationCenter;
}  // namespace ui

namespace UI {

inline constexpr const char* kOnRemind = "onRemind";
WINDOW_KIT_API const ui::Protocol* ReminderProtocol();

// A day of the Gregorian calendar.
struct CalendarDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
};

class WINDOW_KIT_API Reminder : public ui::Object {
 public:
  // None for a missing text. Armed when it starts with "+"; the month is
  // the two characters from position 2, the day the rest from position 5.
  static ui::Ref<Reminder> initWithString(const std::string* text, CommandMac* command);
  static ui::Ref<Reminder> initWithCommand(CommandMac* command, bool needRemind);

  std::string toString() const;
  // Arming makes today the start day and restarts the hourly check.
  void setNeedRemind(bool needRemind);
  bool needRemind() const;
  int inDays() const;
  void setInDays(int days);
  void addObserver(ui::Object* observer);
  void removeObserver(ui::Object* observer);
  // Fires once more than inDays days have passed since the start day:
  // disarms, stops the check, tells the observers, then runs the command
  // through its manager with the lock released.
  void checkDate();
  // 30 for April, June, September and November, February by this year,
  // 31 for everything else.
  static int daysInMonth(int month);
  bool HasTimer() const;

  // Where today comes from: the system's local date unless set (tests run
  // it from the run loop's clock). An empty function goes back to it.
  static void SetToday(std::function<CalendarDate()> today);
  static CalendarDate Today();

  static constexpr double kRefreshTimeInSeconds = 3600.0;
  static constexpr int kDefaultInDays = 7;

 protected:
  explicit Reminder(CommandMac* command);
  ~Reminder() override;

 private:
  void ReadText(const std::string& text);
  void _startTimer();
  void _stopTimer();
  void _notifySubscribersOnRemind();
  // Whole days from the start day to today; negative when the start day
  // is no date.
  long ElapsedDays(const CalendarDate& today) const;

  mutable std::recursive_mutex access_;
  bool needRemind_ = false;
  std::string month_ = "00";  // before arming
  std::string day_ = "00";
  CommandMac* command_ = nullptr;
  int inDays_ = kDefaultInDays;
  ui::Ref<pk::Timer> timer_;
  ui::NotificationCenter* center_ = nullptr;
};

}  // namespace UI
