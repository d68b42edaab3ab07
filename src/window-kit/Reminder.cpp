#include "ui/Reminder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "notice-hub/NotificationCenter.h"

namespace UI {

namespace {

constexpr const char* kArmedMark = "+";
constexpr const char* kDisarmedMark = "-";
constexpr char kArmedChar = '+';
constexpr std::size_t kMonthAt = 2;
constexpr std::size_t kFieldLength = 2;
constexpr std::size_t kDayAt = 5;
constexpr int kFebruary = 2;
constexpr int kLongMonthDays = 31;
constexpr int kShortMonthDays = 30;
constexpr int kLeapFebruaryDays = 29;
constexpr int kFebruaryDays = 28;
constexpr int kFirstMonth = 1;
constexpr int kLastMonth = 12;
constexpr int kLargestField = 99;

// The leading decimal digits of a text, as a number (0 when there are none).
int IntValue(const std::string& text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > kLargestField) return kLargestField;
  }
  return value;
}

std::string TwoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

CalendarDate SystemToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::function<CalendarDate()>& TodaySource() {
  static std::function<CalendarDate()> source;
  return source;
}

std::chrono::sys_days DaysOf(int year, int month, int day) {
  const std::chrono::year_month_day_last last{std::chrono::year{year},
                                              std::chrono::month_day_last{std::chrono::month(unsigned(month))}};
  const unsigned d = std::min(unsigned(day), unsigned(last.day()));
  return std::chrono::sys_days{std::chrono::year{year} / std::chrono::month(unsigned(month)) / std::chrono::day(d)};
}

}  // namespace

const ui::Protocol* ReminderProtocol() {
  // Never destroyed: centres refer to it until exit.
  static const ui::Protocol* const protocol = new ui::Protocol("ReminderProtocol", {{ui::Selector(kOnRemind), "v@:"}});
  return protocol;
}

void Reminder::SetToday(std::function<CalendarDate()> today) { TodaySource() = std::move(today); }

CalendarDate Reminder::Today() {
  const auto& source = TodaySource();
  return source ? source() : SystemToday();
}

Reminder::Reminder(CommandMac* command) : command_(command) {
  auto protocols = ui::Array::WithObjects({const_cast<ui::Protocol*>(ReminderProtocol())});
  center_ = CreateNotificationCenterWithProtocols(protocols.get());
}

Reminder::~Reminder() {
  _stopTimer();
  ReleaseNotificationCenter(center_);
}

ui::Ref<Reminder> Reminder::initWithString(const std::string* text, CommandMac* command) {
  if (!text) return {};
  auto r = ui::Ref<Reminder>::Adopt(new Reminder(command));
  r->ReadText(*text);
  if (r->needRemind_) r->_startTimer();
  return r;
}

ui::Ref<Reminder> Reminder::initWithCommand(CommandMac* command, bool needRemind) {
  auto r = ui::Ref<Reminder>::Adopt(new Reminder(command));
  r->setNeedRemind(needRemind);
  return r;
}

void Reminder::ReadText(const std::string& text) {
  needRemind_ = !text.empty() && text[0] == kArmedChar;
  month_ = text.size() > kMonthAt ? text.substr(kMonthAt, kFieldLength) : std::string();
  day_ = text.size() > kDayAt ? text.substr(kDayAt) : std::string();
}

std::string Reminder::toString() const {
  std::lock_guard<std::recursive_mutex> guard(access_);
  return std::string(needRemind_ ? kArmedMark : kDisarmedMark) + "_" + month_ + "_" + day_;
}

void Reminder::setNeedRemind(bool needRemind) {
  std::lock_guard<std::recursive_mutex> guard(access_);
  if (needRemind) {
    const CalendarDate today = Today();
    month_ = TwoDigits(today.month);
    day_ = TwoDigits(today.day);
    _stopTimer();
    _startTimer();
  }
  needRemind_ = needRemind;
}

bool Reminder::needRemind() const {
  std::lock_guard<std::recursive_mutex> guard(access_);
  return needRemind_;
}

int Reminder::inDays() const {
  std::lock_guard<std::recursive_mutex> guard(access_);
  return inDays_;
}

void Reminder::setInDays(int days) {
  std::lock_guard<std::recursive_mutex> guard(access_);
  inDays_ = days;
}

void Reminder::addObserver(ui::Object* observer) {
  if (center_) center_->AddObserver(observer);
}

void Reminder::removeObserver(ui::Object* observer) {
  if (center_) center_->RemoveObserver(observer);
}

bool Reminder::HasTimer() const {
  std::lock_guard<std::recursive_mutex> guard(access_);
  return timer_ && timer_->IsValid();
}

int Reminder::daysInMonth(int month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return kShortMonthDays;
    case kFebruary: {
      const int y = Today().year;
      const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      return leap ? kLeapFebruaryDays : kFebruaryDays;
    }
    default:
      return kLongMonthDays;
  }
}

long Reminder::ElapsedDays(const CalendarDate& today) const {
  const int month = IntValue(month_);
  const int day = IntValue(day_);
  if (month < kFirstMonth || month > kLastMonth || day < 1) return -1;
  // The start day lies in the last twelve months: this year when it is not
  // after today, else last year. Counting by the calendar spans any number
  // of month ends.
  const bool thisYear = month < today.month || (month == today.month && day <= today.day);
  const int year = thisYear ? today.year : today.year - 1;
  return (DaysOf(today.year, today.month, today.day) - DaysOf(year, month, day)).count();
}

void Reminder::checkDate() {
  ui::Ref<Reminder> hold(this);
  std::unique_lock<std::recursive_mutex> guard(access_);
  if (!needRemind_) return;
  if (ElapsedDays(Today()) <= inDays_) return;
  needRemind_ = false;
  _stopTimer();
  _notifySubscribersOnRemind();
  CommandMac* command = command_;
  guard.unlock();
  if (!command) return;
  if (CommandManagerMac* manager = command->GetParentCommandManager()) manager->ExecuteCommand(command, nullptr);
}

void Reminder::_startTimer() {
  // The timer holds no reference to the reminder, which stops it when it
  // goes.
  timer_ = pk::Timer::Schedule(kRefreshTimeInSeconds, true, [this](pk::Timer&) { checkDate(); });
}

void Reminder::_stopTimer() {
  if (timer_) timer_->Invalidate();
  timer_ = {};
}

void Reminder::_notifySubscribersOnRemind() {
  if (!center_) return;
  auto invocation = ui::Invocation::WithProtocol(ReminderProtocol(), ui::Selector(kOnRemind));
  if (invocation) center_->NotifyObserversWith(invocation.get(), ReminderProtocol());
}

}  // namespace UI
