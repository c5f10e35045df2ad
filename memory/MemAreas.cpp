#include "memory/MemAreas.h"

const std::vector<MEM_AREA_DESC>& MemAreaTable3() {
    // clang-format off
    static const std::vector<MEM_AREA_DESC> table{
        // button, caption, name, title, end message, store area, capacity, flash, fill, last 0xFF,
        // source, rename "[Reserved]", default, SUM, Flexible, calibration, filters, extension,
        // normal-firmware commands and start values (FLASH_NORMAL 1, 2)
        {1028, "Fixed data", "Fixed", "Fixed data",
         "End address of Fixed data is too large!\n<End address = 0x%08X>\n", AREA_FIXED, 4096,
         MEM_FLASH_CODE, 0x00, true, MEM_SOURCE_SEQUENTIAL, true, true, MEM_SUM_FIXED, false, false,
         "Fixed data(*.fix)|*.fix|", "fix", {0xE0, 0x53}, {0, 0x1000}},
        {1030, "Flexible data", "Flexible", "Flexible data",
         "End address of Flexible data is too large!\n<End address = 0x%08X>\n", AREA_FLEXIBLE, 2048,
         MEM_FLASH_DATA, 0xFF, true, MEM_SOURCE_SEQUENTIAL, true, true, MEM_SUM_NONE, true, false,
         "Flexible data(*.flex)|*.flex|Flexible data(*.csv)|*.csv|", "flex", {0xE1, 0x53}, {0, 0}},
        {1029, "Calib data", "Calibration", "Calibration data",
         "End address of Owm data is too large!\n<End address = 0x%08X>\n", AREA_OWN, 1024,
         MEM_FLASH_DATA, 0xFF, true, MEM_SOURCE_SEQUENTIAL, true, true, MEM_SUM_NONE, false, true,
         "Calibration data(*.own)|*.own|", "own", {0xE2, 0xE2}, {0, 0}},
    };
    // clang-format on
    return table;
}
