#include "link/Flash.h"

// The normal-firmware prologue every function runs before it talks to the gauge: the stop-logging guard,
// the port session, and leaving the boot firmware as the function's options say.
#include <mutex>
#include <optional>

#include "link/FlashInternal.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/Ui.h"

namespace {
std::mutex g_guardMutex;
StopLoggingGuard g_guard;
}  // namespace

void SetStopLoggingGuard(StopLoggingGuard guard) {
    std::lock_guard lock(g_guardMutex);
    g_guard = std::move(guard);
}

bool RunStopLoggingGuard(bool refuseWhileLogging) {
    StopLoggingGuard guard;
    {
        std::lock_guard lock(g_guardMutex);
        guard = g_guard;
    }
    return !guard || guard(refuseWhileLogging);
}

namespace {
void TellBox(const PROLOGUE_OPTIONS& options, const PROLOGUE_BOX& box) {
    if (box.text.empty()) return;
    if (options.tell) return options.tell(box);
    CLinkBoxScope scope;
    platform::CurrentUi().MessageBox(box.text, box.caption, platform::Buttons::Ok, box.icon);
}

// Whether the user wants to leave the boot firmware; the port is open, so a tick inside the box must not
// close it.
bool AskToLeave(const PROLOGUE_OPTIONS& options) {
    CLinkBoxScope box;
    return platform::Ask(options.question, "Confirmation", platform::Buttons::YesNo, options.questionIcon) ==
           platform::Answer::Yes;
}
}  // namespace

bool CFlash::LeaveBootFirmware(const PROLOGUE_OPTIONS& options, OPERATION_MODE* mode) {
    OPERATION_MODE found = OPMODE_NORMAL;
    if (!GetOperationMode(&found)) return TellBox(options, options.modeFailure), options.goOnAfterFailure;
    if (mode != nullptr) *mode = found;
    if (found == OPMODE_NORMAL || options.inBoot == InBoot::Stay) return true;
    switch (options.inBoot) {
        case InBoot::Refuse:
            return TellBox(options, options.refused), false;
        case InBoot::AskWhenReady:
            if (found != OPMODE_BOOT_READY || !AskToLeave(options)) return true;
            break;
        case InBoot::Ask:
            if (!AskToLeave(options)) return TellBox(options, options.declined), false;
            break;
        case InBoot::Leave:
        case InBoot::Stay:
            break;
    }
    const bool left = EscapeFlashUpdateMode() != 0;
    if (!left) {
        TellBox(options, options.escapeFailure);
        if (!options.goOnAfterFailure) return false;
    }
    if (options.waitMs > 0)
        platform::Sleep(options.waitMs);
    else if (options.waitAfterEscape)
        platform::Sleep(Serial.settings.waitAfterEscape);
    if (left && options.recheck) {
        if (!GetOperationMode(&found)) return TellBox(options, options.recheckFailure), false;
        if (found != OPMODE_NORMAL) return TellBox(options, options.escapeFailure), false;
    }
    if (mode != nullptr && left) *mode = OPMODE_NORMAL;
    return true;
}

std::optional<CPortSession> CFlash::NormalFirmwarePrologue(const PROLOGUE_OPTIONS& options) {
    if (options.stopLoggingGuard && !RunStopLoggingGuard(options.refuseWhileLogging)) return std::nullopt;
    std::optional<CPortSession> session(std::in_place);
    if (session->OpenFailed()) TellBox(options, options.portFailure);
    if (!*session) return std::nullopt;  // busy (the user was told) or the port did not open
    if (!LeaveBootFirmware(options)) return std::nullopt;
    return session;
}
