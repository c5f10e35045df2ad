#pragma once
// What the flash engine's files share: its boxes, its area sets and the erase planner's marker.
#include <initializer_list>
#include <string>

#include "link/Flash.h"

namespace flash_detail {

constexpr int kCodeBlocks = CODEROM_SIZE / FLASH_BLOCK_SIZE;
constexpr int kDualBankDest = 1;

// The engine's boxes: shown while the caller holds the link, so inside a CLinkBoxScope.
void Tell(const std::string& text);

inline bool IsAnyOf(TARGET_AREA area, std::initializer_list<TARGET_AREA> areas) {
    for (TARGET_AREA a : areas)
        if (a == area) return true;
    return false;
}

}  // namespace flash_detail
