/*
 * A fake SCPI meter for tests, served over a LineServer. OnLine logs each received line in
 * commands_ and splits it at ';' outside quotes and parentheses. Execute runs each unit against
 * per-channel function and range state, and the answers are joined with ';' into one reply. Failed
 * commands queue SCPI error codes that SYSTem:ERRor? reads back. Test code sets signals and reads
 * state through methods that lock mutex_. OnLine holds that same lock while Execute and the
 * handlers it calls run, so they touch state without locking again.
 */
#include "optional/testing/FakeScpiMeter.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace ktxtest {
namespace {

const char* const kFunctions[] = {"VOLT:DC", "VOLT:AC", "CURR:DC", "CURR:AC"};
// Indexed like kFunctions; used for MAX, for AUTO OFF and as the upper bound of a numeric range.
const double kMaxRange[] = {1000, 750, 10, 10};  // volts, amperes
constexpr size_t kQueueSize = 10;
// The value Readings reports in place of a reading beyond the range.
constexpr double kOverload = 9.9e37;

struct ERROR_TEXT {
    int code;
    const char* text;
};
const ERROR_TEXT kErrors[] = {
    {.code = -108, .text = "Parameter not allowed"}, {.code = -109, .text = "Missing parameter"},
    {.code = -113, .text = "Undefined header"},      {.code = -114, .text = "Header suffix out of range"},
    {.code = -222, .text = "Data out of range"},     {.code = -224, .text = "Illegal parameter value"},
    {.code = -350, .text = "Queue overflow"}};

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// Splits at separator outside quotes and parentheses.
std::vector<std::string> SplitOutside(const std::string& text, char separator) {
    // parts starts with one empty string, so empty text gives one empty part. Separators inside
    // quotes or parentheses do not split: "10,(@1,2)" at ',' gives {"10", "(@1,2)"}.
    std::vector<std::string> parts(1);
    char quote = 0;
    int depth = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == separator && depth == 0) {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    return parts;
}

// A node against a SCPI keyword "CONFigure": its short form (the capitals) or its long form, any case.
bool Keyword(const std::string& node, std::string_view keyword) {
    // "CONFigure" gives short form "CONF" and long form "CONFIGURE". Nodes arrive upper-cased, so
    // "conf" matches and "CONFIG" does not.
    std::string shortForm, longForm;
    for (char c : keyword) {
        if (std::isupper(static_cast<unsigned char>(c))) shortForm += c;
        longForm += char(std::toupper(static_cast<unsigned char>(c)));
    }
    return node == shortForm || node == longForm;
}

bool Number(const std::string& text, double& value) {
    const std::string t = Trim(text);
    // A leading '+' is skipped because from_chars rejects it. The whole trimmed text must parse,
    // and inf or nan is refused.
    const char* begin = t.data() + (t.starts_with('+') ? 1 : 0);
    const auto [end, ec] = std::from_chars(begin, t.data() + t.size(), value);
    return ec == std::errc() && end == t.data() + t.size() && std::isfinite(value);
}

}  // namespace

// One command of a program message: its header nodes (upper case), whether it is a query, its parameters.
struct FakeScpiMeter::Call {
    std::vector<std::string> nodes;
    bool query = false;
    std::vector<std::string> params;
    size_t pos = 0;  // the next node to match

    // Advances pos only on a match, so failed Takes can be chained as alternatives.
    bool Take(std::string_view keyword) {
        if (pos < nodes.size() && Keyword(nodes[pos], keyword)) {
            ++pos;
            return true;
        }
        return false;
    }
    bool Done() const { return pos == nodes.size(); }
    // VOLTage[:DC], VOLTage:AC, CURRent[:DC], CURRent:AC: 0..3, or -1.
    int TakeFunction() {
        // "VOLT" or "VOLT:DC" gives 0, "VOLT:AC" 1, "CURR" 2 and "CURR:AC" 3.
        int base = Take("VOLTage") ? 0 : Take("CURRent") ? 2 : -1;
        if (base < 0) return -1;
        if (Take("AC")) return base + 1;
        Take("DC");
        return base;
    }
};

FakeScpiMeter::FakeScpiMeter(std::string model, int channels, int port)
    : LineServer(port), model_(std::move(model)), channels_(channels == 2 ? 2 : 1) {
    // Start runs only after model_ and channels_ are set, so the first line already sees them.
    Start();
}

// Both voltage and current readings get the same value, whatever function the channel measures.
void FakeScpiMeter::SetReading(int channel, double value) { SetSignal(channel, value, value); }

