#include "platform/Calendar.h"

#include <mutex>

namespace platform {

namespace {

std::mutex g_calendarMutex;
Calendar g_calendar;

bool SystemCalendar(std::tm& local) {
    std::time_t now = std::time(nullptr);
    return now != std::time_t(-1) && localtime_r(&now, &local) != nullptr;
}

}  // namespace

bool LocalCalendarTime(std::tm& local) {
    std::lock_guard lock(g_calendarMutex);
    return g_calendar ? g_calendar(local) : SystemCalendar(local);
}

void SetCalendar(Calendar calendar) {
    std::lock_guard lock(g_calendarMutex);
    g_calendar = std::move(calendar);
}

}  // namespace platform
