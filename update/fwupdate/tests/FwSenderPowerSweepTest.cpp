// The package send under the power-loss sweep: the small package (two firmware blocks and 64 bytes of Fixed
// data) sent over the normal firmware's update commands, the power cut before every transaction; after the
// gauge and the tool restart, the same send completes with the package's bytes in the flash, or a box
// names the area left incomplete. A cut after the erase record leaves a firmware block erased, so the gauge
// restarts in its boot firmware, where the normal firmware's update commands are not answered: there the
// restarted sender must say that the F/W may be erased and that Flash Update writes it.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/PowerSweep.h"
#include "update/fwupdate/tests/FwWorld.h"

using namespace fwtest;

namespace {

const std::string kBootFirmwareText = std::string("Update status read error !\n") + CFwSender::kBootFirmwareNote;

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
    bool bootAtRestart = false;
    op.rerun = [&] {
        bootAtRestart = w->gauge->GetMode() == sim::Mode::Boot;
        op.run();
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
        if (bootAtRestart) {
            const std::vector<std::string> texts = w->ui.Texts();
            return exit == SendExit::FirstStatusFailed && !texts.empty() && texts.back() == kBootFirmwareText
                       ? ""
                       : "the gauge restarted in its boot firmware and no box says the F/W needs Flash Update";
        }
        if (sent()) return "";
        return w->ui.Shown("F/W") || w->ui.Shown("Fixed data")
                   ? ""
                   : "the send did not complete and no box names the area";
    };
    op.shown = [&] { return w->ui.Texts(); };
    const sweep::Result result = sweep::PowerSweep(op);
    package.reset();
    w.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
    EXPECT_GT(result.bootRestarts, 0);
    sweep::RecordFigures(result);
}

}  // namespace
