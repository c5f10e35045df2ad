#pragma once
// What the features of the simulated gauge share (docs/simulator.md): the configuration, the firmware
// mode, the flash, the registers set or written (they win over what a feature computes) and the mark
// that the session state changed. A feature is one file: its own state and the commands it registers
// (CFeature); the gauge installs each with one line (CSimGauge::InstallFeatures).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/Board.h"
#include "link/GaugeProtocol.h"
#include "link/board/SmbusPec.h"
#include "sim/SimConfig.h"
#include "sim/SimTransaction.h"

namespace sim {

constexpr uint32_t kCodeFlashSize = 0x20000;  // 0x00000-0x1FFFF
constexpr uint32_t kDataFlashStart = 0xF1000;
constexpr uint32_t kDataFlashSize = 0x1000;  // 0xF1000-0xF1FFF
constexpr uint32_t kFlashBlock = 0x400;

// Guard words of the tool's gauge protocol (link/GaugeProtocol.h).
using gauge::kCalibrationExitWord;
using gauge::kUnitQueryWord1;
using gauge::kUnitQueryWord2;
constexpr uint8_t kChargingMode = 0x02;
constexpr uint8_t kDischargingMode = 0x03;
constexpr uint16_t kStreamFixed = 0x1000;  // start value of command 0x53: the Fixed area
constexpr uint16_t kStreamFlexible = 0;    // start value of command 0x53: the latest Flexible record

// What a command handler gets and fills.
struct Call {
    smbus::Kind kind;
    uint8_t command;
    std::span<const uint8_t> in;  // host to gauge
    std::vector<uint8_t> out;     // gauge to host
    uint16_t InWord() const { return in.size() >= 2 ? static_cast<uint16_t>(in[0] | in[1] << 8) : 0; }
    void OutWord(uint16_t w) { out = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}; }
};
// Returns LINK_STATUS_OK or a failure (NACK for a kind the command does not take).
using Handler = std::function<uint32_t(Call&)>;

// One command of the normal firmware by transfer kind; a kind without a function is not acknowledged.
struct Register {
    std::function<std::optional<uint16_t>()> read = {};  // word reads, and byte reads (low byte); none: NACK
    std::function<uint32_t(uint16_t)> write = {};        // word writes
    // block reads; none answered (a packet past the last, say): NACK
    std::function<std::optional<std::vector<uint8_t>>()> block = {};
    std::function<uint32_t(std::span<const uint8_t>)> blockWrite = {};
};
Handler Serve(Register r);

inline uint32_t Nack() { return LinkFailure(LINK_ERR_NACK); }
// A text as a block register shows it (at most 32 bytes).
std::vector<uint8_t> TextBytes(const std::string& text);

// One command a feature serves. Rows of the normal firmware are merged command by command in the order
// the features are installed: a row's word functions (read and write together) replace an earlier row's,
// its block read and its block write each replace theirs. A row with a handler takes the command whole
// (the boot firmware's commands). A later feature that wraps what an earlier one serves says so with over.
struct CommandRow {
    Mode mode = Mode::Normal;
    uint8_t command = 0;
    Register reg = {};
    Handler handler = {};
    // A row with over is given what the earlier rows installed for its command and returns the register
    // that replaces it whole (a firmware mode that answers a command its own way for a while).
    std::function<Register(Register earlier)> over = {};
    // The same for a command taken whole: given the earlier handler (empty when none), returns the one that
    // replaces it (a feature that serves some of the boot firmware's page requests and passes on the rest).
    std::function<Handler(Handler earlier)> overHandler = {};
};

// The rows whose command is none of the destination's maker commands (ExtraFunction, OperationStatus,
// seal, PFStatus): a gauge whose destination uses such a code for those keeps it.
std::vector<CommandRow> WithoutDestinationCommands(const GaugeConfig& config, std::vector<CommandRow> rows);

// Rows of more after those of rows.
std::vector<CommandRow> Joined(std::vector<CommandRow> rows, std::vector<CommandRow> more);

