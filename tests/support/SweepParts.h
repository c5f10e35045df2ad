#pragma once
// A long sweep as several tests that ctest runs side by side: each case of a table with each part of the
// sweep (sweep::Slice); together the parts make every run of the whole sweep.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <tuple>

#include "tests/support/FaultSweep.h"

namespace sweep {

// The parameters: every case with every one of parts.
template <class Case, size_t N>
auto CasesInParts(const Case (&cases)[N], int parts) {
    return ::testing::Combine(::testing::ValuesIn(cases), ::testing::Range(0, parts));
}

// The test's name: its case's name and its part ("Firmware_part2").
inline std::string PartName(const std::string& caseName, int part) {
    return caseName + "_part" + std::to_string(part);
}

// For cases with a name field.
struct NamedPart {
    template <class Info>
    std::string operator()(const Info& info) const {
        return PartName(std::get<0>(info.param).name, std::get<1>(info.param));
    }
};

}  // namespace sweep
