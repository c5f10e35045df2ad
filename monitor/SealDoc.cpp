/*
 * Runs the three sealing buttons. Unseal first checks that the typed key is eight hexadecimal
 * digits, before any port is opened. Each operation then goes through Frame, which gets a port
 * session from the normal-firmware prologue, refuses a gauge in its boot firmware and only then
 * calls the chosen Do method. The two writes share WriteAndCheck, which writes each word with a
 * wait, reads the status back and compares it with the value expected. ReadAndShow puts the status
 * read into statusText, which keeps its old text when a read fails.
 */
#include "monitor/SealDoc.h"

#include <optional>

#include "link/Flash.h"
#include "link/PortSession.h"
#include "monitor/SbdcFormat.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "platform/Ui.h"
#include "sealing/Sealing.h"

namespace {

void ErrorBox(const std::string& text) {
    platform::CurrentUi().MessageBox(text, "Error", platform::Buttons::Ok, platform::Icon::Warning);
}

bool IsHexText(const std::string& text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

}  // namespace

// Only bit 0 chooses the label, and only the low 16 bits are shown: 0x1235 gives "1235 (Unseal)"
// and 0x1234 gives "1234 (Seal)".
std::string CSealDoc::StatusText(long value) {
    return sbdc::Format("%04X", unsigned(value & 0xFFFF)) + ((value & 1) ? " (Unseal)" : " (Seal)");
}

// Returns 0 without calling body when the prologue yields no session, whether the port, the mode
// probe or the boot check failed. Otherwise it returns the body's result, and the body runs while
// the session is held.
int CSealDoc::Frame(bool read, int (CSealDoc::*body)(const std::string&), const std::string& key) {
    // Read shows its port and mode texts as plain boxes, the writes as errors.
    const auto box = [read](const std::string& text) {
        return read ? PROLOGUE_BOX(text) : PROLOGUE_BOX(text, platform::Icon::Warning, "Error");
    };
    // Every boot-firmware state is refused, the refused probe (mode 3) too.
    const std::optional<CPortSession> session = Flash.NormalFirmwarePrologue(
        {.inBoot = InBoot::Refuse,
         .portFailure = box(kSealPortError),
         .modeFailure = box(kSealInternalError),
         .refused = box(read ? std::string(kSealBootMode) + "." : std::string(kSealBootMode))});
    if (!session) return 0;
    return (this->*body)(key);
}

int CSealDoc::Unseal(const std::string& typed) {
    // Only the first kSealKeyEditMax characters are judged, so a longer entry fails the length
    // check unless exactly eight characters remain.
    const std::string key = typed.substr(0, kSealKeyEditMax);
    if (key.size() != size_t(kSealKeyChars)) {
        ErrorBox(kSealKeyLength);
        return 0;
    }
    // A key that is not hexadecimal would read as some other word: nothing is written.
    if (!IsHexText(key)) {
        ErrorBox(kSealKeyNotHex);
        return 0;
    }
    return Frame(false, &CSealDoc::DoUnseal, key);
}

int CSealDoc::Seal() { return Frame(false, &CSealDoc::DoSeal, {}); }

int CSealDoc::ReadStatus() { return Frame(true, &CSealDoc::DoRead, {}); }

// Writes the words with a wait after each, then reads the status: the operation succeeded when it reads
// expected.
int CSealDoc::WriteAndCheck(std::initializer_list<long> words, long expected, const char* success,
                            const char* failure) {
    for (long word : words) {
        if (!WriteSealWord(word)) {
            ErrorBox(kSealWriteError);
            return 0;
        }
        platform::Sleep(kSealWaitMs);
    }
    long value = 0;
    if (!ReadAndShow(value)) return 0;
    if (value != expected) {
        ErrorBox(failure);
        return 0;
    }
    platform::CurrentUi().MessageBox(success, "Succeed", platform::Buttons::Ok, platform::Icon::Information);
    return 1;
}

int CSealDoc::DoUnseal(const std::string& key) {
    // The key splits into two 16-bit words: "12345678" writes 0x1234 first, then 0x5678. The
    // status must then read exactly 1.
    const long first = platform::ParseInt(key.substr(0, 4), 16);
    const long second = platform::ParseInt(key.substr(4, 4), 16);
    return WriteAndCheck({first, second}, 1, "Succeed to unseal", "Failed to unseal");
}

int CSealDoc::DoSeal(const std::string&) {
    // Sealing writes the single word 0 and succeeds only when the status then reads exactly 0.
    return WriteAndCheck({0x0000}, 0, "Succeed to seal", "Failed to seal");
}

int CSealDoc::DoRead(const std::string&) {
    long value = 0;
    return ReadAndShow(value) ? 1 : 0;
}

bool CSealDoc::ReadAndShow(long& value) {
    if (!ReadSealStatus(value)) {
        ErrorBox(kSealReadError);
        return false;
    }
    statusText = StatusText(value);
    return true;
}
