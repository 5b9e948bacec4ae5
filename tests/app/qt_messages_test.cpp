#include "app/qt_messages.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using korvix::app::cannotDrawOn;
using korvix::app::gameLine;

struct QtLineCase {
    const char* name;
    const char* qtLine;
    std::optional<std::string> said;  // nullopt: left to Qt; "": nothing
};

const QtLineCase kQtLines[] = {
    {"the image readers' bound, which the game words itself",
     "QImageIOHandler: Rejecting image as it exceeds the current allocation limit of 32 "
     "megabytes",
     ""},
    {"the X server gone", "The X11 connection broke (error 1). Did the X11 server die?",
     "the X11 display \":7\" went away"},
    {"anything else", "QWidget::setMinimumSize: (/QWidget) Negative sizes", std::nullopt},
};

class QtLines : public testing::TestWithParam<QtLineCase> {};

// Qt's lines that a player would see become the game's, or nothing; the rest stay Qt's.
TEST_P(QtLines, BecomeTheGamesOrNothing) {
    EXPECT_EQ(gameLine(GetParam().qtLine, ":7"), GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(Lines, QtLines, testing::ValuesIn(kQtLines), korvix::testkit::ByName{});

// Qt's painter draws nothing below 16 bits a pixel, and the game says so.
TEST(CannotDrawOn, DisplaysOfFewerThan16Bits) {
    EXPECT_EQ(cannotDrawOn(8),
              "cannot draw on the display: it shows 8 bits a pixel, and the game needs 16 or more");
    EXPECT_EQ(cannotDrawOn(16), std::nullopt);
    EXPECT_EQ(cannotDrawOn(24), std::nullopt);
}

}  // namespace
