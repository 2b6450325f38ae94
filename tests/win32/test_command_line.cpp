// Unit tests of the program's split of its command line into program name and tail.
#include "win32/command_line.h"

#include <gtest/gtest.h>

#include <string>

TEST(CommandLineTail, FollowsTheProgramNameByItsQuotingRules) {
    struct Case {
        const char *command_line;
        const char *tail;
    } cases[] = {
        {"vorpelk.exe 16", "16"},
        {"vorpelk.exe", ""},
        {"", ""},
        {"  \t vorpelk.exe \t 16 8", "16 8"},
        {"\"C:\\Program Files\\vorpelk.exe\" 16", "16"},
        // Right after the closing quote the tail begins, blank or not.
        {"\"C:\\Program Files\\vorpelk.exe\"16", "16"},
        {"\"vorpelk.exe\"\"16\"", "\"16\""},
        // An unclosed quote takes the rest as the name.
        {"\"C:\\vorpelk.exe 16", ""},
        // Only blanks and tabs separate; other control characters belong to the name or tail.
        {"vorpelk.exe\n16", ""},
        {"vorpelk.exe \n16", "\n16"},
        {"vor\"pelk 16", "16"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::string(command_line_tail(c.command_line)), c.tail) << c.command_line;
}

TEST(CommandLineTail, PointsIntoTheGivenText) {
    const char line[] = "vorpelk.exe 16";
    EXPECT_EQ(command_line_tail(line), line + 12);
    EXPECT_STREQ(command_line_tail(nullptr), "");
}
