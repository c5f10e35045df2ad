#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "platform/FileLock.h"
#include "platform/TempFolder.h"
#include "tests/support/UnwritableFolder.h"

namespace {

using platform::FileLock;
using Take = FileLock::Take;

// A lock file another user's tool made, which this one may only read, in a folder it may write: the lock
// still keeps two holders apart (two opens in one process lock each other out as two processes do).
TEST(FileLock, AFileThatMayOnlyBeReadStillLocks) {
    platform::TempFolder dir;
    const std::string path = dir.PathOf("InitCalib_OwnBackup.lock");
    std::ofstream(path).close();
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    SetPermissionOverride(false);
    FileLock first, second;
    const Take taken = first.TryTake(path, "COM2");
    const Take refused = second.TryTake(path, "COM3");
    first.Release();
    const Take after = second.TryTake(path, "COM3");
    second.Release();
    SetPermissionOverride(true);
    EXPECT_EQ(taken, Take::Taken);
    EXPECT_EQ(refused, Take::Held);
    EXPECT_EQ(after, Take::Taken);
}

// The lock file deleted, or replaced by another of its name, while the lock is held: a second taker is still
// refused, and takes the lock once the first lets it go.
TEST(FileLock, LockFileGoneWhileHeldLetsNoSecondTakerThrough) {
    for (const bool replaced : {false, true}) {
        platform::TempFolder dir;
        const std::string path = dir.PathOf("InitCalib_OwnBackup.lock");
        FileLock first, second;
        ASSERT_EQ(first.TryTake(path, "COM2"), Take::Taken);
        ASSERT_EQ(std::remove(path.c_str()), 0);
        if (replaced) std::ofstream(path).close();
        EXPECT_EQ(second.TryTake(path, "COM3"), Take::Held) << replaced;
        first.Release();
        EXPECT_EQ(second.TryTake(path, "COM3"), Take::Taken) << replaced;
    }
}

}  // namespace
