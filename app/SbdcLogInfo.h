#pragma once
// One operation of the SMBus command console, handed to the logger for its next log line.
#include <string>

struct ST_SBDC_LOG_INFO {
    int protocol = 0;     // 0 Read Word, 1 Read Block, 2 Write Word, 3 Write Block
    int result = 0;       // 1 success, else failure
    std::string command;  // command code as "%x" (at most 15 characters)
    std::string data;     // value text as the console shows it (at most 1023 characters)
    int radix =
        0;  // DISP_BASE of the value: 0 Hex, 1 Dec/Char, 9 Bit, 10 Hex(Blk), 11 Dec(Blk), 12 SDec(Blk)
};
