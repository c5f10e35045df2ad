#pragma once
// The process-wide objects of the tool, built explicitly and in order so that every run and every test
// starts from a clean state.
#include <memory>

namespace sim {
class CSimBoard;
}

// Registers the board drivers with PakLink() (the simulated board unless TVK_RAZA2_sim.ini of the
// application folder hides it, then the Linux i2c-dev board), then builds theApp (its function table
// filled from the shell's), Serial, Flash and XmlFile in this order. Objects of an earlier run are destroyed first. The application folder must be
// set before (platform::InitAppFolder or SetAppFolder).
void CreateProcessObjects();
// Destroys XmlFile, Flash, Serial and theApp (reverse order) and forgets the board drivers.
void DestroyProcessObjects();
// The simulated board of the current run; null when it is hidden or nothing was built.
std::shared_ptr<sim::CSimBoard> SimulatedBoard();
