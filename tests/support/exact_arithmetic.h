// Binary floating-point operations done exactly and then rounded, with no
// help from the processor's arithmetic: each operation is carried out on
// big integers (a quotient as a numerator over a denominator), and the
// exact result is rounded to nearest, ties to even, into double or single
// format by one routine written here. The tests use it as an evaluation that
// shares nothing with the product's code but the order of the operations.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace exact {

// A natural number in 32-bit limbs, least significant first. The capacity,
// 1280 bits, holds every exact result the evaluation meets: its widest are
// sums of a quotient and a single, whose bits lie between 2^405 (the largest
// quotient, 2^256 over 2^-149) and 2^-478 (the last place of the smallest,
// 2^-298 over 2^128), under 900 bits. Anything wider throws, and the test fails.
class Natural {
public:
    static constexpr int kLimbs = 40;

    Natural() = default;
    explicit Natural(std::uint64_t value) {
        limb(0) = static_cast<std::uint32_t>(value);
        limb(1) = static_cast<std::uint32_t>(value >> 32);
        size_ = limb(1) != 0 ? 2 : limb(0) != 0 ? 1 : 0;
    }

    bool is_zero() const { return size_ == 0; }
    bool is_one() const { return size_ == 1 && limb(0) == 1; }
    bool is_odd() const { return size_ > 0 && (limb(0) & 1u) != 0; }
    int bit_length() const {
        return size_ == 0 ? 0 : 32 * (size_ - 1) + static_cast<int>(std::bit_width(limb(size_ - 1)));
    }
    bool bit(int n) const { return n / 32 < size_ && ((limb(n / 32) >> (n % 32)) & 1u) != 0; }
    // Whether any of the bits below bit n is set.
    bool any_below(int n) const {
        for (int k = 0; k < n / 32 && k < size_; ++k)
            if (limb(k) != 0) return true;
        return n % 32 != 0 && n / 32 < size_ && (limb(n / 32) & ((1u << (n % 32)) - 1u)) != 0;
    }
    std::uint64_t low64() const { return limb(0) | static_cast<std::uint64_t>(limb(1)) << 32; }

    friend int compare(const Natural& a, const Natural& b) {
        if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
        for (int k = a.size_ - 1; k >= 0; --k)
            if (a.limb(k) != b.limb(k)) return a.limb(k) < b.limb(k) ? -1 : 1;
        return 0;
    }

