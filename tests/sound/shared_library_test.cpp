#include "sound/shared_library.h"

#include <gtest/gtest.h>

namespace {

using korvix::sound::Library;
using korvix::sound::openLibrary;
using korvix::sound::Symbols;

// A table of two functions of the C maths library, one of which it does not have.
struct MathsApi {
    double (*cos)(double) = nullptr;
    double (*missing)(double) = nullptr;
    double (*optional)(double) = nullptr;
};

void lookUpAll(Symbols& symbols, MathsApi& api) {
    symbols.need("cos", api.cos);
    symbols.need("korvix_no_such_function", api.missing);
}

void lookUpWhatIsThere(Symbols& symbols, MathsApi& api) {
    symbols.need("cos", api.cos);
    symbols.mayUse("korvix_no_such_function", api.optional);
}

// A library the game cannot use is named with what it lacks, so that the message says which
// function an odd build of FluidSynth or libpulse is missing, not merely that it is "not there".
TEST(SharedLibrary, NamesTheFirstMissingFunction) {
    const Library<MathsApi> lacking = openLibrary<MathsApi>("libm.so.6", &lookUpAll);
    EXPECT_EQ(lacking.api, nullptr);
    EXPECT_TRUE(lacking.installed);
    EXPECT_EQ(lacking.fault, "libm.so.6 has no korvix_no_such_function");

    const Library<MathsApi> absent = openLibrary<MathsApi>("libkorvix-absent.so.9", &lookUpAll);
    EXPECT_EQ(absent.api, nullptr);
    EXPECT_FALSE(absent.installed);
    EXPECT_EQ(absent.fault, "libkorvix-absent.so.9 is not installed");
}

TEST(SharedLibrary, DoesWithoutWhatItMayUse) {
    const Library<MathsApi> maths = openLibrary<MathsApi>("libm.so.6", &lookUpWhatIsThere);
    ASSERT_NE(maths.api, nullptr) << maths.fault;
    EXPECT_EQ(maths.api->optional, nullptr);
    EXPECT_DOUBLE_EQ(maths.api->cos(0.0), 1.0);
}

}  // namespace