void FakeScpiMeter::SetSignal(int channel, double volts, double amperes) {
    std::lock_guard<std::mutex> g(mutex_);
    volts_[channel] = volts;
    amperes_[channel] = amperes;
}

void FakeScpiMeter::Lacks(const std::string& function) {
    std::lock_guard<std::mutex> g(mutex_);
    // A name that is not in kFunctions changes nothing.
    for (int f = 0; f < 4; ++f)
        if (function == kFunctions[f]) lacking_.insert(f);
}

std::string FakeScpiMeter::Function(int channel) {
    std::lock_guard<std::mutex> g(mutex_);
    return kFunctions[function_[channel]];
}

std::vector<std::string> FakeScpiMeter::Commands() {
    std::lock_guard<std::mutex> g(mutex_);
    return commands_;
}

std::vector<int> FakeScpiMeter::ErrorCodes() {
    std::lock_guard<std::mutex> g(mutex_);
    return {errors_.begin(), errors_.end()};
}

void FakeScpiMeter::Error(int code) {
    // Runs with mutex_ held. When the queue is full its newest entry becomes -350, so it keeps
    // kQueueSize entries and ends with the overflow code.
    if (errors_.size() >= kQueueSize) {
        errors_.back() = -350;
        return;
    }
    errors_.push_back(code);
}

void FakeScpiMeter::Reset() {
    // Function and range return to VOLT:DC and auto for both channels; errors and signal values
    // stay.
    for (int ch = 0; ch < 2; ++ch) {
        function_[ch] = 0;
        range_[ch] = 0;
    }
}

void FakeScpiMeter::OnLine(Client& c, const std::string& line) {
    std::lock_guard<std::mutex> g(mutex_);
    commands_.push_back(line);
    // While silent_ is set a line is still logged but gets no answer.
    if (silent_) return;
    // path carries the header path from one unit to the next within this line only.
    std::vector<std::string> path;
    std::string answer;
    for (const std::string& unit : SplitOutside(line, ';')) {
        const std::string response = Execute(unit, path);
        if (response.empty()) continue;
        answer += (answer.empty() ? "" : ";") + response;
    }
    // A line of commands alone sends no reply.
    if (!answer.empty()) Reply(c, answer);
}

std::string FakeScpiMeter::Execute(const std::string& unit, std::vector<std::string>& path) {
    const std::string text = Trim(unit);
    if (text.empty()) return {};
    const size_t blank = text.find_first_of(" \t");
    std::string header = text.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : Trim(text.substr(blank));
    // A common command with parameters queues -108; the header is matched upper-cased.
    if (header.starts_with('*')) return rest.empty() ? Common(Upper(header)) : (Error(-108), "");

    Call call;
    const bool absolute = header.starts_with(':');
    if (absolute) header.erase(0, 1);
    call.query = header.ends_with('?');
    if (call.query) header.pop_back();
    // A relative header continues the path of the previous unit. After "SENS:FUNC \"VOLT:AC\"", a
    // following "VOLT:AC:RANG:AUTO ON" runs as SENS:VOLT:AC:RANG:AUTO.
    if (!absolute) call.nodes = path;
    for (const std::string& node : SplitOutside(header, ':')) {
        if (node.empty()) return Error(-113), "";
        // A numeric suffix such as "MEAS1" is refused with -114.
        if (std::isdigit(static_cast<unsigned char>(node.back()))) return Error(-114), "";
        call.nodes.push_back(Upper(node));
    }
    // Every earlier path has been refused or has given at least one node, so nodes is never empty
    // here.
    path.assign(call.nodes.begin(), call.nodes.end() - 1);
    if (!rest.empty())
        for (const std::string& p : SplitOutside(rest, ',')) call.params.push_back(Trim(p));

    if (call.Take("SYSTem") && call.Take("ERRor")) {
        call.Take("NEXT");
        // SYST:ERR[:NEXT]? pops the oldest code; it must be a query without parameters.
        if (!call.query || !call.Done() || !call.params.empty()) return Error(-113), "";
        if (errors_.empty()) return "+0,\"No error\"";
        const int code = errors_.front();
        errors_.pop_front();
        for (const ERROR_TEXT& e : kErrors)
            if (e.code == code) return std::to_string(code) + ",\"" + e.text + "\"";
        return std::to_string(code) + ",\"Error\"";
    }
    // Resets the match position in case SYSTem matched without ERRor.
    call.pos = 0;
    const bool configure = call.Take("CONFigure");
    const bool measure = !configure && call.Take("MEASure");
    if (configure || measure) {
        // CONF? reports only channel 1's function.
        if (configure && call.query && call.Done())
            return std::string("\"") + kFunctions[function_[0]] + "\"";
        const int function = call.TakeFunction();
        // CONFigure must be a command and MEASure must be a query; a function set by Lacks is
        // refused.
        if (function < 0 || !call.Done() || lacking_.count(function) != 0 || call.query != measure)
            return Error(-113), "";
        Call read;  // MEASure? reads the channels it configured
        // Configure removes the channel list from call.params, so it is copied first for MEAS? to
        // read the same channels.
        if (!call.params.empty() && call.params.back().starts_with("(@")) read.params = {call.params.back()};
        return Configure(call, function) && measure ? Readings(read) : "";
    }
    if ((call.Take("READ") || call.Take("FETCh")) && call.Done() && call.query) return Readings(call);
    call.pos = 0;
    // INIT[:IMMediate] and ABORt are taken and do nothing. The comma operator makes IMMediate
    // optional.
    if ((call.Take("INITiate") && (call.Take("IMMediate"), call.Done())) ||
        (call.Take("ABORt") && call.Done()))
        return {};
    call.pos = 0;
    call.Take("SENSe");
    // SENSe is optional; afterSense is where matching restarts when FUNCtion does not follow.
    const size_t afterSense = call.pos;
    if (call.Take("FUNCtion") && (call.Take("ON"), call.Done())) return SenseFunction(call);
    call.pos = afterSense;
    const int function = call.TakeFunction();
    // Range setting accepts no query form, and a function set by Lacks gives -113.
    if (function >= 0 && lacking_.count(function) == 0 && call.Take("RANGe") && !call.query) {
        if (call.Take("AUTO") && call.Done()) return Range(call, function, true);
        if ((call.Take("UPPer"), call.Done())) return Range(call, function, false);
    }
    return Error(-113), "";
}

