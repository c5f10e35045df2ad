/*
 * Turns the definition's memory areas into boot-firmware erase commands, and plans which blocks an
 * update would erase. EraseBeforeWrite picks the dual-bank scheme or the plain one by curDest, and
 * each scheme runs its steps in order through Step, which records the names of erased steps and,
 * on the first failure, shows why and ends the scheme. EraseCoverage runs the same schemes in
 * planning mode: a thread_local pointer makes BlockErase and BlockErase_DF only mark blocks in an
 * ERASE_COVERAGE, and Step never stops, so FirstUncovered can find image bytes that no erase
 * reaches. lastErase and lastEraseStatus carry the latest erase's outcome to EraseFailureText.
 */
#include "link/Flash.h"

// Erasing: the block arithmetic, the schemes of both bank layouts, and what an erase covers.
#include <cstdio>
#include <string>
#include <string_view>

#include "definitions/XmlFile.h"
#include "link/BootProtocol.h"
#include "link/FlashInternal.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"

using namespace flash_detail;

namespace {
// Set while EraseCoverage runs a scheme on this thread: its erases only mark their blocks. Per thread, so
// a writer erasing on another thread meanwhile really erases.
thread_local ERASE_COVERAGE* t_planning = nullptr;
}  // namespace

uint8_t CFlash::EraseWait() {
    // The poll interval in ms comes from ERASE_WAIT in the options file, with "10" when the key is
    // missing.
    int interval = platform::ParseInt(
        platform::GetProfileString(Serial.settings.iniPath, "OPTIONS", "ERASE_WAIT", "10", 9));
    // "0" (or nonsense) would poll forever without the waits adding up.
    if (interval < 1) interval = 1;
    // An interval above the limit would give a single poll that already sleeps past the limit, so
    // it is capped to make that one poll exactly the limit.
    if (interval > ERASE_WAIT_LIMIT_MS) interval = ERASE_WAIT_LIMIT_MS;
    // Polls until the summed sleeps reach ERASE_WAIT_LIMIT_MS; with an interval of 10 that is one
    // poll per 10 ms. A status that cannot be read is not an answer, so the loop keeps polling.
    for (int waited = 0; waited < ERASE_WAIT_LIMIT_MS; waited += interval) {
        platform::Sleep(interval);
        uint8_t status;
        if (ReadStatus(&status)) {
            // Only status 0 counts as done; any other status is kept so EraseFailureText can show
            // its value.
            lastErase = status == 0 ? EraseOutcome::Done : EraseOutcome::Status;
            lastEraseStatus = status;
            return status;
        }
    }
    lastErase = EraseOutcome::TimedOut;
    // A timeout is reported to the caller as 0xFF, the same value as a failed status.
    lastEraseStatus = 0xFF;
    return 0xFF;
}

// Turns lastErase into the reason shown under a failed step; Done gives an empty string, and Step
// then adds no reason line.
std::string CFlash::EraseFailureText() const {
    char text[160];
    switch (lastErase) {
        case EraseOutcome::NotSent:
            return "The blocks of the definition lie outside the flash; nothing was erased.";
        case EraseOutcome::Refused:
            return "The gauge did not accept the erase command.";
        case EraseOutcome::TimedOut:
            return "The gauge did not end the erase within 9 seconds.";
        case EraseOutcome::Status:
            std::snprintf(text, sizeof text,
                          "The gauge accepted the erase and then answered status 0x%02X%s.",
                          unsigned(lastEraseStatus), lastEraseStatus == 0xFF ? " (erase failed)" : "");
            return text;
        case EraseOutcome::Done:
            break;
    }
    return "";
}

namespace {
// Sends the erase command once more after 200 ms when the first send fails, and returns 1 or the
// second send's result.
int SendErase(uint8_t command, const uint8_t* blocks, int count) {
    long status;
    if (Serial.WriteBlockBytes(Serial.settings.bootAddress, command, blocks, count, &status)) return 1;
    platform::Sleep(200);
    return Serial.WriteBlockBytes(Serial.settings.bootAddress, command, blocks, count, &status);
}
}  // namespace

