#pragma once

#include <string>
#include <vector>

namespace platform {

// Where an installed Firebird or InterBase keeps gfix and gbak, in the order to look there,
// existing folders only: Windows, the folders the installers record in the registry (Firebird's
// default instance, InterBase's root) and %FIREBIRD%, each with its bin folder; POSIX,
// $FIREBIRD/bin and /opt/firebird/bin.
std::vector<std::string> firebirdToolFolders();

} // namespace platform
