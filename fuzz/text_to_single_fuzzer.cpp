// text_to_single against the exact model of the conversion rules, on every
// token the reader's validation would let through.
//
// The input bytes become a token: bytes that may stand in a numeric token are
// kept, any other byte is mapped onto that alphabet, so every input is a
// candidate. Tokens the reader would reject (two points, a sign after a sign,
// a misplaced exponent letter, no digit after the last sign) are not the
// conversion's business and are skipped.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/input/exact_model.h"
#include "records/text_to_single.h"

namespace {

constexpr char kAlphabet[] = "0123456789+-.EeDdQq0123456789";
constexpr std::size_t kAlphabetSize = sizeof kAlphabet - 1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_exponent_letter(char c) { return c != 0 && std::strchr("EeDdQq", c) != nullptr; }
bool is_token_char(char c) { return is_digit(c) || is_sign(c) || c == '.' || is_exponent_letter(c); }

// The reader's numeric-token rules, restated from the record layer's rules
// for a token that does not end at an asterisk.
bool passes_validation(const std::string& token) {
    int points = 0;
    int letters = 0;
    bool digit_since_sign = false;  // a digit after the start and the last sign
    char previous = 0;
    for (char c : token) {
        if (!is_token_char(c)) return false;
        if (c == '.') {
            if (++points > 1) return false;
        } else if (is_exponent_letter(c)) {
            if (++letters > 1 || !digit_since_sign) return false;
        } else if (is_sign(c)) {
            if (is_sign(previous)) return false;
            digit_since_sign = false;
        } else {
            digit_since_sign = true;
        }
        previous = c;
    }
    return digit_since_sign;
}

std::string token_of(const std::uint8_t* data, std::size_t size) {
    std::string token;
    token.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        token.push_back(is_token_char(c) ? c : kAlphabet[data[i] % kAlphabetSize]);
    }
    return token;
}

[[noreturn]] void mismatch(const std::string& token, const records::SingleConversion& got,
                           const model::Result& want) {
    std::fprintf(stderr, "text_to_single(\"%s\"): got %08X status %d, model %08X status %d\n", token.c_str(),
                 std::bit_cast<std::uint32_t>(got.value), records::status_number(got.status),
                 std::bit_cast<std::uint32_t>(want.value), want.status);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 400) return 0;  // the model's cost grows with the digits
    const std::string token = token_of(data, size);
    if (!passes_validation(token)) return 0;
    // The conversion reads the token where it stands: give it exactly its bytes.
    char* exact = new char[token.size()];
    std::memcpy(exact, token.data(), token.size());
    const records::SingleConversion got = records::text_to_single(exact, token.size());
    delete[] exact;
    const model::Result want = model::convert(token);
    if (records::status_number(got.status) != want.status ||
        std::bit_cast<std::uint32_t>(got.value) != std::bit_cast<std::uint32_t>(want.value)) {
        mismatch(token, got, want);
    }
    return 0;
}
