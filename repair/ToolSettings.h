#pragma once

#include <string>

// The credentials the tool command lines use. The user name is written into the script; the
// password only ever travels in the console's environment.
struct ToolSettings {
    std::string user = "root";
    std::string password = "584736";

    // Reads ToolUser and ToolPassword from the environment, keeping the defaults when unset.
    static ToolSettings fromEnvironment();
};

// 1 to 63 ASCII letters, digits, '_' or '$': a name that needs no quoting in a command line.
bool isValidToolUser(const std::string& user);

// The DPB that carries a password to the engine holds 255 bytes of it at most; a longer one
// would also overflow the command line cmd.exe reads.
inline constexpr std::size_t longestToolPassword = 255;

// A password the script's command interpreter hands to the tools whole, whatever it holds.
bool isValidToolPassword(const std::string& password);
