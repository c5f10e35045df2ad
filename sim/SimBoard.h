#pragma once
// The simulated communication board: ports "COM1", "COM2", ... with one simulated gauge behind each. Every
// transaction goes to the gauge of the open port; with PEC on, the board adds the PEC to its writes and
// checks the gauge's PEC on reads, as a real board does; page transfers use the shared framing.
#include <memory>
#include <string>
#include <vector>

#include "link/Board.h"
#include "link/board/SmbusPec.h"
#include "sim/SimGauge.h"

namespace sim {

class CSimBoard : public CBoard {
  public:
    static constexpr const char* kPort = "COM1";
    static constexpr const char* kSearchKey = "23E";
    // The link takes at most ten names from one search: the first ten ports answer the search for the
    // older board (KBX-4410, whose version text the board gives), further ports the search by kSearchKey.
    static constexpr int kPortsPerSearch = 10;
    // Passes the link's PEC check: "KBX-4410", then 'V' at or after position 9 and a version of 2.62 or
    // more followed by a blank.
    static constexpr const char* kVersionText = "KBX-4410 SIM V3.00 simulated board";

    // A board with the gauge on port COM1.
    explicit CSimBoard(std::shared_ptr<CSimGauge> gauge, int defaultClockKHz = 400);

    // Puts another gauge behind port name (listed after the earlier ones); false for a name already used.
    bool AddPort(const std::string& name, std::shared_ptr<CSimGauge> gauge);
    std::vector<std::string> Ports() const;
    // The gauge behind port from answers under the name to from now on, as behind an adapter that enumerates
    // anew; false when from is not there or to is taken.
    bool RenamePort(const std::string& from, const std::string& to);
    // The gauges behind ports a and b change places (packs moved between two adapters); the ports keep their
    // names and their order. false when either port is not there.
    bool SwapGauges(const std::string& a, const std::string& b);

    // The gauge of COM1, or of the named port (null for a port the board does not have).
    CSimGauge& Gauge() { return *ports_.front().gauge; }
    std::shared_ptr<CSimGauge> SharedGauge() const { return ports_.front().gauge; }
    std::shared_ptr<CSimGauge> GaugeOn(const std::string& port) const;
    bool IsOpen() const { return open_; }
    bool PecEnabled() const { return pec_; }

    void SearchPorts_4410(std::vector<std::string>& ports) override;
    void SearchPorts(const std::string& key, std::vector<std::string>& ports) override;
    int OpenSerial(const std::string& port) override;
    void CloseSerial() override;  // saves the gauge's state when it changed
    uint32_t SetClock() override;
    int OutPortB(const uint8_t* bytes, int length) override;
    bool SetPECEnable(char onOff) override;
    // The next n PEC switches are refused (the board's PEC command not acknowledged).
    int refusePecSwitches = 0;

    uint32_t QuickCommand(long address) override;
    uint32_t ReceiveByte(long address, long* value) override;
    uint32_t ReadByte(long address, long command, long* value) override;
    uint32_t ReadWord(long address, long command, long* value) override;
    uint32_t ReadBlock(long address, long command, uint8_t* bytes, long* count) override;
    uint32_t SendByte(long address, long value) override;
    uint32_t WriteByte(long address, long command, long value) override;
    uint32_t WriteWord(long address, long command, long value) override;
    uint32_t ProcessCall(long address, long command, long value) override;
    uint32_t WriteBlock(long address, long command, const char* hexText, long count) override;

    int GetBoardVersion(const std::string& port, char* text, int size) override;

    uint32_t FlashRead_M(long address, int length, bool pec) override;
    uint32_t FlashRead_2(uint8_t* buffer, int length, bool pec) override;
    uint32_t FlashWrite_M(long address, const uint8_t* data, int length, bool pec) override;

  private:
    // One transaction through the gauge with the board's PEC handling; read data in `in`.
    uint32_t Run(smbus::Kind kind, long address, long command, std::vector<uint8_t> out, bool pec,
                 std::vector<uint8_t>* in = nullptr);
    // A byte (one byte back) or word (two, little-endian) read into value.
    uint32_t ReadValue(smbus::Kind kind, long address, long command, long* value);

    struct Port {
        std::string name;
        std::shared_ptr<CSimGauge> gauge;
    };
    std::vector<Port> ports_;
    std::shared_ptr<CSimGauge> gauge_;  // the open port's (COM1's while none is open)
    int defaultClockKHz_;
    bool open_ = false;
    bool pec_ = false;
};

// Reads TVK_RAZA2_sim.ini in appFolder, builds the gauge of every port (each with its saved state when
// there is one) and returns their board, or nullptr when the option file hides the simulated board
// (SIMULATED=0). A damaged state file is kept as "<name>.bad" and that gauge starts fresh. A fresh gauge's
// flash holds its initial image (INITIAL_IMAGE) when one is named; an image that cannot be used leaves it
// erased (a line on stderr).
std::shared_ptr<CSimBoard> InstallSimulatedBoard(const std::string& appFolder);

}  // namespace sim
