#include "platform/Calendar.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

// The logger's tick and a history export may ask at once.
std::mutex g_calendarMutex;
Calendar g_calendar;

bool SystemCalendar(std::tm& local) {
    const std::time_t now = std::time(nullptr);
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

std::string CalendarText(const std::tm& t) {
    char text[64];
    if (std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &t) == 0) return "\n";
    return text;
}

std::string CalendarStamp(const std::tm& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

}  // namespace platform
