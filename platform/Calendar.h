#pragma once
// The local calendar time the tool stamps its logs and exports with: one source for the logger's logs and
// every history reader's export. Tests put a fixed calendar in place of the system's, so a file's time
// stamp is known.
#include <ctime>
#include <functional>
#include <string>

namespace platform {

// Fills local with the calendar time; false when it cannot be computed.
using Calendar = std::function<bool(std::tm& local)>;

// The local time as the installed calendar (else the system's) gives it; false when it cannot be computed.
bool LocalCalendarTime(std::tm& local);
// Installs a calendar; an empty one restores the system's. Safe while another thread reads the time.
void SetCalendar(Calendar calendar);

// The C library's text form of a time (asctime's), as the "* File created" lines give it, in every locale:
// "Mon Jan  8 09:05:03 2024\n".
std::string CalendarText(const std::tm& t);
// A time as file names carry it: "20240108090503".
std::string CalendarStamp(const std::tm& t);

}  // namespace platform
