#pragma once
// A digital multimeter that speaks SCPI-99 over a raw socket, as the tests' stand-in for a real one. It
// follows the standard, not what the tool happens to send:
// - IEEE 488.2 common commands (*IDN?, *RST, *CLS, *OPC?, *ESR?, *STB?) and program messages of several
//   commands joined by ';' (a header without a leading ':' continues the path of the one before);
// - headers in short or long form in any case; no node takes a numeric suffix ("SENS1" is refused);
// - functions set by CONFigure:<function>, MEASure:<function>? or [SENSe:]FUNCtion "<function>", ranges by
//   [SENSe:]<function>:RANGe[:UPPer] and RANGe:AUTO, readings by READ? (or FETCh?), one value per channel;
// - a two-channel meter names its channels by a channel list "(@2)"; without one a command serves channel
//   1; a one-channel meter takes no channel list;
// - whatever it refuses goes into its error queue (SYSTem:ERRor?), "-113,\"Undefined header\"" and the like,
//   and changes nothing.
#include <atomic>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "optional/testing/LineServer.h"

namespace ktxtest {

class FakeScpiMeter : public LineServer {
  public:
    FakeScpiMeter(std::string model, int channels, int port = 0);
    ~FakeScpiMeter() override { Stop(); }
    void SetReading(int channel, double value);  // what the channel reads in every function
    void SetSignal(int channel, double volts, double amperes);
    void SetSilent(bool silent) { silent_ = silent; }  // takes every line, answers none
    // The meter has no such function ("CURR:AC"): commands for it are undefined headers.
    void Lacks(const std::string& function);
    std::string Function(int channel);  // as the meter measures now, e.g. "VOLT:DC"
    std::vector<std::string> Commands();
    std::vector<int> ErrorCodes();  // what the error queue holds, oldest first

    struct Call;  // one command of a program message, while it is carried out

  private:
    void OnLine(Client& c, const std::string& line) override;
    std::string Execute(const std::string& unit, std::vector<std::string>& path);
    std::string Common(const std::string& header);
    bool Configure(Call& call, int function);
    std::string Readings(Call& call);
    std::string SenseFunction(Call& call);
    std::string Range(Call& call, int function, bool automatic);
    bool Channels(Call& call, std::vector<int>& channels);
    void Error(int code);
    void Reset();

    std::string model_;
    int channels_;
    double volts_[2] = {0, 0}, amperes_[2] = {0, 0};
    int function_[2] = {0, 0};
    double range_[2] = {0, 0};  // 0: auto
    std::set<int> lacking_;
    std::deque<int> errors_;
    std::vector<std::string> commands_;
    std::atomic<bool> silent_{false};
};

}  // namespace ktxtest
