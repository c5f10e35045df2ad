// The simulated pack's temperatures reach the tool as its model says them: the words the history records
// hold show the model's degrees in every form the tool reads them with.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "definitions/ValueText.h"
#include "definitions/XmlFile.h"
#include "sim/SimPackHistory.h"

namespace {

TEST(SimPackTemperature, HistoryWordsShowTheModelsDegrees) {
    const sim::PackHistory h = sim::HistoryOf(sim::Pack{});
    const VALUE_FORM degrees{.temp = TempText::Degrees};
    for (int celsius : {h.tempMaxC, h.tempMinC, h.fetMaxC, 0, -20}) {
        const uint32_t word = uint32_t(sim::DeciKelvin(celsius));
        char tenths[16];
        std::snprintf(tenths, sizeof tenths, "%d.0", celsius);
        EXPECT_EQ(ValueTenthsText(word), tenths) << celsius;
        EXPECT_EQ(ValueNumberText(DISP_TEMP, word, 2, degrees), std::to_string(celsius)) << celsius;
    }
}

}  // namespace
