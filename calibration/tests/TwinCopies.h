#pragma once
// Test support of the copies of Own data that units alike in every identity leave: a unit's Ready cut short
// by a killed tool, its backup set aside by the next form, and the pending files that hold a unit's data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calibration/Sample2Engine.h"
#include "calibration/tests/CalibWorld.h"

namespace calibtest {

// The pending files of the folder (the backup file and the set-aside ones) that hold a unit's Own data.
inline std::vector<OWN_BACKUP_FILE> PendingWith(const CalibWorld& world, const std::vector<uint8_t>& own) {
    std::vector<std::string> paths = AsideFiles(world);
    paths.push_back(FilePath(world));
    std::vector<OWN_BACKUP_FILE> found;
    for (const std::string& path : paths)
        if (OWN_BACKUP_FILE f; ownfile::Read(path, f) == BackupFileRead::Ok && f.pending && f.data == own)
            found.push_back(f);
    return found;
}

// Ready on the unit the tool is on, and the tool killed.
inline void ReadyAndKill(CalibWorld& world) {
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(CSample2Engine::Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
}

// Ready on the unit on port, the tool killed and started again, and No to the question about the backup file
// a form opened there finds: the unit's copy is set aside. Its path ("" when there is not one such file).
inline std::string ReadyKilledSetAside(CalibWorld& world, const std::string& port) {
    CalibWorld::SwitchPort(port);
    ReadyAndKill(world);
    world.Restart();
    CalibWorld::SwitchPort(port);
    world.ui.Expect(platform::Answer::No, kFoundQuestion);
    {
        CSample2Engine opened;
        opened.OnInitialUpdate();
    }
    const std::vector<std::string> aside = AsideFiles(world);
    return aside.size() == 1 ? aside.front() : std::string();
}

}  // namespace calibtest
