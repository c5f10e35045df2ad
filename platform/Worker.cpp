#include "platform/Worker.h"

#include <utility>

#include "platform/Clock.h"

namespace platform {

int Worker::Start(std::function<int()> body) {
    // A body that has stored its exit code is finished: a view that saw the code may start the next
    // operation at once, even before the thread has marked itself stopped.
    if (running_.load() && exitCode_.load() == kRunning) return 0;
    Join();
    exitCode_.store(kRunning);
    stop_.store(false);
    total_.store(0);
    done_.store(0);
    running_.store(true);
    thread_ = std::thread([this, body = std::move(body)] {
        int code = 0;
        try {
            code = body ? body() : 0;
        } catch (...) {
            code = 0;
        }
        exitCode_.store(code);
        running_.store(false);
        WakeWaiters();
    });
    return 1;
}

void Worker::Join() {
    if (thread_.joinable()) thread_.join();
}

void Worker::RequestStop() {
    stop_.store(true);
    WakeWaiters();  // a body may block until it is asked to stop
}

bool Worker::WaitFor(int64_t ms) {
    return WaitUntil(CurrentClock().NowUs() + ms * 1000, [this] { return Ended(); });
}

}  // namespace platform
