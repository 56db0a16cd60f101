#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace follow {

using Output = std::function<void(const std::string& text)>;

// The exit status when the arguments are wrong, and when the tool cannot be found or started.
constexpr std::uint32_t usageStatus = 2;
#ifdef _WIN32
constexpr std::uint32_t notStartedStatus = 9009; // what cmd gives a program it cannot find
#else
constexpr std::uint32_t notStartedStatus = 127;
#endif

// Runs the tool the arguments name as a child sharing this process's output, writes a progress
// line every two seconds and one at its end, and returns the tool's exit status, or a failure
// when it never ran. `program` names this program in the usage text. No argument after "--"
// is ever written: the tool's password may be among them. POSIX: the signal that ended the
// tool goes into endingSignal, when given.
std::uint32_t runFollower(const std::string& program, const std::vector<std::string>& arguments,
                          const Output& output, int* endingSignal = nullptr);

} // namespace follow
