// The check's exact integers: Boost's cpp_int, its limbs taken from malloc
// by an allocator of the check's own, so that the program links no operator
// new; a failed allocation ends the run with the insufficient-memory
// diagnostic, never with a verdict made from what was not computed.
//
// Boost is header-only here, and the one arithmetic on every platform the
// check runs on (the native builds, 32-bit Windows, the browser module).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <version>

// cpp_int.hpp includes <iostream>, whose static initializer (libstdc++ up to
// version 12) would link the standard streams into the image; nothing here
// uses them, so the header is taken as read.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1
#endif
#include <boost/throw_exception.hpp>

namespace program {
// Ends the process with the diagnostic for an exception the program does not
// know: where Boost would throw (a division by 0, which the check never asks).
[[noreturn]] void exact_arithmetic_refused();
}  // namespace program

// Boost throws by building one of the library's exceptions; their
// constructors alone would link the exception run-time. The program's own
// stop takes the throw's place, and the exception is never built.
#undef BOOST_THROW_EXCEPTION
#define BOOST_THROW_EXCEPTION(x) ::program::exact_arithmetic_refused()

#include <boost/multiprecision/cpp_int.hpp>

namespace program {

// Ends the process with the insufficient-memory diagnostic.
[[noreturn]] void exact_memory_exhausted();

template <typename T>
struct ExactAllocator {
    using value_type = T;
    ExactAllocator() = default;
    template <typename U>
    ExactAllocator(const ExactAllocator<U>&) {}
    T* allocate(std::size_t n) {
        void* p = std::malloc(n * sizeof(T));
        if (p == nullptr) exact_memory_exhausted();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    template <typename U>
    bool operator==(const ExactAllocator<U>&) const {
        return true;
    }
};

using ExactInteger = boost::multiprecision::number<
    boost::multiprecision::cpp_int_backend<0, 0, boost::multiprecision::signed_magnitude,
                                           boost::multiprecision::unchecked,
                                           ExactAllocator<boost::multiprecision::limb_type>>,
    boost::multiprecision::et_off>;

}  // namespace program