std::string FakeScpiMeter::Common(const std::string& header) {
    if (header == "*IDN?") return "FAKE INSTRUMENTS," + model_ + ",0001,1.0";
    if (header == "*RST") return Reset(), "";
    if (header == "*CLS") return errors_.clear(), "";
    if (header == "*OPC?") return "1";
    if (header == "*OPC" || header == "*WAI") return {};
    if (header == "*ESR?" || header == "*TST?") return "+0";
    if (header == "*STB?") return errors_.empty() ? "+0" : "+4";  // bit 2: the error queue holds an entry
    Error(-113);
    return {};
}

// The channel list ending the parameters, removed from them: channel 1 when there is none. false (with
// the error queued) when the meter cannot take it.
bool FakeScpiMeter::Channels(Call& call, std::vector<int>& channels) {
    // With no channel list the call applies to channel 1 (index 0); a list must be the last
    // parameter.
    channels = {0};
    if (call.params.empty() || !call.params.back().starts_with("(@")) return true;
    const std::string list = call.params.back();
    call.params.pop_back();
    // A one-channel meter refuses any channel list.
    if (channels_ == 1) return Error(-108), false;
    if (!list.ends_with(')')) return Error(-224), false;
    channels.clear();
    // Strips "(@" and ")". Each item is a channel or a first:last span: "(@1:2)" gives indices {0,
    // 1}, and "(@3)" on two channels gives -222.
    for (const std::string& item : SplitOutside(list.substr(2, list.size() - 3), ',')) {
        const std::vector<std::string> ends = SplitOutside(item, ':');
        double first = 0, last = 0;
        if (ends.size() > 2 || !Number(ends.front(), first) || !Number(ends.back(), last))
            return Error(-224), false;
        if (first < 1 || last > channels_ || first > last) return Error(-222), false;
        for (int ch = int(first); ch <= int(last); ++ch) channels.push_back(ch - 1);
    }
    return !channels.empty() || (Error(-224), false);
}

