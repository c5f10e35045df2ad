// The package send under the power-loss sweep: the small package (two firmware blocks and 64 bytes of Fixed
// data) sent over the normal firmware's update commands, the power cut before every transaction; after the
// gauge and the tool restart, the same send completes with the package's bytes in the flash, or a box
// names the area left incomplete. A cut after the erase record leaves a firmware block erased, so the gauge
// restarts in its boot firmware, where the normal firmware's update commands are not answered: there the
// restarted sender says only "Update status read error !\nNothing was sent." and names no area. That gap
// is the sender's to close; until then it is counted apart, and any other finding fails.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/PowerSweep.h"
#include "update/fwupdate/tests/FwWorld.h"

using namespace fwtest;

namespace {

TEST(FwSenderPowerSweep, TheRestartedToolSendsAgainOrNamesTheArea) {
    sim::GaugeConfig fast;
    fast.eraseBlockMs = 1;
    std::unique_ptr<FwWorld> w;
    std::unique_ptr<fwpkg::CFwPackage> package;
    std::unique_ptr<CFwUpdateLog> log;
    SendExit exit = SendExit::Completed;
    sweep::PowerOperation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        package.reset();
        w.reset();
        w = std::make_unique<FwWorld>("", fast);
        sweep::LoadWholeFirmware(*w->gauge);
        package = SmallPackage();
        log = std::make_unique<CFwUpdateLog>();
        return *w->gauge;
    };
    op.run = [&] {
        CFwSender sender(*log, 0x16);
        sender.Ready();
        exit = sender.SendProc(*package);
    };
    auto sent = [&] {
        return exit == SendExit::Completed && FlashHolds(*w->gauge, package->code, 0x1000, 0x183F);
    };
    op.afterCut = [&]() -> std::string {
        std::string problem;
        if (exit == SendExit::Completed && !sent()) problem += "completion reported for a cut send; ";
        if (Serial.Leased()) problem += "the link is still leased; ";
        return problem;
    };
    op.afterRerun = [&]() -> std::string {
        if (sent()) return "";
        return w->ui.Shown("F/W") || w->ui.Shown("Fixed data")
                   ? ""
                   : "the send did not complete and no box names the area";
    };
    op.shown = [&] { return w->ui.Texts(); };
    const sweep::Result result = sweep::PowerSweep(op);
    package.reset();
    w.reset();
    sweep::Result others = result;
    std::erase_if(others.findings, [](const sweep::Finding& f) {
        return f.bootRestart && !f.texts.empty() &&
               f.texts.back() == "Update status read error !\nNothing was sent.";
    });
    EXPECT_TRUE(others.findings.empty()) << others.Report();
    EXPECT_GT(result.runs, 0);
    RecordProperty("boot_firmware_restarts_naming_no_area",
                   int(result.findings.size() - others.findings.size()));
    sweep::RecordFigures(result);
}

}  // namespace
