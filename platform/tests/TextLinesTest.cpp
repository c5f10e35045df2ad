// The lines of a text: both line ends, a last line without one, and the length limit.
#include <gtest/gtest.h>

#include "platform/TextLines.h"

namespace {

using Lines = std::vector<std::string>;

TEST(TextLines, SplitsAtEitherLineEnd) {
    struct Case {
        const char* text;
        Lines lines;
    };
    const Case cases[] = {
        {.text = "", .lines = {}},
        {.text = "a\nb\n", .lines = {"a", "b"}},
        {.text = "a\r\nb", .lines = {"a", "b"}},
        {.text = "\n\r\n", .lines = {"", ""}},
        {.text = "a\rb\r\r\n", .lines = {"a\rb\r"}},  // only the CR before the LF goes
    };
    for (const Case& c : cases) EXPECT_EQ(platform::SplitLines(c.text), c.lines) << c.text;
    EXPECT_EQ(platform::SplitLines("abcdef\r\nab\nabc", 3), (Lines{"abc", "ab", "abc"}));
}

}  // namespace
