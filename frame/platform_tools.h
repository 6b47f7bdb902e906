// What the people who use a platform have at hand beside the program, fixed
// when it is built: advice names only what its reader can run. The build
// sets KORVANTE_TEXT_TOOLS by the platform's siblings (frame/CMakeLists.txt).
#pragma once

#ifndef KORVANTE_TEXT_TOOLS
#error "KORVANTE_TEXT_TOOLS comes with the frame library: link it"
#endif

namespace frame::platform {

// A POSIX shell's text tools (sed, iconv, tr): on Linux; not beside the
// Windows console program, and not in a page.
inline constexpr bool kTextToolsAtHand = KORVANTE_TEXT_TOOLS != 0;

}  // namespace frame::platform
