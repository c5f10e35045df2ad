// The local time the tool's files are stamped with: one replaceable source, and the two forms the files
// carry.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/Calendar.h"
#include "platform/FixedCalendar.h"
#include "platform/TempFolder.h"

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

// The text is asctime's for every day of the week and month, and for the all-zero time a failed clock
// leaves.
TEST(Calendar, TextIsTheCLibrarys) {
    std::tm t = Monday();
    for (int k = 0; k < 12; ++k) {
        t.tm_mon = k;
        t.tm_wday = k % 7;
        t.tm_mday = 1 + 2 * k;
        char expected[64];
        ASSERT_NE(asctime_r(&t, expected), nullptr);
        EXPECT_EQ(platform::CalendarText(t), expected) << k;
    }
    const std::tm zero{};
    char expected[64];
    ASSERT_NE(asctime_r(&zero, expected), nullptr);
    EXPECT_EQ(platform::CalendarText(zero), expected);
}

// The GUI runs in the user's locale; a file's time line stays in the C library's English all the same.
TEST(Calendar, TextIsTheSameInAnotherLocale) {
    const platform::TempFolder dir;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + dir.Path() + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no locale sources to build de_DE from";
    setenv("LOCPATH", dir.Path().c_str(), 1);
    if (std::setlocale(LC_TIME, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 not loaded";
    const std::string text = platform::CalendarText(Monday());
    std::setlocale(LC_TIME, "C");
    unsetenv("LOCPATH");
    EXPECT_EQ(text, "Mon Jan  8 09:05:03 2024\n");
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
