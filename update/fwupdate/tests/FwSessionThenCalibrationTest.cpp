// An update session opened and ended with nothing sent, and the calibration that follows: the gauge's
// normal firmware answers again, so Initial Calibration's Ready finds its calibration mode as on a gauge
// that never saw the update.
#include <gtest/gtest.h>

#include "calibration/Sample2Engine.h"
#include "calibration/tests/CalibWorld.h"
#include "sim/SimFwUpdate.h"
#include "update/fwupdate/FwUpdateDoc.h"

namespace {

TEST(FwSessionThenCalibration, EndOfUpdateWithNothingSentHandsTheGaugeBack) {
    calibtest::CalibWorld world;
    {
        CFwUpdateDoc doc;
        ASSERT_EQ(doc.OnBtnReady(), 1) << world.ui.LastText();
        ASSERT_EQ(doc.OnBtnEndOfUpdate(), 1) << world.ui.LastText();
    }
    EXPECT_EQ(world.gauge->Feature<sim::CFwUpdateSession>().GetPhase(), sim::CFwUpdateSession::Phase::Idle);
    CSample2Engine e;
    e.OnInitialUpdate();
    EXPECT_EQ(e.Run(CSample2Engine::Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
}

}  // namespace
