// The arithmetic of every path lives in korvante_fast_kernel.h; here are the
// lane packs it is compiled over and the choice among them.
#include "program/korvante_fast.h"

#include "program/korvante.h"
#include "program/run_facts.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#define KORVANTE_FAST_X86_64 1
#include <cpuid.h>
#include <immintrin.h>
// The C library's header is C: its _Bool is a keyword only to GCC in C++.
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#define KORVANTE_FAST_CPU_FEATURES_KNOWN 1
#include <sys/platform/x86.h>
#endif
#else
#define KORVANTE_FAST_X86_64 0
#endif

namespace {

// Longer data sets than the program's arrays hold take the reference loop.
constexpr std::int32_t kMaxPoints = program::kCapacity;
// Room for the packs that run past the last point (see compute_denominators).
constexpr std::int32_t kPadding = 16;

// What the data points alone determine, widened once.
struct PointSet {
    std::int32_t n;
    double x[kMaxPoints + kPadding];
    double y[kMaxPoints + kPadding];
    double denominator[kMaxPoints + kPadding];
};

void load_points(PointSet& points, const float* X, const float* Y, std::int32_t N) {
    points.n = N;
    // The packs read at most kPadding entries past the last point.
    for (std::int32_t i = 0; i < N + kPadding; ++i) {
        points.x[i] = i < N ? double(X[i]) : 0.0;
        points.y[i] = i < N ? double(Y[i]) : 0.0;
        points.denominator[i] = 1.0;
    }
}

namespace scalar_path {

constexpr std::int32_t kLanes = 1;
// Enough chains to cover the latency of one step on any recent processor.
constexpr std::int32_t kChains = 8;
constexpr std::int32_t kDenominatorPacks = 8;
// Two scalar conversions cost less than the three operations that replace
// them (312 against 281 us at 100 points).
constexpr bool kRoundsByArithmetic = false;
using Pack = double;

inline Pack broadcast(double v) { return v; }
inline Pack load_widened(const float* p) { return double(*p); }
inline Pack load(const double* p) { return *p; }
inline void store_narrowed(float* p, Pack v) { *p = static_cast<float>(v); }
inline void store(double* p, Pack v) { *p = v; }
inline Pack sub(Pack a, Pack b) { return a - b; }
inline Pack mul(Pack a, Pack b) { return a * b; }
inline Pack div(Pack a, Pack b) { return a / b; }
inline Pack add(Pack a, Pack b) { return a + b; }
inline Pack round_single(Pack v) { return double(static_cast<float>(v)); }
inline Pack with_lane_one(Pack, std::int32_t) { return 1.0; }
using Mask = bool;
inline Pack magnitude(Pack v) { return std::fabs(v); }
inline Pack larger(Pack a, Pack b) { return a < b ? b : a; }
inline Pack smaller(Pack a, Pack b) { return b < a ? b : a; }
inline Mask not_above(Pack a, Pack b) { return a <= b; }
inline Mask both(Mask a, Mask b) { return a && b; }
inline bool all_lanes(Mask m) { return m; }

#include "program/korvante_fast_kernel.h"

}  // namespace scalar_path

#if KORVANTE_FAST_X86_64

namespace sse2_path {

constexpr std::int32_t kLanes = 2;
// Twelve chains fill the conversion units; more only add register pressure
// (8 and 16 measured slower at 100 points).
constexpr std::int32_t kChains = 12;
constexpr std::int32_t kDenominatorPacks = 6;
// The 128-bit conversions are single operations: they beat the arithmetic
// rounding (134 against 119 us at 100 points).
constexpr bool kRoundsByArithmetic = false;
using Pack = __m128d;

inline Pack broadcast(double v) { return _mm_set1_pd(v); }
inline Pack load_widened(const float* p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline Pack load(const double* p) { return _mm_loadu_pd(p); }
inline void store_narrowed(float* p, Pack v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
}
inline void store(double* p, Pack v) { _mm_storeu_pd(p, v); }
inline Pack sub(Pack a, Pack b) { return _mm_sub_pd(a, b); }
inline Pack mul(Pack a, Pack b) { return _mm_mul_pd(a, b); }
inline Pack div(Pack a, Pack b) { return _mm_div_pd(a, b); }
inline Pack add(Pack a, Pack b) { return _mm_add_pd(a, b); }
inline Pack round_single(Pack v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
inline Pack with_lane_one(Pack v, std::int32_t lane) {
    return lane == 0 ? _mm_move_sd(v, _mm_set_sd(1.0)) : _mm_unpacklo_pd(v, _mm_set_sd(1.0));
}
using Mask = __m128d;
inline Pack magnitude(Pack v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
inline Pack larger(Pack a, Pack b) { return _mm_max_pd(a, b); }
inline Pack smaller(Pack a, Pack b) { return _mm_min_pd(a, b); }
inline Mask not_above(Pack a, Pack b) { return _mm_cmple_pd(a, b); }
inline Mask both(Mask a, Mask b) { return _mm_and_pd(a, b); }
inline bool all_lanes(Mask m) { return _mm_movemask_pd(m) == 0x3; }

#include "program/korvante_fast_kernel.h"

}  // namespace sse2_path

// The AVX lanes are compiled for AVX alone; dispatch picks them at run time.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

namespace avx_path {

constexpr std::int32_t kLanes = 4;
// Twelve chains cover the twelve cycles of a step rounded by arithmetic
// (8, 10, 14 and 16 measured slower).
constexpr std::int32_t kChains = 12;
constexpr std::int32_t kDenominatorPacks = 4;
// Each 256-bit conversion is two operations; the arithmetic rounding needs
// three in all, on units the multiply leaves free (70 against 105 us at 100
// points within the normal range).
constexpr bool kRoundsByArithmetic = true;
using Pack = __m256d;

inline Pack broadcast(double v) { return _mm256_set1_pd(v); }
inline Pack load_widened(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
inline Pack load(const double* p) { return _mm256_loadu_pd(p); }
inline void store_narrowed(float* p, Pack v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
inline void store(double* p, Pack v) { _mm256_storeu_pd(p, v); }
inline Pack sub(Pack a, Pack b) { return _mm256_sub_pd(a, b); }
inline Pack mul(Pack a, Pack b) { return _mm256_mul_pd(a, b); }
inline Pack div(Pack a, Pack b) { return _mm256_div_pd(a, b); }
inline Pack add(Pack a, Pack b) { return _mm256_add_pd(a, b); }
inline Pack round_single(Pack v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
inline Pack with_lane_one(Pack v, std::int32_t lane) {
    alignas(32) double lanes[kLanes];
    _mm256_store_pd(lanes, v);
    lanes[lane] = 1.0;
    return _mm256_load_pd(lanes);
}
using Mask = __m256d;
inline Pack magnitude(Pack v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
inline Pack larger(Pack a, Pack b) { return _mm256_max_pd(a, b); }
inline Pack smaller(Pack a, Pack b) { return _mm256_min_pd(a, b); }
inline Mask not_above(Pack a, Pack b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
inline Mask both(Mask a, Mask b) { return _mm256_and_pd(a, b); }
inline bool all_lanes(Mask m) { return _mm256_movemask_pd(m) == 0xF; }

#include "program/korvante_fast_kernel.h"

}  // namespace avx_path

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // KORVANTE_FAST_X86_64

void evaluate_scalar(PointSet& points, const float* XI, float* YI, std::int32_t NI) {
    scalar_path::compute_denominators(points);
    scalar_path::evaluate_span(points, XI, YI, NI);
}

#if KORVANTE_FAST_X86_64

void evaluate_sse2(PointSet& points, const float* XI, float* YI, std::int32_t NI) {
    sse2_path::compute_denominators(points);
    sse2_path::evaluate_span(points, XI, YI, NI);
}

__attribute__((target("avx"))) void evaluate_avx(PointSet& points, const float* XI, float* YI,
                                                 std::int32_t NI) {
    avx_path::compute_denominators(points);
    avx_path::evaluate_span(points, XI, YI, NI);
}

// The processor has the 256-bit instructions and the operating system saves
// the registers they use. Asked on first use rather than by the compiler's
// own processor probe, which runs a dozen identification queries in a static
// constructor of every run (each one a trap to the host under a hypervisor).
bool processor_runs_avx() {
#ifdef KORVANTE_FAST_CPU_FEATURES_KNOWN
    // The C library has made these same queries at start-up and kept the
    // answer: asking it costs no trap.
    return CPU_FEATURE_ACTIVE(AVX);
#else
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    if ((ecx & bit_AVX) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
    unsigned xcr0_low = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    constexpr unsigned kSseAndAvxState = 0x6;
    return (xcr0_low & kSseAndAvxState) == kSseAndAvxState;
#endif
}

// -1 until asked; only the main thread evaluates.
std::int8_t g_avx_available = -1;

bool avx_available() {
    if (g_avx_available < 0) g_avx_available = processor_runs_avx() ? 1 : 0;
    return g_avx_available == 1;
}

#endif

}  // namespace

bool evaluation_path_available(EvaluationPath path) {
    switch (path) {
        case EvaluationPath::scalar: return true;
#if KORVANTE_FAST_X86_64
        case EvaluationPath::sse2: return true;
        case EvaluationPath::avx: return avx_available();
#endif
        default: return false;
    }
}

EvaluationPath evaluation_path_chosen() {
    if (evaluation_path_available(EvaluationPath::avx)) return EvaluationPath::avx;
    if (evaluation_path_available(EvaluationPath::sse2)) return EvaluationPath::sse2;
    return EvaluationPath::scalar;
}

bool evaluate_all_on(EvaluationPath path, const float* X, const float* Y, std::int32_t N, const float* XI,
                     float* YI, std::int32_t NI) {
    if (!evaluation_path_available(path)) return false;
    if (NI <= 0) return true;
    if (N > kMaxPoints) {
        for (std::int32_t k = 0; k < NI; ++k) YI[k] = KORVANTE(X, Y, N, XI[k]);
        return true;
    }
    PointSet points;
    load_points(points, X, Y, N < 0 ? 0 : N);
    switch (path) {
#if KORVANTE_FAST_X86_64
        case EvaluationPath::avx: evaluate_avx(points, XI, YI, NI); break;
        case EvaluationPath::sse2: evaluate_sse2(points, XI, YI, NI); break;
#endif
        default: evaluate_scalar(points, XI, YI, NI); break;
    }
    return true;
}

void evaluate_all(const float* X, const float* Y, std::int32_t N, const float* XI, float* YI,
                  std::int32_t NI) {
    evaluate_all_on(evaluation_path_chosen(), X, Y, N, XI, YI, NI);
}
