#pragma once
// The tool started on a sample pack's port as a user reaches it: the port chosen in Setting > Port, then
// the configuration recognised, or chosen in Configuration > Select (a user CSV definition too).
#include <gtest/gtest.h>

#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "app/config/TargetConfig.h"
#include "app/shell/ShellState.h"
#include "definitions/XmlFile.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/ScriptedUi.h"
#include "resources/tests/SamplePacks.h"

namespace samplepacks {

inline void StartOnPack(const PackCase& c, platform::ScriptedUi& ui) {
    std::strncpy(Serial.currentPort, c.port, sizeof Serial.currentPort - 1);
    ASSERT_EQ(XmlFile.ParseXmlFile_SBS_STD(platform::PathIn("configuration/sbs/SBS_STD.bin")), 1);
    ASSERT_EQ(XmlFile.CreateXmlList(), 1);
    ASSERT_EQ(XmlFile.ParseXmlFile_Information(), 1);
    ASSERT_EQ(XmlFile.ParseCsvFile_Information(), 1);
    if (c.choice == Choice::Recognised) {
        ASSERT_EQ(AutoRecognizeConfig(), 1) << ui.LastText();
    } else if (c.choice == Choice::Selected) {
        const int row = SelectionRow(c);
        ASSERT_GE(row, 0);
        ASSERT_EQ(ApplyTargetSelection(row, -1, false), 1);
        theApp.passwordAccepted.fill(1);  // the password dialog is the configuration tests' matter
        ASSERT_EQ(ReadXmlFile(1), 1) << ui.LastText();
    } else {
        const int row = SelectionRow(c);
        ASSERT_GE(row, 0);
        ASSERT_EQ(ApplyTargetSelection(-1, row, false), 1);
        ASSERT_EQ(ReadCsvFile(1), 1) << ui.LastText();
    }
    if (c.choice != Choice::UserCsv) {
        EXPECT_EQ(KeyOf(XmlFile.curInfo), c.definition);
    }
    UpdateDisableFunc();
}

}  // namespace samplepacks
