#pragma once
// What the history view tests share: a simulated gauge of one model with that model's memory definition,
// and the main that runs the tests under Qt on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "monitor/tests/MonitorWorld.h"
#include "tests/support/TestFolders.h"

namespace historytest {

// The gauge of the model at this index of the model list, with its destination's defaults.
inline sim::GaugeConfig ModelConfig(int pcModelIndex) {
    sim::GaugeConfig g;
    g.pcModelIndex = pcModelIndex;
    g.ApplyDestinationDefaults();
    return g;
}

// Reads a memory definition of the sample configuration as the current one; 1 on success.
inline int ParseMemXml(const char* file) {
    return XmlFile.ParseMemXmlText(monitortest::ReadText(std::string(testfolders::SourceDir()) +
                                                         "/resources/config/configuration/memory/" + file));
}

inline int RunViewTests(int& argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace historytest
