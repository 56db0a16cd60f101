#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The fuzzer's input as a database file: written whole to a file of the process's own in a
// memory-backed folder, as the page reader reads only files.
namespace fuzz {

// The path of the file that now holds the bytes; empty when it cannot be written.
const std::string& asDatabaseFile(const std::uint8_t* data, std::size_t size);
// A second file of the process's own beside it, for what the harness writes.
std::string scratchPath(const std::string& name);

} // namespace fuzz