int CFlash::BlockErase(uint8_t first, uint8_t last) {
    // In planning mode only the blocks are marked. Blocks past the code flash are dropped, so
    // first 5 and last 300 with 256 code blocks marks 5 to 255.
    if (t_planning != nullptr) {
        for (int b = first; b <= last && b < kCodeBlocks; ++b) t_planning->code[b] = true;
        return 1;
    }
    const uint8_t blocks[2] = {first, last};
    // Set before sending so that a send failing both times reads as Refused. After an accepted
    // command, EraseWait replaces it with the real outcome.
    lastErase = EraseOutcome::Refused;
    if (!SendErase(boot::kCmdEraseCode, blocks, 2)) return 0;
    ++erasesAccepted_;
    return EraseWait() == 0 ? 1 : 0;
}

int CFlash::BlockErase_DF(uint8_t block) {
    if (t_planning != nullptr) {
        if (block < DATAFLASH_BLOCKS) t_planning->data[block] = true;
        return 1;
    }
    lastErase = EraseOutcome::Refused;
    if (!SendErase(boot::kCmdEraseData, &block, 1)) return 0;
    ++erasesAccepted_;
    return EraseWait() == 0 ? 1 : 0;
}

// A range from the definition: outside the code flash it fails like a refused erase (and covers nothing).
int CFlash::EraseCode(int first, int last) {
    // A range that is negative, reversed or past the code flash never reaches the gauge. In
    // planning it counts as done but marks nothing.
    if (first < 0 || last < first || last >= kCodeBlocks) {
        if (t_planning != nullptr) return 1;
        lastErase = EraseOutcome::NotSent;
        return 0;
    }
    return BlockErase(uint8_t(first), uint8_t(last));
}

int CFlash::EraseCodeRange(long start, long end) {
    const std::optional<FLASH_BLOCKS> blocks = CodeFlashBlocks(start, end);
    // The -1 pair takes EraseCode's out-of-range path, so a bad byte range fails exactly as a bad
    // block range does.
    if (!blocks) return EraseCode(-1, -1);  // refused as the definition's ranges outside the flash are
    return EraseCode(blocks->first, blocks->last);
}

int CFlash::EraseDataRange(long start, long end, int* erased) {
    // erased counts the data-flash blocks erased before any failure, and stays 0 when the range is
    // rejected.
    if (erased != nullptr) *erased = 0;
    const std::optional<FLASH_BLOCKS> blocks = DataFlashBlocks(start, end);
    if (!blocks) {
        if (t_planning != nullptr) return 1;
        lastErase = EraseOutcome::NotSent;
        return 0;
    }
    // Blocks are erased one command each, in ascending order, and the loop stops at the first
    // failure.
    for (int b = blocks->first; b <= blocks->last; ++b) {
        if (!BlockErase_DF(uint8_t(b))) return 0;
        if (erased != nullptr) ++*erased;
    }
    return 1;
}

// Shows the step's message when it failed (why, and what the scheme erased before it); the scheme then ends.
bool CFlash::Step(int ok, const char* message) {
    // During planning no step fails, so the scheme runs every step and marks all the blocks it
    // would erase.
    if (t_planning != nullptr) return true;
    std::string_view name(message);
    // The step's area is the message's bracketed name: "Erase Error ! (Fixed data)".
    const size_t open = name.find('(');
    // Takes the text from the first '(' up to the last character. "Erase Error ! (Firmware (No
    // limit))" gives "Firmware (No limit)", and a message without '(' is used whole.
    name = open == std::string_view::npos ? name : name.substr(open + 1, name.size() - open - 2);
    if (ok) {
        // Consecutive repeats are stored once, so the data-flash loop, which calls Step once per
        // block, lists "DataFlash" only once.
        if (erasedSteps_.empty() || erasedSteps_.back() != name) erasedSteps_.emplace_back(name);
        return true;
    }
    std::string text = message;
    if (const std::string why = EraseFailureText(); !why.empty()) text += "\n" + why;
    // The failing step itself may be erased in part; its name leads the message.
    std::string already;
    // The failing step's own name is left out because it already leads the message, even if
    // earlier blocks of it were erased.
    for (const std::string& step : erasedSteps_)
        if (step != name) already += (already.empty() ? "" : ", ") + step;
    if (!already.empty()) text += "\nAlready erased: " + already + ".";
    Tell(text);
    return false;
}