// CONFigure:<function> [<range>|AUTO|MIN|MAX|DEF[,<resolution>|MIN|MAX|DEF]][,<channel list>]
bool FakeScpiMeter::Configure(Call& call, int function) {
    std::vector<int> channels;
    if (!Channels(call, channels)) return false;
    // After the channel list, only a range and a resolution may remain.
    if (call.params.size() > 2) return Error(-108), false;
    double range = 0;
    if (!call.params.empty()) {
        const std::string p = Upper(call.params[0]);
        // Range 0 stands for auto, which AUTO, DEF and MIN keep. "CONF:CURR:DC 5" sets 5, and
        // "CONF:CURR:DC 20" is refused with -222 because the maximum is 10.
        if (p == "MAX") {
            range = kMaxRange[function];
        } else if (p != "AUTO" && p != "DEF" && p != "MIN") {
            if (!Number(p, range)) return Error(-224), false;
            if (range <= 0 || range > kMaxRange[function]) return Error(-222), false;
        }
    }
    double resolution = 0;
    if (call.params.size() == 2) {
        const std::string p = Upper(call.params[1]);
        // The resolution is only checked, never stored.
        if (p != "MIN" && p != "MAX" && p != "DEF" && !Number(p, resolution)) return Error(-224), false;
    }
    // State changes only after every check has passed, so a refused command leaves all channels as
    // they were.
    for (int ch : channels) {
        function_[ch] = function;
        range_[ch] = range;
    }
    return true;
}

std::string FakeScpiMeter::Readings(Call& call) {
    std::vector<int> channels;
    if (!Channels(call, channels)) return {};
    if (!call.params.empty()) return Error(-108), "";
    std::string answer;
    for (int ch : channels) {
        // Functions 0 and 1 read the voltage signal, and 2 and 3 the current signal.
        const bool volts = function_[ch] < 2;
        double value = volts ? volts_[ch] : amperes_[ch];
        // Overload beyond 1.2 times the range: at range 10, 15 gives 9.9E+37 and 11 gives 11. Auto
        // range (0) never overloads.
        if (range_[ch] > 0 && std::fabs(value) > range_[ch] * 1.2) value = kOverload;
        char text[32];
        // Gives a sign and 9 decimals, e.g. 1.5 becomes "+1.500000000E+00".
        std::snprintf(text, sizeof text, "%+.9E", value);
        answer += (answer.empty() ? "" : ",") + std::string(text);
    }
    return answer;
}

// [SENSe:]FUNCtion[:ON] "<function>"[,<channel list>] and its query.
std::string FakeScpiMeter::SenseFunction(Call& call) {
    std::vector<int> channels;
    if (!Channels(call, channels)) return {};
    if (call.query) {
        if (!call.params.empty()) return Error(-108), "";
        // The query reports the function of the first listed channel.
        return std::string("\"") + kFunctions[function_[channels.front()]] + "\"";
    }
    if (call.params.size() != 1) return Error(call.params.empty() ? -109 : -108), "";
    const std::string quoted = call.params[0];
    // Either quote kind is accepted, but it must be the same at both ends.
    if (quoted.size() < 2 || (quoted.front() != '"' && quoted.front() != '\'') ||
        quoted.back() != quoted.front())
        return Error(-224), "";
    Call inner;
    for (const std::string& node : SplitOutside(quoted.substr(1, quoted.size() - 2), ':'))
        inner.nodes.push_back(Upper(node));
    const int function = inner.TakeFunction();
    if (function < 0 || !inner.Done() || lacking_.count(function) != 0) return Error(-224), "";
    // A new function always puts the channel back on auto range.
    for (int ch : channels) {
        function_[ch] = function;
        range_[ch] = 0;
    }
    return {};
}

// [SENSe:]<function>:RANGe[:UPPer] <range>|MIN|MAX|DEF and [SENSe:]<function>:RANGe:AUTO ON|OFF|ONCE, each
// with an optional channel list; they set the range of the function the channel measures.
std::string FakeScpiMeter::Range(Call& call, int function, bool automatic) {
    std::vector<int> channels;
    if (!Channels(call, channels)) return {};
    if (call.params.size() != 1) return Error(call.params.empty() ? -109 : -108), "";
    const std::string p = Upper(call.params[0]);
    double range = 0;
    if (automatic) {
        if (p != "ON" && p != "OFF" && p != "1" && p != "0" && p != "ONCE") return Error(-224), "";
        // AUTO OFF fixes the range at the function's maximum. ON, 1 and ONCE keep auto (0).
        if (p == "OFF" || p == "0") range = kMaxRange[function];
    } else if (p == "MAX") {
        range = kMaxRange[function];
    } else if (p != "DEF" && p != "MIN") {
        if (!Number(p, range)) return Error(-224), "";
        if (range <= 0 || range > kMaxRange[function]) return Error(-222), "";
    }
    for (int ch : channels)
        if (function_[ch] == function) range_[ch] = range;
    return {};
}

}  // namespace ktxtest
