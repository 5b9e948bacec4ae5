#include "sound/report.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

using korvix::sound::printable;
using korvix::sound::reportOnce;

namespace {

// What a name from outside the game, a folder's say, becomes in a message. Each unquoted would
// reach the terminal as something other than the text it is.
struct QuoteCase {
    const char* name;
    std::string text;
    std::string shown;
};
void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.name; }

const QuoteCase kQuotes[] = {
    {"plain words", "/home/ann/korvix/sound files/kantina.mid",
     "/home/ann/korvix/sound files/kantina.mid"},
    {"other scripts, as they are", "/home/åsa/Музыка/音楽", "/home/åsa/Музыка/音楽"},
    {"a newline, which could start a line of the game's own", "/tmp/a\nkorvix: everything is fine",
     "/tmp/a\\nkorvix: everything is fine"},
    {"a carriage return and a tab", "a\rb\tc", "a\\rb\\tc"},
    {"an escape sequence that clears the screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
    {"one that sets the window's title", "\x1b]0;title\x07", "\\x1b]0;title\\x07"},
    {"a null and a delete", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
    {"a backslash, doubled so that nothing else reads the same", "a\\nb", "a\\\\nb"},
    {"bytes that are not UTF-8", "program \xff\xfe", "program \\xff\\xfe"},
    {"a character cut off at the end", "caf\xc3", "caf\\xc3"},
    {"a character written longer than it needs", "\xc0\xaf", "\\xc0\\xaf"},
    {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"past the last character", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"the escape of Unicode's second set of controls",
     "\xc2\x9b"
     "2J",
     "\\u009b2J"},
    {"a line separator",
     "a\xe2\x80\xa8"
     "b",
     "a\\u2028b"},
    {"an override that turns the line's direction",
     "\xe2\x80\xae"
     "dim.",
     "\\u202edim."},
};

class Printable : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(Printable, ShowsTheTextOnOneLineAsItIs) {
    EXPECT_EQ(printable(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, Printable, ::testing::ValuesIn(kQuotes), korvix::testkit::ByName());

// Each message is one line of the game's, whatever the name in it holds; and a message is said
// once, however often it comes.
TEST(ReportDeathTest, SaysEachMessageOnceOnALineOfItsOwn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int i = 0; i < 2; ++i) {
                reportOnce("cannot play /tmp/a\nkorvix: fake\x1b[2J/b.mid: cut off");
            }
            reportOnce("the next");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^korvix: cannot play /tmp/a\\\\nkorvix: fake\\\\x1b\\[2J/b.mid: cut off\nkorvix: the "
        "next\n$");
}

// A thread left behind at the end (the audio held by a stalled sound server) may still say
// something while the program's static objects are destroyed after main returns. Registered
// before the first message, this handler runs after everything made by that message is gone, as
// such a thread's message would.
void sayAfterTheEnd() { reportOnce("said after the end"); }

TEST(ReportDeathTest, StillSpeaksAfterTheProgramsStaticObjectsAreGone) {
    // A process of its own, started afresh: nothing in it has been said yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(&sayAfterTheEnd);
            reportOnce("said before the end");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "korvix: said before the end\n(.|\n)*korvix: said after the end");
}

}  // namespace
