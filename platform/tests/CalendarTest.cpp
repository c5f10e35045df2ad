// The local time the tool's files are stamped with: one replaceable source, and the two forms the files
// carry.
#include <gtest/gtest.h>

#include "platform/Calendar.h"
#include "platform/FixedCalendar.h"

namespace {

std::tm Monday() {
    std::tm t;
    platform::FixedCalendar(t);
    return t;
}

TEST(Calendar, FormsOfATime) {
    EXPECT_EQ(platform::CalendarText(Monday()), "Mon Jan  8 09:05:03 2024\n");
    EXPECT_EQ(platform::CalendarStamp(Monday()), "20240108090503");
    std::tm late = Monday();
    late.tm_mday = 28;
    late.tm_mon = 11;
    late.tm_hour = 23;
    EXPECT_EQ(platform::CalendarText(late), "Mon Dec 28 23:05:03 2024\n");
    EXPECT_EQ(platform::CalendarStamp(late), "20241228230503");
}

// An installed source answers every reader until an empty one gives the system's time back; a source that
// cannot tell the time is told as such.
TEST(Calendar, SourceIsReplacedAndRestored) {
    platform::SetCalendar(&platform::FixedCalendar);
    std::tm t{};
    ASSERT_TRUE(platform::LocalCalendarTime(t));
    EXPECT_EQ(platform::CalendarStamp(t), "20240108090503");
    platform::SetCalendar([](std::tm&) { return false; });
    EXPECT_FALSE(platform::LocalCalendarTime(t));
    platform::SetCalendar(nullptr);
    ASSERT_TRUE(platform::LocalCalendarTime(t));
    EXPECT_GE(t.tm_year, 124);
}

}  // namespace
