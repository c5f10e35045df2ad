#pragma once
// Name tables of the gauge's version block (command 0xF0) and the model group of a PC model.
#include <span>
#include <string>

namespace sim {

std::span<const char* const> DeviceNames();          // 16: index 15 "Other" means extended
std::span<const char* const> ExtendedDeviceNames();  // 9
std::span<const char* const> PackMakerNames();       // 12: 10 and 11 have no fixed texts (empty here)
std::span<const char* const> PcModelNames();         // 20
constexpr int kExtendedDevice = 15;

// Index of the first entry equal to name (exact), or -1.
int IndexOf(std::span<const char* const> names, const std::string& name);
// "MXQ" for PC model 1, "MXR" for 2, "Common" for 13, "None" otherwise.
const char* ModelGroup(int pcModel);

}  // namespace sim