    friend Natural operator+(const Natural& a, const Natural& b) {
        Natural sum;
        std::uint64_t carry = 0;
        const int n = std::max(a.size_, b.size_);
        for (int k = 0; k < n; ++k) {
            carry += static_cast<std::uint64_t>(a.limb(k)) + b.limb(k);
            sum.limb(k) = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        sum.size_ = n;
        if (carry != 0) sum.put(n, static_cast<std::uint32_t>(carry));
        return sum;
    }

    // a - b for a >= b.
    friend Natural operator-(const Natural& a, const Natural& b) {
        Natural difference;
        std::int64_t borrow = 0;
        for (int k = 0; k < a.size_; ++k) {
            std::int64_t signed_limb = static_cast<std::int64_t>(a.limb(k)) - b.limb(k) - borrow;
            borrow = signed_limb < 0 ? 1 : 0;
            difference.limb(k) = static_cast<std::uint32_t>(signed_limb + (borrow << 32));
        }
        difference.size_ = a.size_;
        difference.trim();
        return difference;
    }

    friend Natural operator*(const Natural& a, const Natural& b) {
        Natural product;
        if (a.size_ + b.size_ > kLimbs) throw std::overflow_error("exact product too wide");
        for (int i = 0; i < a.size_; ++i) {
            std::uint64_t carry = 0;
            for (int j = 0; j < b.size_; ++j) {
                carry += static_cast<std::uint64_t>(a.limb(i)) * b.limb(j) + product.limb(i + j);
                product.limb(i + j) = static_cast<std::uint32_t>(carry);
                carry >>= 32;
            }
            product.limb(i + b.size_) = static_cast<std::uint32_t>(carry);
        }
        product.size_ = a.size_ + b.size_;
        product.trim();
        return product;
    }

    Natural shifted_left(int bits) const {
        if (is_zero() || bits == 0) return *this;
        const int limbs = bits / 32, rest = bits % 32;
        if (size_ + limbs + 1 > kLimbs) throw std::overflow_error("exact shift too wide");
        Natural out;
        for (int k = size_ - 1; k >= 0; --k) {
            const std::uint64_t wide = static_cast<std::uint64_t>(limb(k)) << rest;
            out.limb(k + limbs + 1) |= static_cast<std::uint32_t>(wide >> 32);
            out.limb(k + limbs) |= static_cast<std::uint32_t>(wide);
        }
        out.size_ = size_ + limbs + 1;
        out.trim();
        return out;
    }

    // floor(this / 2^bits)
    Natural shifted_right(int bits) const {
        const int limbs = bits / 32, rest = bits % 32;
        Natural out;
        if (limbs >= size_) return out;
        for (int k = limbs; k < size_; ++k) {
            std::uint64_t wide = limb(k) >> rest;
            if (rest != 0 && k + 1 < size_) wide |= static_cast<std::uint64_t>(limb(k + 1)) << (32 - rest);
            out.limb(k - limbs) = static_cast<std::uint32_t>(wide);
        }
        out.size_ = size_ - limbs;
        out.trim();
        return out;
    }

    // quotient = floor(a / b), remainder = a - quotient * b, for b > 0: limb
    // by limb for a one-limb divisor, else one bit at a time, as on paper.
    static void divide(const Natural& a, const Natural& b, Natural& quotient, Natural& remainder) {
        quotient = Natural();
        remainder = Natural();
        if (b.size_ == 1) {
            std::uint64_t rest = 0;
            for (int k = a.size_ - 1; k >= 0; --k) {
                rest = rest << 32 | a.limb(k);
                quotient.limb(k) = static_cast<std::uint32_t>(rest / b.limb(0));
                rest %= b.limb(0);
            }
            quotient.size_ = a.size_;
            quotient.trim();
            remainder = Natural(rest);
            return;
        }
        for (int n = a.bit_length() - 1; n >= 0; --n) {
            remainder = remainder.shifted_left(1);
            if (a.bit(n)) remainder.limb(0) |= 1u, remainder.size_ = std::max(remainder.size_, 1);
            if (compare(remainder, b) >= 0) {
                remainder = remainder - b;
                quotient.set_bit(n);
            }
        }
    }

private:
    // The limbs are counted in int, as the bit positions are; a count is never
    // negative where it indexes.
    std::uint32_t& limb(int k) { return limbs_[static_cast<std::size_t>(k)]; }
    std::uint32_t limb(int k) const { return limbs_[static_cast<std::size_t>(k)]; }

    void put(int k, std::uint32_t value) {
        if (k >= kLimbs) throw std::overflow_error("exact value too wide");
        limb(k) = value;
        size_ = std::max(size_, k + 1);
    }
    void set_bit(int n) { put(n / 32, limb(n / 32) | (1u << (n % 32))); }
    void trim() {
        while (size_ > 0 && limb(size_ - 1) == 0) --size_;
    }

    std::array<std::uint32_t, kLimbs> limbs_{};
    int size_ = 0;
};

// A value of the extended reals as the binary formats have them:
// ±magnitude · 2^exponent when finite.
struct Value {
    enum class Kind { finite, zero, infinite, nan };
    Kind kind = Kind::zero;
    bool negative = false;
    Natural magnitude;  // finite: nonzero
    int exponent = 0;

