// An exact model of the token conversion, written from its rules alone with
// unbounded integers, as the oracle for text_to_single. Every double the
// conversion forms is a dyadic rational m * 2^e, so exact integer arithmetic
// followed by an explicit round-to-nearest reproduces each step bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace model {

// Unsigned integer of any size, little-endian 32-bit limbs, no leading zero limb.
struct Big {
    // Zero is the empty vector. compare and bits take the number of limbs as a measure of size, so
    // an operation that can leave zero limbs on top has to trim.
    std::vector<std::uint32_t> limbs;

    static Big of(std::uint64_t v) {
        Big b;
        while (v != 0) {
            b.limbs.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
        return b;
    }
    bool zero() const { return limbs.empty(); }
    void trim() {
        while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    }
    // The place of the highest set bit plus one, 0 for zero: 2^32 is held as {0, 1} and gives 1 *
    // 32 + 1 = 33. The search down the last limb ends only because that limb is not zero.
    int bits() const {
        if (limbs.empty()) return 0;
        int top = 32;
        while (((limbs.back() >> (top - 1)) & 1u) == 0) --top;
        return static_cast<int>(limbs.size() - 1) * 32 + top;
    }
    bool bit(int i) const {
        const std::size_t limb = static_cast<std::size_t>(i) / 32;
        return limb < limbs.size() && ((limbs[limb] >> (i % 32)) & 1u) != 0;
    }
    std::uint64_t low64() const {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < limbs.size() && i < 2; ++i) v |= std::uint64_t{limbs[i]} << (32 * i);
        return v;
    }
};

inline int compare(const Big& a, const Big& b) {
    if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (std::size_t i = a.limbs.size(); i-- > 0;) {
        if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    }
    return 0;
}

inline Big add(const Big& a, const Big& b) {
    Big r;
    std::uint64_t carry = 0;
    const std::size_t n = std::max(a.limbs.size(), b.limbs.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t s =
            carry + (i < a.limbs.size() ? a.limbs[i] : 0) + (i < b.limbs.size() ? b.limbs[i] : 0);
        r.limbs.push_back(static_cast<std::uint32_t>(s));
        carry = s >> 32;
    }
    if (carry != 0) r.limbs.push_back(static_cast<std::uint32_t>(carry));
    return r;
}

// a - b, requires a >= b.
inline Big subtract(const Big& a, const Big& b) {
    Big r = a;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < r.limbs.size(); ++i) {
        // At its lowest d is 0 - 1 - (2^32 - 1) = -2^32, so adding 2^32 once always brings it back
        // into a limb.
        std::int64_t d = std::int64_t{r.limbs[i]} - borrow - (i < b.limbs.size() ? b.limbs[i] : 0);
        borrow = d < 0 ? 1 : 0;
        if (d < 0) d += std::int64_t{1} << 32;
        r.limbs[i] = static_cast<std::uint32_t>(d);
    }
    r.trim();
    return r;
}

