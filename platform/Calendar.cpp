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
    // The names are written out, not taken from strftime: the GUI sets the user's locale, and a file's
    // time line must not turn German or Japanese with it.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* day = t.tm_wday >= 0 && t.tm_wday < 7 ? kDays[t.tm_wday] : "???";
    const char* month = t.tm_mon >= 0 && t.tm_mon < 12 ? kMonths[t.tm_mon] : "???";
    char text[96];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", day, month, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, t.tm_year + 1900);
    return text;
}

std::string CalendarStamp(const std::tm& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

}  // namespace platform