namespace {
const ST_MEM_AREA_INFO& Area(MEM_AREA area) { return XmlFile.MemArea[area]; }
bool Present(MEM_AREA area) { return Area(area).present != 0 && Area(area).size > 0; }
}  // namespace

int CFlash::EraseScheme(TARGET_AREA area, int /*bank*/) {
    const ST_FW_INFO& fw = XmlFile.FW;
    // TARGET_ALL and TARGET_ALL_DATA erase every data-flash block. Other targets erase only the
    // blocks marked in dataFlashBlockUsed.
    const bool all = IsAnyOf(area, {TARGET_ALL, TARGET_ALL_DATA});
    for (int b = 0; b < DATAFLASH_BLOCKS; ++b)
        if ((dataFlashBlockUsed[b] != 0 || all) &&
            !Step(BlockErase_DF(uint8_t(b)), "Erase Error ! (DataFlash)"))
            return 0;
    if (IsAnyOf(area, {TARGET_ALL, TARGET_CODE_ROM})) {
        // The firmware's block range is startBlock to startBlock+blockNum-1. A second firmware
        // range is added only when startBlock_2 is not negative and blockNum_2 is positive.
        if (!Step(EraseCode(fw.startBlock, fw.startBlock + fw.blockNum - 1), "Erase Error ! (Code ROM)"))
            return 0;
        if (fw.startBlock_2 >= 0 && fw.blockNum_2 > 0 &&
            !Step(EraseCode(fw.startBlock_2, fw.startBlock_2 + fw.blockNum_2 - 1), "Erase Error ! (F/W 2)"))
            return 0;
    }
    // Area addresses are bytes, and dividing by 0x400 gives the block of the first and of the last
    // byte.
    if (IsAnyOf(area, {TARGET_ALL, TARGET_FIXED, TARGET_ALL_DATA}) && Present(AREA_FIXED) &&
        !Step(EraseCode(Area(AREA_FIXED).start / 0x400, Area(AREA_FIXED).end / 0x400),
              "Erase Error ! (Fixed data)"))
        return 0;
    if (XmlFile.curInfo.Q7V == 1 && IsAnyOf(area, {TARGET_ALL, TARGET_Q7V, TARGET_ALL_DATA}) &&
        Present(AREA_Q7V) &&
        !Step(EraseCode(Area(AREA_Q7V).start / 0x400, Area(AREA_Q7V).end / 0x400),
              "Erase Error ! (Q7V data)"))
        return 0;
    // Extra areas in code flash (those in data flash go with the data-flash blocks above).
    auto eraseExtra = [&](MEM_AREA extra, const char* message) {
        const ST_MEM_AREA_INFO& a = Area(extra);
        // An extra area that is missing, or that starts in data flash, counts as done without
        // erasing anything.
        if (!Present(extra) || a.start >= int(DATAFLASH_START)) return true;
        return Step(EraseCode(a.start / 0x400, a.end / 0x400), message);
    };
    if ((area == TARGET_EXTRA || all) && !eraseExtra(AREA_EXTRA, "Erase Error ! (Extra data)")) return 0;
    if ((area == TARGET_EXTRA2 || all) && !eraseExtra(AREA_EXTRA2, "Erase Error ! (Extra 2 data)")) return 0;
    return 1;
}

