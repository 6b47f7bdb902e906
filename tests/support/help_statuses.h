// The exit statuses a help text states, held to the registry: the test names
// each passage with "{}" where the number stands and the registry's status
// that must stand there, so a status renumbered in frame/exit_status.h (or a
// number edited in the text alone) fails the test. White space is folded, so
// a line break may fall anywhere in a passage.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace support {

inline std::string folded_white_space(const std::string& text) {
    std::string folded;
    for (const char c : text) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (blank && (folded.empty() || folded.back() == ' ')) continue;
        folded += blank ? ' ' : c;
    }
    return folded;
}

// Expects `help` to state `number` in `passage`, at its "{}".
inline void expect_states(const std::string& help, const std::string& passage, unsigned number) {
    std::string filled = passage;
    const std::size_t at = filled.find("{}");
    ASSERT_NE(at, std::string::npos) << "a passage needs its {}: " << passage;
    filled.replace(at, 2, std::to_string(number));
    EXPECT_NE(folded_white_space(help).find(folded_white_space(filled)), std::string::npos)
        << "the help does not say \"" << filled << "\":\n"
        << help;
}

}  // namespace support
