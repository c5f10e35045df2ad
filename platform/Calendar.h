#pragma once
// The local calendar time the tool's files are stamped with: one source for the logger's logs and every
// history reader's export, which tests replace with a fixed time.
#include <ctime>
#include <functional>
#include <string>

namespace platform {

// Fills local with the local time; false when it cannot be computed.
using CalendarSource = std::function<bool(std::tm& local)>;

// The local time through the installed source (the system's when none is installed).
bool LocalCalendarTime(std::tm& local);
// Installs a source for this process (tests); an empty one restores the system's.
void SetCalendarSource(CalendarSource source);

// The platform's text form of a time, as the "* File created" lines give it: "Mon Jan  8 09:05:03 2024\n".
std::string CalendarText(const std::tm& t);
// A time as file names carry it: "20240108090503".
std::string CalendarStamp(const std::tm& t);

}  // namespace platform