inline Big multiply(const Big& a, const Big& b) {
    if (a.zero() || b.zero()) return {};
    Big r;
    r.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
    for (std::size_t i = 0; i < a.limbs.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.limbs.size(); ++j) {
            // The largest sum, (2^32 - 1)^2 + 2 * (2^32 - 1), is 2^64 - 1: it just fits.
            const std::uint64_t t = std::uint64_t{a.limbs[i]} * b.limbs[j] + r.limbs[i + j] + carry;
            r.limbs[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        // No earlier row has reached this limb, so the carry is stored rather than added.
        r.limbs[i + b.limbs.size()] = static_cast<std::uint32_t>(carry);
    }
    r.trim();
    return r;
}

inline Big shift_left(const Big& a, int n) {
    if (a.zero() || n == 0) return a;
    Big r;
    r.limbs.assign(static_cast<std::size_t>(n / 32), 0);
    const int s = n % 32;
    std::uint32_t carry = 0;
    for (std::uint32_t limb : a.limbs) {
        // A shift of a 32-bit limb by 32 is undefined, so whole-limb shifts (s = 0) take a way of
        // their own.
        r.limbs.push_back(s == 0 ? limb : (limb << s) | carry);
        carry = s == 0 ? 0 : limb >> (32 - s);
    }
    if (carry != 0) r.limbs.push_back(carry);
    return r;
}

inline Big shift_right(const Big& a, int n) {
    Big r;
    const std::size_t skip = static_cast<std::size_t>(n / 32);
    if (skip >= a.limbs.size()) return r;
    const int s = n % 32;
    for (std::size_t i = skip; i < a.limbs.size(); ++i) {
        std::uint32_t v = a.limbs[i] >> s;
        if (s != 0 && i + 1 < a.limbs.size()) v |= a.limbs[i + 1] << (32 - s);
        r.limbs.push_back(v);
    }
    r.trim();
    return r;
}

// The low n bits of a.
inline Big low_bits(const Big& a, int n) { return subtract(a, shift_left(shift_right(a, n), n)); }

inline Big power(std::uint32_t base, int exponent) {
    Big r = Big::of(1);
    const Big b = Big::of(base);
    for (int i = 0; i < exponent; ++i) r = multiply(r, b);
    return r;
}

// Quotient and remainder by a small divisor, for the decimal digits.
inline std::uint32_t divide_small(Big& a, std::uint32_t d) {
    // rem stays below d, so each partial quotient fits one limb.
    std::uint64_t rem = 0;
    for (std::size_t i = a.limbs.size(); i-- > 0;) {
        const std::uint64_t cur = (rem << 32) | a.limbs[i];
        a.limbs[i] = static_cast<std::uint32_t>(cur / d);
        rem = cur % d;
    }
    a.trim();
    return static_cast<std::uint32_t>(rem);
}

inline std::string decimal(Big a) {
    if (a.zero()) return "0";
    std::string s;
    while (!a.zero()) s.push_back(static_cast<char>('0' + divide_small(a, 10)));
    std::reverse(s.begin(), s.end());
    return s;
}

// floor(a / b) by shift and subtract; rem receives the remainder.
inline Big divide(const Big& a, const Big& b, Big& rem) {
    // Long division in binary, from the top bit of a; b must not be zero. rem is below b before
    // each step, so after doubling it one subtraction is enough. 13 / 3 takes the bits 1, 1, 0, 1:
    // q goes 0, 1, 2, 4 and rem ends as 1.
    Big q;
    rem = Big{};
    for (int i = a.bits() - 1; i >= 0; --i) {
        rem = shift_left(rem, 1);
        if (a.bit(i)) rem = add(rem, Big::of(1));
        q = shift_left(q, 1);
        if (compare(rem, b) >= 0) {
            rem = subtract(rem, b);
            q = add(q, Big::of(1));
        }
    }
    return q;
}

// A positive dyadic rational m * 2^e (m = 0 is zero).
struct Dyadic {
    // Not normalized: 6 * 2^1 and 3 * 2^2 are the same value, so two of these are compared by
    // value, never field by field.
    Big m;
    int e = 0;
};

inline int compare(const Dyadic& a, const Dyadic& b) {
    if (a.m.zero() || b.m.zero()) return a.m.zero() ? (b.m.zero() ? 0 : -1) : 1;
    // Bringing both to the lower exponent only shifts left and loses no bit: 3 * 2^2 against 5 *
    // 2^1 becomes 6 against 5.
    const int lo = std::min(a.e, b.e);
    return compare(shift_left(a.m, a.e - lo), shift_left(b.m, b.e - lo));
}

inline Dyadic product(const Dyadic& a, const Dyadic& b) { return {multiply(a.m, b.m), a.e + b.e}; }

// Rounds m * 2^e, plus a positive amount below one unit of m when `sticky`,
// to the nearest multiple of 2^cut_exponent.
inline Dyadic round_at(const Dyadic& x, int cut_exponent, bool sticky, bool ties_away) {
    const int shift = cut_exponent - x.e;
    if (shift <= 0) return x;
    Big q = shift_right(x.m, shift);
    const Big rem = low_bits(x.m, shift);
    const Big half = shift_left(Big::of(1), shift - 1);
    const int c = compare(rem, half);
    // With m = 5 and one bit cut, q is 2 and the rest is exactly half: to even it stays 2, away
    // from zero it becomes 3. A sticky amount turns such a tie into more than half; below half it
    // is too small to matter.
    const bool up = c > 0 || (c == 0 && (sticky || ties_away || q.bit(0)));
    if (up) q = add(q, Big::of(1));
    return {q, cut_exponent};
}

// To `precision` significant bits, ties to even.
inline Dyadic round_bits(const Dyadic& x, int precision, bool sticky = false) {
    // The cut is placed so that `precision` bits remain: 11 (1011 in binary) to 3 bits is cut at
    // 2^1, a tie with q = 5 odd, and becomes 6 * 2^1 = 12. A carry can leave one bit more, as a
    // power of two.
    const int length = x.m.bits();
    if (length <= precision) return x;
    return round_at(x, x.e + length - precision, sticky, false);
}

// Only the precision is a double's; the exponent has no bounds here.
inline Dyadic round_double(const Dyadic& x) { return round_bits(x, 53); }

inline double to_double(const Dyadic& x) {
    const Dyadic r = round_double(x);
    if (r.m.zero()) return 0.0;
    const int length = r.m.bits();
    const int drop = std::max(0, length - 64);
    return std::ldexp(static_cast<double>(shift_right(r.m, drop).low64()), r.e + drop);
}

inline Dyadic from_double(double d) {
    int exp = 0;
    // frac lies in [0.5, 1), so 2^53 times it is an exact integer. d must be finite and not
    // negative, as a Dyadic has no sign.
    const double frac = std::frexp(d, &exp);
    const auto m = static_cast<std::uint64_t>(std::ldexp(frac, 53));
    return {Big::of(m), exp - 53};
}

// The double nearest to 10^k, from exact division.
inline Dyadic nearest_power_of_ten(int k) {
    if (k >= 0) return round_double({power(10, k), 0});
    const Big divisor = power(10, -k);
    const int s = divisor.bits() + 80;  // leaves at least 80 quotient bits
    Big rem;
    const Big q = divide(shift_left(Big::of(1), s), divisor, rem);
    // A remainder means that the true quotient lies a little above q, which must count when the
    // cut bits look like a tie.
    return round_bits({q, -s}, 53, !rem.zero());
}

// The factor for the decimal exponent q, formed as the conversion rules allow
// and as the code chose: an exact power 10^j times the nearest double to
// 10^-60 or 10^-72 below the table.
inline Dyadic scale_uncached(int q) {
    // Down to 10^-46 the factor is rounded once. Below that it is rounded twice, and may differ
    // from the nearest double: -50 gives 10^10 times the double for 10^-60, rounded again.
    if (q >= -46) return nearest_power_of_ten(q);
    const int base = q >= -60 ? -60 : -72;
    return round_double(product({power(10, q - base), 0}, nearest_power_of_ten(base)));
}

// q must lie in -72..38, which convert's range test ensures: e + n is in -45..39 there, and at
// most 27 digits are kept. The cache never changes its size, so the references returned stay
// valid.
inline const Dyadic& scale(int q) {
    constexpr int kLow = -72, kHigh = 38;
    static std::vector<Dyadic> cache(kHigh - kLow + 1);
    static std::vector<bool> known(kHigh - kLow + 1, false);
    const auto at = static_cast<std::size_t>(q - kLow);
    if (!known[at]) {
        cache[at] = scale_uncached(q);
        known[at] = true;
    }
    return cache[at];
}

// Status 64 comes with 0 for a malformed token and with a signed infinity for overflow. A value
// too small is no error: a signed zero with status 0.
struct Result {
    float value;
    std::int32_t status;
};

// strchr also finds the string's terminating null, hence the test of c against 0.
inline bool is_exponent_letter(char c) { return std::strchr("EeDdQq", c) != nullptr && c != 0; }

// The conversion of one token by the rules, in exact arithmetic.
inline Result convert(const std::string& token) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    std::string digits;  // significant digits
    long long after_point = 0;
    bool point = false;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        if (c >= '0' && c <= '9') {
            if (point) ++after_point;
            // Leading zeros are dropped but still counted after the point: "0.005" leaves the
            // digits "5" and after_point 3, so 5 * 10^-3.
            if (!(c == '0' && digits.empty())) digits.push_back(c);
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    bool exp_negative = false;
    std::string exp_digits;
    // The letter may be missing when a sign stands in its place: "1+5" is 1e5. An exponent without
    // digits, as in "1e", counts as 0.
    if (i < token.size() && (is_exponent_letter(token[i]) || token[i] == '+' || token[i] == '-')) {
        if (is_exponent_letter(token[i])) ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) exp_negative = token[i++] == '-';
        for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
            if (!(token[i] == '0' && exp_digits.empty())) exp_digits.push_back(token[i]);
        }
    }
    const float signed_zero = negative ? -0.0f : 0.0f;
    // Anything left over makes the token malformed, and this is tested before the empty digits:
    // "x" gives 64, while "-" or "." is a zero with status 0.
    if (i != token.size()) return {0.0f, 64};
    if (digits.empty()) return {signed_zero, 0};

    const long long n = static_cast<long long>(digits.size());
    // Over six significant digits the exponent is not converted, which could overflow; its sign
    // alone then decides between infinity and zero.
    const bool long_exp = exp_digits.size() > 6;
    const long long exp_value = long_exp ? 100000000 : (exp_digits.empty() ? 0 : std::stoll(exp_digits));
    const long long e = (exp_negative ? -exp_value : exp_value) - after_point;
    const float inf = std::numeric_limits<float>::infinity();
    // The value lies in [10^(e+n-1), 10^(e+n)). "1e39" has e + n = 40, beyond any float; below -45
    // the value is under 10^-46, less than half the smallest subnormal. Only what is between needs
    // the arithmetic.
    if (long_exp || e + n > 39 || e + n < -45) {
        const bool large = e + n > 39 || (long_exp && !exp_negative);
        return large ? Result{negative ? -inf : inf, 64} : Result{signed_zero, 0};
    }
    // Digits after the 27th are cut off, not rounded, and each raises the exponent by one.
    const long long q = e + (n > 27 ? n - 27 : 0);
    const std::string kept = digits.substr(0, 27);

    Big g;
    if (kept.size() <= 9) {
        g = Big::of(std::stoull(kept));
    } else {
        // Groups of nine from the left, the last perhaps shorter, so each step scales by its own
        // group's length: "1234567890123" is 123456789 * 10^4 + 123.
        std::vector<std::string> groups;
        for (std::size_t at = 0; at < kept.size(); at += 9) groups.push_back(kept.substr(at, 9));
        g = Big::of(std::stoull(groups[0]));
        for (std::size_t k = 1; k < groups.size(); ++k) {
            // Two double operations, each rounded: the scaling, then the sum.
            const Dyadic scaled =
                round_double({multiply(g, power(10, static_cast<int>(groups[k].size()))), 0});
            const Dyadic r =
                round_double({add(shift_left(scaled.m, scaled.e), Big::of(std::stoull(groups[k]))), 0});
            g = shift_left(r.m, r.e);  // an integer: its exponent is never negative
        }
    }
    const Dyadic v = round_double(product({g, 0}, scale(static_cast<int>(q))));

    // (2^25 - 1) * 2^103 is halfway between the largest float and 2^128; a value on it already
    // overflows.
    const Dyadic overflow_at{Big::of((1u << 25) - 1), 103};
    // Half the smallest subnormal: a value exactly on it becomes zero, though ties above it are
    // rounded away from zero.
    const Dyadic zero_at{Big::of(1), -150};
    const Dyadic normal_at{Big::of(1), -126};
    float magnitude = 0.0f;
    if (compare(v, overflow_at) >= 0) return {negative ? -inf : inf, 64};
    if (compare(v, zero_at) > 0) {
        // Normal values keep 24 bits, ties to even. Subnormals are cut at the fixed 2^-149, ties
        // away: 5 * 2^-150 becomes 3 * 2^-149, where ties to even would give 2.
        const Dyadic r = compare(v, normal_at) >= 0 ? round_bits(v, 24) : round_at(v, -149, false, true);
        magnitude = std::ldexp(static_cast<float>(r.m.low64()), r.e);
    }
    return {negative ? -magnitude : magnitude, 0};
}

}  // namespace model
