// The bits of a value as another type of the same size, by the compiler's
// own cast: the standard library of one toolchain the program is built with
// has no std::bit_cast.
#pragma once

#include <type_traits>

namespace frame {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

}  // namespace frame