    static Value zero(bool negative) { return {Kind::zero, negative, {}, 0}; }
    static Value infinite(bool negative) { return {Kind::infinite, negative, {}, 0}; }
    static Value nan() { return {Kind::nan, false, {}, 0}; }
};

struct Format {
    int precision;    // significand bits, the leading one included
    int lowest_unit;  // exponent of the smallest subnormal
    int highest;      // exponent of the largest power of two below the overflow threshold
    int exponent_bias;
};
inline constexpr Format kDouble{53, -1074, 1023, 1023};
inline constexpr Format kSingle{24, -149, 127, 127};

// The rounded value from the quotient's leading bits and whether what was
// dropped is above, at or below half a unit of the last place.
inline Value finish_rounding(bool negative, Natural quotient, int unit, int against_half,
                             const Format& format) {
    if (against_half > 0 || (against_half == 0 && quotient.is_odd())) quotient = quotient + Natural(1);
    if (quotient.bit_length() > format.precision) {
        quotient = quotient.shifted_right(1);  // 2^precision: exact
        ++unit;
    }
    if (quotient.is_zero()) return Value::zero(negative);
    if (unit + quotient.bit_length() - 1 > format.highest) return Value::infinite(negative);
    return {Value::Kind::finite, negative, quotient, unit};
}

// The format's value nearest to ±magnitude · 2^exponent.
inline Value round_binary(bool negative, const Natural& magnitude, int exponent, const Format& format) {
    const int unit = std::max(exponent + magnitude.bit_length() - format.precision, format.lowest_unit);
    if (unit <= exponent)
        return finish_rounding(negative, magnitude.shifted_left(exponent - unit), unit, -1, format);
    const int dropped = unit - exponent;
    const int against_half = !magnitude.bit(dropped - 1) ? -1 : magnitude.any_below(dropped - 1) ? 1 : 0;
    return finish_rounding(negative, magnitude.shifted_right(dropped), unit, against_half, format);
}

// The format's value nearest to ±numerator/denominator · 2^exponent
// (numerator > 0), ties to the even significand; infinity past the largest.
inline Value round_quotient(bool negative, const Natural& numerator, const Natural& denominator, int exponent,
                            const Format& format) {
    if (denominator.is_one()) return round_binary(negative, numerator, exponent, format);
    // The unit of the last place: the quotient then has `precision` bits.
    int unit = exponent + numerator.bit_length() - denominator.bit_length() - format.precision;
    Natural quotient, remainder;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int place = std::max(unit, format.lowest_unit);
        const int shift = exponent - place;
        const Natural top = shift >= 0 ? numerator.shifted_left(shift) : numerator;
        const Natural bottom = shift >= 0 ? denominator : denominator.shifted_left(-shift);
        Natural::divide(top, bottom, quotient, remainder);
        if (quotient.bit_length() > format.precision) {
            ++unit;
            continue;
        }
        // Twice the remainder against the divisor: what was dropped against half a unit.
        return finish_rounding(negative, quotient, place, compare(remainder.shifted_left(1), bottom), format);
    }
    throw std::logic_error("quotient width not found");
}

inline Value round(const Value& v, const Format& format) {
    if (v.kind != Value::Kind::finite) return v;
    return round_binary(v.negative, v.magnitude, v.exponent, format);
}

inline Value negated(Value v) {
    v.negative = !v.negative;
    return v;
}

// The exact sum, not rounded.
inline Value add(const Value& a, const Value& b) {
    using K = Value::Kind;
    if (a.kind == K::nan || b.kind == K::nan) return Value::nan();
    if (a.kind == K::infinite && b.kind == K::infinite) return a.negative == b.negative ? a : Value::nan();
    if (a.kind == K::infinite) return a;
    if (b.kind == K::infinite) return b;
    if (a.kind == K::zero && b.kind == K::zero) return Value::zero(a.negative && b.negative);
    if (a.kind == K::zero) return b;
    if (b.kind == K::zero) return a;
    const int low = std::min(a.exponent, b.exponent);
    const Natural x = a.magnitude.shifted_left(a.exponent - low);
    const Natural y = b.magnitude.shifted_left(b.exponent - low);
    if (a.negative == b.negative) return {K::finite, a.negative, x + y, low};
    const int order = compare(x, y);
    if (order == 0) return Value::zero(false);  // an exact cancellation is +0 when rounding to nearest
    return order > 0 ? Value{K::finite, a.negative, x - y, low} : Value{K::finite, b.negative, y - x, low};
}

