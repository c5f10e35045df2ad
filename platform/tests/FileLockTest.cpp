#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

// What a refused taker is told about the holder: the port of a holder that still holds the lock, else
// nothing (the box then names no port). A killed tool's file that the next holder could not write, or a lock
// file replaced while held (by one that names another port, or by a copy of the holder's own text with
// another port in it), tells no port.
enum class World { Holding, Replaced, ReplacedByCopy, LeftByKilledTool };
struct HolderCase {
    const char* name;
    World world;
    const char* told;
};
void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.name; }
class FileLockHolder : public ::testing::TestWithParam<HolderCase> {};

// The lock taken on COM1 by a tool that is then killed (its lock goes with it, its text stays).
void TakeAndDie(const std::string& path) {
    std::fflush(nullptr);
    const pid_t tool = fork();
    if (tool == 0) {
        FileLock lock;
        _exit(lock.TryTake(path, "COM1") == Take::Taken ? 0 : 1);  // no Release: as a kill leaves it
    }
    int status = 0;
    ASSERT_EQ(waitpid(tool, &status, 0), tool);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void Replace(const std::string& path, const std::string& text) {
    const std::string other = path + ".new";
    std::ofstream(other, std::ios::binary) << text;
    std::filesystem::rename(other, path);
}

TEST_P(FileLockHolder, NamesOnlyAHolderThatHoldsTheLock) {
    const HolderCase& c = GetParam();
    platform::TempFolder dir;
    const std::string path = dir.PathOf("InitCalib_OwnBackup.lock");
    FileLock holder, taker;
    if (c.world == World::LeftByKilledTool) {
        ASSERT_NO_FATAL_FAILURE(TakeAndDie(path));
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        SetPermissionOverride(false);
        ASSERT_EQ(holder.TryTake(path, "COM2"), Take::Taken);
    } else {
        ASSERT_EQ(holder.TryTake(path, "COM1"), Take::Taken);
        std::string text = dir.Read("InitCalib_OwnBackup.lock");
        ASSERT_NE(text.find("COM1"), std::string::npos);
        if (c.world == World::Replaced) Replace(path, "OTHER");
        if (c.world == World::ReplacedByCopy) Replace(path, text.replace(text.find("COM1"), 4, "OTHER"));
    }
    const Take take = taker.TryTake(path, "COM1");
    SetPermissionOverride(true);
    EXPECT_EQ(take, Take::Held);
    EXPECT_EQ(taker.Holder(), c.told);
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, FileLockHolder,
    ::testing::Values(HolderCase{.name = "Holding", .world = World::Holding, .told = "COM1"},
                      HolderCase{.name = "Replaced", .world = World::Replaced, .told = ""},
                      HolderCase{.name = "ReplacedByCopy", .world = World::ReplacedByCopy, .told = ""},
                      HolderCase{.name = "LeftByKilledTool", .world = World::LeftByKilledTool, .told = ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
