#pragma once
// The rules for what a failure text may claim about an area, checked by the sweeps of the device writers: a
// box that says the area was erased or written needs a flash that changed, one that says it is unchanged
// needs the old flash, and "Writing it again restores it." only follows a changed area.
#include <string>
#include <vector>

namespace sweep {

inline std::string LeftTextProblems(const std::vector<std::string>& texts, bool flashChanged) {
    bool changed = false, unchanged = false, restores = false;
    for (const std::string& t : texts) {
        changed = changed || t.find(" area is left ") != std::string::npos ||
                  t.find(" area is written") != std::string::npos;
        unchanged = unchanged || t.find(" area is unchanged") != std::string::npos;
        restores = restores || t.find("Writing it again restores it.") != std::string::npos;
    }
    std::string problem;
    if (changed && !flashChanged) problem += "a box says the area changed, the flash is as it was; ";
    if (unchanged && flashChanged) problem += "a box says the area is unchanged, the flash changed; ";
    if (restores && !changed) problem += "\"Writing it again restores it.\" without a changed area; ";
    return problem;
}

}  // namespace sweep
