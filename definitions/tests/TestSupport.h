#pragma once
// A clean definition store in a temporary application folder with the test key file, a scripted user, and
// helpers that write definition files.
#include <gtest/gtest.h>

#include <string>

#include "definitions/Cipher.h"
#include "definitions/XmlFile.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"

namespace deftest {

// The key file shipped with the sample configuration.
extern const char kKeyFile[];
extern const char kKey0[];
extern const char kKey1[];
extern const char kIv[];

definitions::CipherKeys TestKeys();
// Plain text enciphered as a .bin file holds it (upper-case hex, one line).
std::string Encipher(const std::string& plain, int variant = 0);

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes an enciphered definition below the application folder; returns its full path.
    std::string WriteBin(const std::string& relative, const std::string& xml, int variant = 0);
    std::string Write(const std::string& relative, const std::string& text) {
        return temp.Write(relative, text);
    }
    // Texts shown since the last call.
    std::vector<std::string> TakeTexts();

    platform::TempFolder temp;
    platform::ScriptedUi ui;
};

// Builders of small definitions.
std::string SbsXml(const std::string& infoAttributes, const std::string& body);
std::string CodeXml(const std::string& cmd, const std::string& name, const std::string& base = "Hex",
                    const std::string& access = "Read Word", const std::string& inner = "");
std::string MemXml(const std::string& body, const std::string& infoAttributes = "");
// A parameter element; attributes added verbatim.
std::string ParamXml(const std::string& name, int bytes, const std::string& disp = "Hex",
                     const std::string& more = "");

}  // namespace deftest
