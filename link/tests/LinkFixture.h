#pragma once
// Shared test fixture of the link: a fresh application folder with its option files, the scripted user,
// virtual time, and the four process-wide objects built over a board of the test's choice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "definitions/XmlFile.h"
#include "link/Board.h"
#include "link/Flash.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/VirtualClock.h"

class MockBoard : public CBoard {
  public:
    MOCK_METHOD(void, SearchPorts_4410, (std::vector<std::string> & ports), (override));
    MOCK_METHOD(void, SearchPorts, (const std::string& key, std::vector<std::string>& ports), (override));
    MOCK_METHOD(int, OpenSerial, (const std::string& port), (override));
    MOCK_METHOD(void, CloseSerial, (), (override));
    MOCK_METHOD(uint32_t, SetClock, (), (override));
    MOCK_METHOD(int, OutPortB, (const uint8_t* bytes, int length), (override));
    MOCK_METHOD(bool, SetPECEnable, (char onOff), (override));
    MOCK_METHOD(uint32_t, QuickCommand, (long address), (override));
    MOCK_METHOD(uint32_t, ReceiveByte, (long address, long* value), (override));
    MOCK_METHOD(uint32_t, ReadByte, (long address, long command, long* value), (override));
    MOCK_METHOD(uint32_t, ReadWord, (long address, long command, long* value), (override));
    MOCK_METHOD(uint32_t, ReadBlock, (long address, long command, uint8_t* bytes, long* count), (override));
    MOCK_METHOD(uint32_t, SendByte, (long address, long value), (override));
    MOCK_METHOD(uint32_t, WriteByte, (long address, long command, long value), (override));
    MOCK_METHOD(uint32_t, WriteWord, (long address, long command, long value), (override));
    MOCK_METHOD(uint32_t, ProcessCall, (long address, long command, long value), (override));
    MOCK_METHOD(uint32_t, WriteBlock, (long address, long command, const char* hexText, long count),
                (override));
    MOCK_METHOD(int, GetBoardVersion, (const std::string& port, char* text, int size), (override));
    MOCK_METHOD(uint32_t, FlashRead_M, (long address, int length, bool pec), (override));
    MOCK_METHOD(uint32_t, FlashRead_2, (uint8_t * buffer, int length, bool pec), (override));
    MOCK_METHOD(uint32_t, FlashWrite_M, (long address, const uint8_t* data, int length, bool pec),
                (override));
};

// Whether a program of another maker (srec_cat, objcopy) is installed; tests that need one skip without it.
inline bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A block-read answer for ReadBlock actions.
inline auto AnswerBlock(std::vector<uint8_t> bytes, uint32_t status = LINK_STATUS_OK) {
    return [bytes, status](long, long, uint8_t* out, long* count) {
        for (size_t i = 0; i < bytes.size(); ++i) out[i] = bytes[i];
        *count = long(bytes.size());
        return status;
    };
}

// A user interface whose boxes let a timer's tick run inside them, as the event loop of a real box does;
// the box itself goes on to the scripted user.
class TickingUi : public platform::Ui {
  public:
    TickingUi(platform::ScriptedUi& user, std::function<void()> tick) : user_(user), tick_(std::move(tick)) {
        platform::SetUi(this);
    }
    ~TickingUi() override { platform::SetUi(&user_); }
    platform::Answer MessageBox(const std::string& text, const std::string& caption,
                                platform::Buttons buttons, platform::Icon icon) override {
        tick_();
        return user_.MessageBox(text, caption, buttons, icon);
    }
    platform::FileChoice OpenFile(const platform::FileDialog& d) override { return user_.OpenFile(d); }
    platform::FileChoice SaveFile(const platform::FileDialog& d) override { return user_.SaveFile(d); }
    std::string GetFolderName(const std::string& t, const std::string& i) override {
        return user_.GetFolderName(t, i);
    }
    std::string ClipboardText() override { return user_.ClipboardText(); }
    void SetClipboardText(const std::string& text) override { user_.SetClipboardText(text); }

  private:
    platform::ScriptedUi& user_;
    std::function<void()> tick_;
};

// The option file the tests' link settings name (the application's TVK_RAZA2.ini).
inline constexpr const char* kLinkIniName = "TVK_RAZA2.ini";

// The process-wide objects for one test. Options are written before anything is built.
class LinkWorld {
  public:
    struct Options {
        std::string ini;  // TVK_RAZA2.ini
        int aardvark = 0;
        int mailPresent = 0;
    };

    LinkWorld() : previousFolder_(platform::AppFolder()) { platform::SetAppFolder(dir.Path()); }
    ~LinkWorld() {
        Destroy();
        platform::SetAppFolder(previousFolder_);
    }

    void Build(CBoard& board) { Build(board, Options()); }
    void Build(CBoard& board, const Options& options) {
        Destroy();
        if (!options.ini.empty()) dir.Write(kLinkIniName, options.ini);
        CreateSerialObject(&board, {.iniPath = dir.Path() + "/" + kLinkIniName,
                                    .aardvark = options.aardvark,
                                    .mailPresent = options.mailPresent});
        CreateFlashObject();
        CreateXmlFileObject();
        built_ = true;
    }
    void Destroy() {
        if (!built_) return;
        DestroyXmlFileObject();
        DestroyFlashObject();
        DestroySerialObject();
        built_ = false;
    }

    platform::TempFolder dir;
    platform::ScriptedUi ui;
    platform::ScopedVirtualClock clock;

  private:
    std::string previousFolder_;
    bool built_ = false;
};

// Definition-store states of the tests. A single-bank gauge (destination 2): firmware 0x0000-0xD7FF, Fixed
// 0xD800-0xDFFF, Q7V in block 120, Extra in code flash (block 124), Extra 2, Flexible and Own in data flash.
inline void SingleBankDefinition() {
    XmlFile.curDest = 2;
    XmlFile.curInfo.Q7V = 1;
    XmlFile.FW = {0, 0xD7FF, -1, -1, 0, 54, -1, -1};
    auto area = [](MEM_AREA a, int start, int end) {
        XmlFile.MemArea[a].present = 1;
        XmlFile.MemArea[a].start = start;
        XmlFile.MemArea[a].end = end;
        XmlFile.MemArea[a].size = end - start + 1;
        XmlFile.MemArea[a].startBlock = start >= 0xF1000 ? (start - 0xF1000) / 0x400 : start / 0x400;
        XmlFile.MemArea[a].endBlock = end >= 0xF1000 ? (end - 0xF1000) / 0x400 : end / 0x400;
    };
    area(AREA_FIXED, 0xD800, 0xDFFF);
    area(AREA_Q7V, 0x1E000, 0x1E3FF);
    area(AREA_EXTRA, 0x1F000, 0x1F3FF);
    area(AREA_EXTRA2, 0xF1C00, 0xF1CFF);
    area(AREA_FLEXIBLE, 0xF1000, 0xF17FF);
    area(AREA_OWN, 0xF1800, 0xF1BFF);
}

// The dual-bank gauge (destination 1): the same areas, FW_Update blocks 0x40-0x43 and 0x44-0x73, the
// configuration's first block 4, Q7V at q7vStart.
inline void DualBankDefinition(int q7vStart) {
    SingleBankDefinition();
    XmlFile.curDest = 1;
    XmlFile.curInfo.startBlockNo = 4;
    XmlFile.FW_Update = {0x10000, 0x11000, 0x10FFF, 0x1CFFF, 0x40, 0x44, 4, 0x30};
    XmlFile.MemArea[AREA_Q7V].start = q7vStart;
    XmlFile.MemArea[AREA_Q7V].end = q7vStart + 0x3FF;
}
