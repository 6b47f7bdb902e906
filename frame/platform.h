// The lowest header of the frame: the handle through which the frame reaches
// the operating system, and the contract of the platform layer.
//
// The platform layer is split by concern, each concern one header with one
// sibling file per platform, chosen by the cache variable KORVANTE_PLATFORM:
//   platform_files.h    files, the standard streams, the platform's error texts
//   platform_process.h  environment, exit, floating point, faults, console events
//   platform_stack.h    the walk over the call frames and the module of an address
//   platform_directories.h  the change of directory (-C), new files and
//                       replacements (--fix)
//   platform_children.h the child processes of --each
// with the siblings _posix.cpp (Linux), _win32.cpp (32-bit Windows) and
// _memory.cpp (files in memory, a process made inside another one; its
// directories live in platform_files_memory.cpp). A further platform is one
// further sibling per header.
//
// Every sibling supplies every function of the five headers and keeps to
// this, whatever the platform offers. The child processes are outside the
// contract's cases: the in-memory sibling has no processes to start (it
// refuses every start), so there is nothing the siblings could be held to
// alike; --each's own tests run them on each real platform.
// - Failing calls return false (or an invalid handle) and leave the
//   platform's raw error number in `error`; nothing is retried but an
//   interrupted call, and a failure is never hidden.
// - The failure plan (plan_file_failure, and its watch) is asked before
//   each read, write, positioning and close of a file, never of the
//   standard streams, and before each call of platform_directories.h that a
//   repair makes (all but change_directory, link_unsupported and
//   name_holder); a planned failure does nothing but fail, except that a
//   failed close still lets go of the handle.
// - A console event that arrives while the main thread waits in a blocking
//   call is answered (answer_console_event) when that call returns, before
//   anything else; a sibling whose handler runs on a thread of its own, or
//   that has no events, records none.
// - Nothing in the platform layer prints or reads the environment on its own
//   account, and nothing ends the process but exit_process and
//   exit_after_console_event, which only the frame's one way out
//   (frame::end_process, process.cpp) calls. Both flush the C library's
//   streams first.
// - A file's position moves only by the calls of this layer; the size, the
//   position and the bytes a file holds after each call are the same on every
//   sibling (tests/frame's contract cases run on each).
// - Compiler spellings come from frame/compiler.h; platform codes (fault
//   codes, error numbers, the status of a passed-on fault) stay inside their
//   sibling.
#pragma once

#include <cstdint>

namespace frame::platform {

// A file descriptor on POSIX, a HANDLE on Windows, an index on the in-memory
// files: wide enough for all.
using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

}  // namespace frame::platform