inline Value subtract(const Value& a, const Value& b) { return add(a, negated(b)); }

// The exact product, not rounded.
inline Value multiply(const Value& a, const Value& b) {
    using K = Value::Kind;
    const bool negative = a.negative != b.negative;
    if (a.kind == K::nan || b.kind == K::nan) return Value::nan();
    if (a.kind == K::infinite || b.kind == K::infinite) {
        return a.kind == K::zero || b.kind == K::zero ? Value::nan() : Value::infinite(negative);
    }
    if (a.kind == K::zero || b.kind == K::zero) return Value::zero(negative);
    return {K::finite, negative, a.magnitude * b.magnitude, a.exponent + b.exponent};
}

// The quotient, rounded into `format` (it is seldom a binary fraction).
inline Value divide(const Value& a, const Value& b, const Format& format) {
    using K = Value::Kind;
    const bool negative = a.negative != b.negative;
    if (a.kind == K::nan || b.kind == K::nan) return Value::nan();
    if (a.kind == K::infinite) return b.kind == K::infinite ? Value::nan() : Value::infinite(negative);
    if (b.kind == K::infinite) return Value::zero(negative);
    if (b.kind == K::zero) return a.kind == K::zero ? Value::nan() : Value::infinite(negative);
    if (a.kind == K::zero) return Value::zero(negative);
    return round_quotient(negative, a.magnitude, b.magnitude, a.exponent - b.exponent, format);
}

// ---- Bit patterns -----------------------------------------------------------

inline Value decode(std::uint64_t bits, const Format& format) {
    const int fraction_bits = format.precision - 1;
    const int exponent_bits = format.precision == 53 ? 11 : 8;
    const bool negative = (bits >> (fraction_bits + exponent_bits)) & 1u;
    const int biased = static_cast<int>((bits >> fraction_bits) & ((1u << exponent_bits) - 1u));
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << fraction_bits) - 1u);
    if (biased == (1 << exponent_bits) - 1) return fraction != 0 ? Value::nan() : Value::infinite(negative);
    if (biased == 0 && fraction == 0) return Value::zero(negative);
    const std::uint64_t significand = biased == 0 ? fraction : fraction | std::uint64_t{1} << fraction_bits;
    const int unit = (biased == 0 ? 1 : biased) - format.exponent_bias - fraction_bits;
    return {Value::Kind::finite, negative, Natural(significand), unit};
}

// The bits of a value that `round` produced for `format`; NaN as `nan_bits`.
inline std::uint64_t encode(const Value& v, const Format& format, std::uint64_t nan_bits) {
    const int fraction_bits = format.precision - 1;
    const int exponent_bits = format.precision == 53 ? 11 : 8;
    const std::uint64_t sign = static_cast<std::uint64_t>(v.negative) << (fraction_bits + exponent_bits);
    const std::uint64_t all_ones = static_cast<std::uint64_t>((1 << exponent_bits) - 1) << fraction_bits;
    switch (v.kind) {
        case Value::Kind::nan: return nan_bits;
        case Value::Kind::infinite: return sign | all_ones;
        case Value::Kind::zero: return sign;
        case Value::Kind::finite: break;
    }
    const std::uint64_t significand = v.magnitude.low64();
    if (v.magnitude.bit_length() < format.precision) return sign | significand;  // subnormal
    const std::uint64_t biased =
        static_cast<std::uint64_t>(v.exponent + fraction_bits + format.exponent_bias);
    return sign | biased << fraction_bits | (significand & ((std::uint64_t{1} << fraction_bits) - 1u));
}

inline Value of(double d) { return decode(std::bit_cast<std::uint64_t>(d), kDouble); }
inline Value of(float f) { return decode(std::bit_cast<std::uint32_t>(f), kSingle); }

}  // namespace exact
