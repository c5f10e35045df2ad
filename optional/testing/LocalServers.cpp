// ktx_local_servers: the local stand-ins of the driver tests as a program, so the tool's GPIB and mail can
// be tried without instruments or a mail account: SCPI-99 meters, a one-channel "34461A" on
// 127.0.0.1:5025 and a two-channel "7352A" (channel lists) on 127.0.0.1:5026, their volts and amperes
// drifting slowly, and an SMTP server on 127.0.0.1:2525 that takes any login and prints each mail. Ends on
// Ctrl+C. Nothing leaves the machine.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "optional/testing/FakeServers.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main() {
    std::signal(SIGINT, &OnSignal);
    std::signal(SIGTERM, &OnSignal);
    ktxtest::FakeScpiMeter single("34461A", 1, 5025);
    ktxtest::FakeScpiMeter dual("7352A", 2, 5026);
    ktxtest::FakeSmtpServer smtp("", "", 2525);
    std::printf("meters on 127.0.0.1:5025 (34461A) and :5026 (7352A), SMTP on 127.0.0.1:2525; Ctrl+C ends\n");
    std::fflush(stdout);
    size_t printed = 0;
    for (int step = 0; !g_stop; ++step) {
        const double phase = (step % 600) / 600.0;
        single.SetSignal(0, 3.6 + 0.5 * phase, 0.5 - phase);
        dual.SetSignal(0, 3.7 + 0.4 * phase, 0.2);
        dual.SetSignal(1, 3.9 - 0.4 * phase, -1.0 + 2.0 * phase);
        const auto mails = smtp.Mails();
        for (; printed < mails.size(); ++printed) {
            std::printf("---- mail from %s (login %s) to", mails[printed].from.c_str(),
                        mails[printed].user.c_str());
            for (const auto& to : mails[printed].to) std::printf(" %s", to.c_str());
            std::printf("\n%s----\n", mails[printed].data.c_str());
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
