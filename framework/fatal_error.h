// The one way the program fails: text mode, the message, the heap listing, the message again,
// exit status 255.
#pragma once

namespace framework {

[[noreturn]] void fatal_error(const char* message);

}  // namespace framework
