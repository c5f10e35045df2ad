#pragma once
// A calendar for tests: the files a test writes carry a known time stamp.
#include <ctime>

namespace platform {

// 2024-01-08 09:05:03, a Monday.
inline bool FixedCalendar(std::tm& t) {
    t = std::tm{};
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = 8;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    t.tm_wday = 1;
    t.tm_isdst = -1;
    return true;
}

}  // namespace platform
