// Runs one fuzz input as the file a program opens: the bytes are written under the given name
// into a scratch directory that serves as the machine's current directory, and the program's
// main routine runs on the virtual clock with its console output discarded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

void run_with_file(const char* file_name, const uint8_t* data, size_t size, void (*main)());

}  // namespace fuzz
