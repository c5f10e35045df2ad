#include "link/Flash.h"

// Area reads through the boot firmware, a page at a time, split where the area's addresses jump.
#include <algorithm>

#include "link/SRecord.h"
#include "platform/Clock.h"

namespace {

// The flash address of a plan's byte at, and how many bytes from there one page reads: at most a page, and
// only as far as the addresses run on without a gap.
long PlanAddress(const READ_PLAN& plan, int at) {
    return plan.addresses != nullptr ? long(plan.addresses[at]) : plan.start + at;
}
int PlanPageLength(const READ_PLAN& plan, int at) {
    const int most = std::min(plan.size - at, srec::WRITE_RECORD_BYTES);
    if (plan.addresses == nullptr) return most;
    int length = 1;
    while (length < most && long(plan.addresses[at + length]) == PlanAddress(plan, at) + length) ++length;
    return length;
}

}  // namespace

int CFlash::ReadArea(const READ_PLAN& plan, READ_PROGRESS& progress) {
    progress.Start(std::max(plan.size, 0));
    if (plan.size < 0 || (plan.buffer == nullptr && plan.size > 0)) return 0;
    for (int done = 0; done < plan.size;) {
        const int length = PlanPageLength(plan, done);
        bool read = false;
        for (int attempt = 0; attempt < std::max(plan.tries, 1) && !read; ++attempt) {
            if (attempt > 0 && plan.retryWaitMs > 0) platform::Sleep(plan.retryWaitMs);
            read = PageRead(PlanAddress(plan, done), plan.buffer + done, uint8_t(length), plan.pec) != 0;
        }
        if (!read) return 0;
        done += length;
        ++progress.pagesDone;
        progress.bytesDone = done;
        if (plan.afterPage) plan.afterPage();
    }
    return 1;
}

int CFlash::ReadArea(const READ_PLAN& plan) {
    READ_PROGRESS progress;
    return ReadArea(plan, progress);
}
