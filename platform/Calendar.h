#pragma once
// The local calendar time the tool stamps its logs and exports with. Tests put a fixed calendar in place
// of the system's, so a file's time stamp is known.
#include <ctime>
#include <functional>

namespace platform {

// Fills local with the calendar time; false when it cannot be computed.
using Calendar = std::function<bool(std::tm& local)>;

// The local time as the installed calendar (else the system's) gives it; false when it cannot be computed.
bool LocalCalendarTime(std::tm& local);
// Installs a calendar; an empty one restores the system's. Safe while another thread reads the time.
void SetCalendar(Calendar calendar);

}  // namespace platform