int CFlash::EraseDualBank(TARGET_AREA area, int bank) {
    const ST_FW_INFO& fw = XmlFile.FW;
    const ST_FW_UPDATE& fu = XmlFile.FW_Update;
    const int fwLast = fw.startBlock + fw.blockNum - 1;
    if (IsAnyOf(area, {TARGET_ALL, TARGET_CODE_ROM, TARGET_FW_DUAL_BANK})) {
        int ok;
        // Bank 0 erases the whole firmware range. Another bank skips the first totalBlockNo_1
        // blocks: startBlock 10, blockNum 20 and totalBlockNo_1 8 erase 10 to 17 through the
        // update range's own numbers, and 18 to 29 decide the step.
        if (bank == 0) {
            ok = EraseCode(fw.startBlock, fwLast);
        } else {
            EraseCode(fu.startBlockNo_1, fu.startBlockNo_1 + fu.totalBlockNo_1 - 1);  // does not decide
            ok = EraseCode(fw.startBlock + fu.totalBlockNo_1, fwLast);
        }
        if (!Step(ok, "Erase Error ! (Firmware)")) return 0;
    }
    if (IsAnyOf(area, {TARGET_ALL, TARGET_FIXED, TARGET_ALL_DATA}) && Present(AREA_FIXED) &&
        !Step(EraseCode(Area(AREA_FIXED).start / 0x400, Area(AREA_FIXED).end / 0x400),
              "Erase Error ! (Fixed data)"))
        return 0;
    // Flexible and calibration data are erased through their data-flash byte ranges, block by
    // block.
    if (IsAnyOf(area, {TARGET_ALL, TARGET_FLEXIBLE, TARGET_ALL_DATA}) && Present(AREA_FLEXIBLE) &&
        !Step(EraseDataRange(Area(AREA_FLEXIBLE).start, Area(AREA_FLEXIBLE).end),
              "Erase Error ! (Flexible data)"))
        return 0;
    if (IsAnyOf(area, {TARGET_ALL, TARGET_OWN, TARGET_ALL_DATA}) && Present(AREA_OWN) &&
        !Step(EraseDataRange(Area(AREA_OWN).start, Area(AREA_OWN).end), "Erase Error ! (Calibration data)"))
        return 0;
    // The Q7V blocks are worked out even when Q7V is absent, because the no-limit firmware range
    // below compares against them only when q7v is true.
    const bool q7v = XmlFile.curInfo.Q7V == 1 && Present(AREA_Q7V);
    const int q7vFirst = Area(AREA_Q7V).start / 0x400;
    const int q7vLast = Area(AREA_Q7V).end / 0x400;
    if (q7v && IsAnyOf(area, {TARGET_ALL, TARGET_Q7V, TARGET_ALL_DATA}) &&
        !Step(EraseCode(q7vFirst, q7vLast), "Erase Error ! (Q7V data)"))
        return 0;
    if (IsAnyOf(area, {TARGET_ALL, TARGET_FWUP_FW})) {
        // Bank 0 erases update range 1 by its own block numbers. Another bank erases the same
        // count of blocks from the firmware start.
        int ok = bank == 0 ? EraseCode(fu.startBlockNo_1, fu.startBlockNo_1 + fu.totalBlockNo_1 - 1)
                           : EraseCode(fw.startBlock, fw.startBlock + fu.totalBlockNo_1 - 1);
        if (!Step(ok, "Erase Error ! (FW update F/W)")) return 0;
        if (!Step(EraseCode(fu.startBlockNo_2, fu.startBlockNo_2 + fu.totalBlockNo_2 - 1),
                  "Erase Error ! (FW Update F/W)"))
            return 0;
    }
    if (area == TARGET_FW_NO_LIMIT) {
        const int first = XmlFile.curInfo.startBlockNo;
        const int last = fu.startBlockNo_2 + fu.totalBlockNo_2 - 1;
        // The Q7V data inside the range survives a firmware update.
        if (q7v && first < q7vFirst && q7vLast < last) {
            if (!Step(EraseCode(first, q7vFirst - 1), "Erase Error ! (Firmware (No limit))")) return 0;
            if (!Step(EraseCode(q7vLast + 1, last), "Erase Error ! (Fimeware (No limit))")) return 0;
        } else if (!Step(EraseCode(first, last), "Erase Error ! (Fimeware (No limit))")) {
            return 0;
        }
    }
    return 1;
}

