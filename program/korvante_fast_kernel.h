// The body of one evaluation path, written once over a lane pack.
//
// Included (deliberately without an include guard) inside a namespace of
// korvante_fast.cpp that first defines, for its vector width:
//   kLanes, kChains, kDenominatorPacks, kRoundsByArithmetic (whether the
//   path rounds by arithmetic where the range allows), Pack, broadcast, load_widened
//   (kLanes floats), load (kLanes doubles), store_narrowed (kLanes floats),
//   sub, mul, div, add, round_single (to single and back, exactly as a store
//   and reload), with_lane_one (the pack with one lane replaced by 1.0), and
//   for the range test Mask, magnitude, larger, smaller, not_above, both and
//   all_lanes;
// PointSet, kMaxPoints and kPadding come from the file around it.
// Each inclusion compiles for its own instruction set (a target pragma around
// it) and has internal linkage, so no path's code can leak into another.
//
// Every lane does the reference loop's double operations, in its order and
// with its operand order, rounding to single where the reference stores.
// What changes is only what is shared:
// - the denominator products depend on the data points alone and come from
//   the same operations for every abscissa, so they are made once;
// - the numerator product of term i starts with the same steps, j = 1..i-1,
//   as the prefix shared by all later terms, so each term continues from that
//   prefix instead of from 1.0;
// - kChains terms run side by side so that the latency of one step (multiply,
//   round, widen) is hidden by the other chains.
// And where every product of a pack stays within the normal single range,
// the rounding to single is done by arithmetic instead of by two conversions.

// The rounding of a double to the nearest single, ties to even, done in
// double arithmetic: splitting v with the factor 2^29 + 1 leaves its leading
// 53 - 29 = 24 bits, rounded to nearest with ties to even. It equals the
// narrowing and widening only where the result is a normal single (no
// subnormal, no overflow), so callers first make sure of the range.
inline Pack round_single_normal(Pack v) {
    const Pack scaled = mul(v, broadcast(536870913.0));
    return add(scaled, sub(v, scaled));
}

// One stored step of a product: single((difference) * (product)).
template <bool kNormal>
inline Pack step(Pack difference, Pack product) {
    const Pack in_double = mul(difference, product);
    if constexpr (kNormal) return round_single_normal(in_double);
    return round_single(in_double);
}

// running sum = single(((numerator * Y(i)) / denominator) + running sum)
inline Pack add_term(Pack sum, Pack numerator, double y, double denominator) {
    return round_single(add(div(mul(numerator, broadcast(y)), broadcast(denominator)), sum));
}

// Denominator products, with the terms in lanes; the lane whose own point is
// skipped multiplies by 1.0 instead, which leaves the stored product as it is.
inline void compute_denominators(PointSet& points) {
    constexpr std::int32_t kGroup = kDenominatorPacks * kLanes;
    // The last group loads whole packs: up to kGroup - 1 abscissae past the
    // last point, which must lie in the padding.
    static_assert(kGroup - 1 <= kPadding, "the point arrays' padding is narrower than a group of packs");
    const std::int32_t n = points.n;
    for (std::int32_t i0 = 0; i0 < n; i0 += kGroup) {
        Pack xi[kDenominatorPacks];
        Pack product[kDenominatorPacks];
#pragma GCC unroll 16
        for (std::int32_t g = 0; g < kDenominatorPacks; ++g) {
            xi[g] = load(points.x + i0 + g * kLanes);
            product[g] = broadcast(1.0);
        }
        for (std::int32_t j = 0; j < n; ++j) {
            const Pack xj = broadcast(points.x[j]);
#pragma GCC unroll 16
            for (std::int32_t g = 0; g < kDenominatorPacks; ++g) {
                Pack difference = sub(xi[g], xj);
                const std::int32_t lane = j - (i0 + g * kLanes);
                if (lane >= 0 && lane < kLanes) difference = with_lane_one(difference, lane);
                product[g] = step<false>(difference, product[g]);
            }
        }
        double out[kGroup];
#pragma GCC unroll 16
        for (std::int32_t g = 0; g < kDenominatorPacks; ++g) store(out + g * kLanes, product[g]);
        for (std::int32_t k = 0; k < kGroup && i0 + k < n; ++k) points.denominator[i0 + k] = out[k];
    }
}

