// The compiler's own spellings, in one place: every toolchain the tree is
// built with (GCC and Clang on Linux, MinGW-w64 GCC, emscripten's Clang)
// spells them alike; another compiler gets them here, or their plain
// meaning where it has no such thing.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__GNUC__) || defined(__clang__)
// Folded into every caller: a fixed width or layout then folds into its code.
#define FRAME_ALWAYS_INLINE [[gnu::always_inline]] inline
// The same for a lambda, whose attribute stands after its parameters.
#define FRAME_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
// Kept out of every caller: a rare case that the common one must not pay for.
#define FRAME_NEVER_INLINE [[gnu::noinline]]
// Kept out of the way of the code around it, and laid out apart.
#define FRAME_COLD [[gnu::cold]]
// A loop unrolled eightfold.
#define FRAME_UNROLL_8 _Pragma("GCC unroll 8")
// The code address the function that uses it returns to. That function
// must keep a frame of its own (FRAME_NEVER_INLINE), so that the address is
// in its caller.
#define FRAME_RETURN_ADDRESS() reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))
#else
#define FRAME_ALWAYS_INLINE inline
#define FRAME_ALWAYS_INLINE_LAMBDA
#define FRAME_NEVER_INLINE
#define FRAME_COLD
#define FRAME_UNROLL_8
#define FRAME_RETURN_ADDRESS() \
    std::uintptr_t { 0 }
#endif

#if defined(__has_builtin)
#if __has_builtin(__builtin_bit_cast)
#define FRAME_HAS_BUILTIN_BIT_CAST 1
#endif
#endif
#if defined(FRAME_HAS_BUILTIN_BIT_CAST)
#define FRAME_BIT_CAST_CONSTEXPR constexpr
#else
#define FRAME_BIT_CAST_CONSTEXPR inline
#endif

namespace frame {

// The bits of `from` as a `To` of the same size: std::bit_cast, which one of
// the target libraries lacks. A constant expression where the compiler has
// the builtin the standard's own is made of; a copy of the bytes otherwise.
template <typename To, typename From>
FRAME_BIT_CAST_CONSTEXPR To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "the same size");
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>, "plain bits");
#if defined(FRAME_HAS_BUILTIN_BIT_CAST)
    return __builtin_bit_cast(To, from);
#else
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
#endif
}

}  // namespace frame