int CFlash::EraseBeforeWrite(TARGET_AREA area, int bank) {
    // The erased-step list starts empty for each run, so a failure message names only this run's
    // steps.
    erasedSteps_.clear();
    MarkErase();
    return XmlFile.curDest == kDualBankDest ? EraseDualBank(area, bank) : EraseScheme(area, bank);
}

ERASE_COVERAGE CFlash::EraseCoverage(TARGET_AREA area, int bank) {
    ERASE_COVERAGE coverage;
    // The pointer is set only for the scheme's run on this thread and is cleared before the marks
    // are returned.
    t_planning = &coverage;
    if (XmlFile.curDest == kDualBankDest)
        EraseDualBank(area, bank);
    else
        EraseScheme(area, bank);
    t_planning = nullptr;
    return coverage;
}

std::optional<uint32_t> CFlash::FirstUncovered(TARGET_AREA area, int bank) {
    const ERASE_COVERAGE coverage = EraseCoverage(area, bank);
    // Outside the dual-bank layout image addresses are mapped with bank 0, whatever bank was
    // passed.
    const int pageBank = XmlFile.curDest == kDualBankDest ? bank : 0;
    // Each image byte other than 0xFF must lie in a block the planned erase marks; the first byte
    // that does not is returned.
    return FirstUncoveredByte(CODEROM, sizeof CODEROM, DATAFLASH, sizeof DATAFLASH, [&](uint32_t address) {
        return coverage.Covers(boot::BankPageAddress(pageBank, address));
    });
}

std::optional<FLASH_BLOCKS> CodeFlashBlocks(long start, long end) {
    if (start < 0 || end < start || end >= long(CODEROM_SIZE)) return std::nullopt;
    // Byte addresses become block numbers by integer division: start 0 and end FLASH_BLOCK_SIZE
    // give blocks 0 to 1.
    return FLASH_BLOCKS{.first = int(start / FLASH_BLOCK_SIZE), .last = int(end / FLASH_BLOCK_SIZE)};
}

std::optional<FLASH_BLOCKS> DataFlashBlocks(long start, long end) {
    // The range has to start in data flash and end in a block below DATAFLASH_BLOCKS.
    if (start < long(DATAFLASH_START) || end < start || DataFlashBlockOf(end) >= DATAFLASH_BLOCKS)
        return std::nullopt;
    return FLASH_BLOCKS{.first = DataFlashBlockOf(start), .last = DataFlashBlockOf(end)};
}

bool FillsWholeBlocks(long start, long end) {
    // True only when the range starts on a block boundary and ends on the last byte of a block:
    // start 2×size and end 4×size−1 fill blocks 2 and 3.
    return start >= 0 && end >= start && start % FLASH_BLOCK_SIZE == 0 && (end + 1) % FLASH_BLOCK_SIZE == 0;
}

bool ERASE_COVERAGE::Covers(uint32_t address) const {
    // Addresses from DATAFLASH_START up are checked against the data-flash marks, lower ones
    // against the code marks; anything past either flash is uncovered.
    if (address >= DATAFLASH_START) {
        const int block = DataFlashBlockOf(long(address));
        return block < DATAFLASH_BLOCKS && data[block];
    }
    return address < uint32_t(CODEROM_SIZE) && code[address / FLASH_BLOCK_SIZE];
}

std::optional<uint32_t> FirstUncoveredByte(const uint8_t* code, size_t codeSize, const uint8_t* data,
                                           size_t dataSize, const std::function<bool(uint32_t)>& covered) {
    // Code flash is scanned before data flash, so a code byte is reported ahead of any data byte.
    for (size_t i = 0; i < codeSize; ++i)
        if (code[i] != 0xFF && !covered(uint32_t(i))) return uint32_t(i);
    for (size_t i = 0; i < dataSize; ++i)
        if (data[i] != 0xFF && !covered(DATAFLASH_START + uint32_t(i))) return DATAFLASH_START + uint32_t(i);
    return std::nullopt;
}

std::string OutsideEraseText(uint32_t address) {
    char text[96];
    std::snprintf(text, sizeof text, "Data of Address 0x%05X lies outside the areas the update erases !",
                  unsigned(address));
    return text;
}
