#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace korvix::testkit {

// A parametrised case's name in the test's output, from the words of its row: "a tempo of zero"
// runs as Files/TuneCheck.FindsWhatWouldBreakThePlayer/a_tempo_of_zero, so that a failure says
// which case failed without counting rows.
inline std::string caseName(std::string_view words) {
    std::string name;
    for (const char c : words) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

// For INSTANTIATE_TEST_SUITE_P: names each case by its row's `name`.
struct ByName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return caseName(info.param.name);
    }
};

}  // namespace korvix::testkit