// The terms i0 .. i0+kChains-1 side by side. `prefix` holds the numerator
// product over j < i0 and leaves holding the one over j < i0 + kChains.
template <bool kNormal>
inline Pack add_chain_group(const PointSet& points, const Pack* difference, std::int32_t i0, Pack& prefix,
                            Pack sum) {
    const std::int32_t n = points.n;
    Pack chain[kChains];
    chain[0] = prefix;
#pragma GCC unroll 16
    for (std::int32_t k = 1; k < kChains; ++k) chain[k] = step<kNormal>(difference[i0 + k - 1], chain[k - 1]);
    prefix = step<kNormal>(difference[i0 + kChains - 1], chain[kChains - 1]);
    // Each chain first takes the group's own later points, then all follow
    // the common points in step.
#pragma GCC unroll 16
    for (std::int32_t t = 1; t < kChains; ++t) {
#pragma GCC unroll 16
        for (std::int32_t k = 0; k < t; ++k) chain[k] = step<kNormal>(difference[i0 + t], chain[k]);
    }
    for (std::int32_t j = i0 + kChains; j < n; ++j) {
        const Pack d = difference[j];
#pragma GCC unroll 16
        for (std::int32_t k = 0; k < kChains; ++k) chain[k] = step<kNormal>(d, chain[k]);
    }
#pragma GCC unroll 16
    for (std::int32_t k = 0; k < kChains; ++k)
        sum = add_term(sum, chain[k], points.y[i0 + k], points.denominator[i0 + k]);
    return sum;
}

// True when every product a term's numerator passes through lies, in every
// lane, well inside the normal single range. Those products are, for each k,
// P(k) = |XX - X(0)| * ... * |XX - X(k)| (the terms after k) and P(k) divided
// by one |XX - X(i)| with i < k (term i, which leaves its own point out).
// The roundings on the way change them by far less than the margin of a
// factor 2 kept at both ends. Zeros, infinities and NaN fail the test.
inline bool numerators_stay_normal(const Pack* difference, std::int32_t n) {
    const Pack lowest = broadcast(0x1p-125);
    const Pack highest = broadcast(0x1p127);
    Pack product = broadcast(1.0);
    // The smallest and largest |XX - X(i)| for i < k: P(k) / |XX - X(i)|
    // stays within the range for all of them when it does for these two.
    Pack nearest = broadcast(0x1p1000);
    Pack farthest = broadcast(0.0);
    Mask within = not_above(lowest, product);
    for (std::int32_t k = 0; k < n; ++k) {
        const Pack distance = magnitude(difference[k]);
        product = mul(product, distance);
        within = both(within, both(not_above(lowest, product), not_above(product, highest)));
        within = both(within, both(not_above(mul(lowest, farthest), product),
                                   not_above(product, mul(highest, nearest))));
        nearest = smaller(nearest, distance);
        farthest = larger(farthest, distance);
    }
    return all_lanes(within);
}

template <bool kNormal>
inline Pack sum_terms(const PointSet& points, const Pack* difference) {
    const std::int32_t n = points.n;
    Pack prefix = broadcast(1.0);
    Pack sum = broadcast(0.0);
    std::int32_t i = 0;
    for (; i + kChains <= n; i += kChains) sum = add_chain_group<kNormal>(points, difference, i, prefix, sum);
    // The last few terms have short chains; they overlap well enough alone.
    for (; i < n; ++i) {
        Pack numerator = prefix;
        for (std::int32_t j = i + 1; j < n; ++j) numerator = step<kNormal>(difference[j], numerator);
        prefix = step<kNormal>(difference[i], prefix);
        sum = add_term(sum, numerator, points.y[i], points.denominator[i]);
    }
    return sum;
}

// KORVANTE at kLanes abscissae at once.
inline Pack evaluate_pack(const PointSet& points, Pack xx) {
    const std::int32_t n = points.n;
    Pack difference[kMaxPoints];
    for (std::int32_t j = 0; j < n; ++j) difference[j] = sub(xx, broadcast(points.x[j]));
    if constexpr (kRoundsByArithmetic) {
        if (numerators_stay_normal(difference, n)) return sum_terms<true>(points, difference);
    }
    return sum_terms<false>(points, difference);
}

inline void evaluate_span(const PointSet& points, const float* XI, float* YI, std::int32_t NI) {
    std::int32_t k = 0;
    for (; k + kLanes <= NI; k += kLanes) store_narrowed(YI + k, evaluate_pack(points, load_widened(XI + k)));
    if (k < NI) {
        // The lanes beyond NI evaluate at 0.0 and are dropped.
        float xi[kLanes] = {};
        float yi[kLanes];
        for (std::int32_t m = 0; k + m < NI; ++m) xi[m] = XI[k + m];
        store_narrowed(yi, evaluate_pack(points, load_widened(xi)));
        for (std::int32_t m = 0; k + m < NI; ++m) YI[k + m] = yi[m];
    }
}