class CGaugeCore;

class CFeature {
  public:
    explicit CFeature(CGaugeCore& core) : core_(core) {}
    virtual ~CFeature() = default;
    CFeature(const CFeature&) = delete;
    CFeature& operator=(const CFeature&) = delete;

    // The commands it serves; asked once, after every feature is installed.
    virtual std::vector<CommandRow> Commands() = 0;
    // The gauge entered or left the boot firmware (or was put into a firmware).
    virtual void ModeChanged() {}
    // A session was loaded or an image replaced the flash: what was under way is gone.
    virtual void Restarted() {}
    // The power is cut now: work under way stops where it is (an erase keeps the blocks it finished).
    virtual void PowerLost() {}
    // The power comes back (after Restarted): the feature takes what its flash says.
    virtual void PoweredOn() {}
    // The feature keeps the gauge from answering now (a boot-firmware erase).
    virtual bool Busy() const { return false; }
    // Flash the feature keeps outside the code and data flash (rings), for the session state; empty:
    // nothing. Restore takes it back; false when the bytes cannot be its state.
    virtual std::vector<uint8_t> SavedFlash() const { return {}; }
    virtual bool RestoreFlash(std::span<const uint8_t>) { return false; }

  protected:
    CGaugeCore& core_;
};

class CGaugeCore {
  public:
    explicit CGaugeCore(GaugeConfig c);

    GaugeConfig config;
    Mode mode = Mode::Normal;
    std::vector<uint8_t> code, data;
    std::map<uint8_t, uint16_t> words;  // registers set or written
    std::map<uint8_t, std::vector<uint8_t>> blocks;
    mutable bool dirty = false;  // a save (const) clears it
    uint64_t flashWrites = 0;    // program and erase changes so far: the state follows each one
    int softwareResets = 0;      // reset guard words taken on 0x5D
    // The firmware area was erased or programmed (boot firmware or update records) since the gauge was
    // built; kept in the session state. An untouched area stands for a firmware the flash does not model.
    bool firmwareTouched = false;

    void Touch() { dirty = true; }
    void FlashChanged() {
        dirty = true;
        ++flashWrites;
    }
    int64_t NowUs() const;
    void SetMode(Mode m);  // tells every feature
    void Restart();
    bool Busy() const;

    // The boot loader starts the normal firmware only when its area (the code flash below the Fixed data)
    // has no erased block and is written up to its end, where the image's SUM word lies.
    bool FirmwareWhole() const;
    // Whether the boot loader has a firmware to start when told to leave: a touched firmware area must
    // be whole.
    bool FirmwareStartable() const {
        return !config.startsOnlyWholeFirmware || !firmwareTouched || FirmwareWhole();
    }
    // A program or erase at address: marks the firmware area (the code flash below the Fixed data)
    // touched when it lies there.
    void CodeChanged(uint32_t address) {
        firmwareTouched = firmwareTouched || address < std::min(config.fixedStart, kCodeFlashSize);
    }

    bool InFlash(uint32_t address, size_t length) const;
    uint8_t* FlashAt(uint32_t address);
    const uint8_t* FlashAt(uint32_t address) const;
    // The stored register, or the built-in value when nothing was set or written.
    uint16_t Stored(uint8_t command, uint16_t builtIn) const;
    // A register write the gauge keeps as it is.
    uint32_t Keep(uint8_t command, uint16_t value);

    template <class T>
    T& Add() {
        features_.push_back(std::make_unique<T>(*this));
        return static_cast<T&>(*features_.back());
    }
    template <class T>
    T& Feature() const {
        for (const auto& f : features_)
            if (auto* t = dynamic_cast<T*>(f.get())) return *t;
        throw std::logic_error("simulated gauge: a feature is not installed");
    }
    const std::vector<std::unique_ptr<CFeature>>& Features() const { return features_; }

  private:
    std::vector<std::unique_ptr<CFeature>> features_;
};

}  // namespace sim
