#pragma once
// Host paths: a name joined to its directory, a walked directory's host path and DOS path, and
// the host names the drive does not show.
#include <string>
#include <string_view>
#include <vector>

namespace nw {

// Joins a host directory and a name with one slash.
std::string childPath(const std::string& directory, std::string_view name);
// The same into path, whose room is kept from call to call.
void assignChildPath(std::string& path, const std::string& directory, std::string_view name);

// True for a host name the drive does not show (a dot file).
inline bool isHidden(std::string_view hostName) { return !hostName.empty() && hostName[0] == '.'; }

// A directory path walked so far: host names and their short names, root first.
struct WalkedPath {
    std::vector<std::string> hostParts;
    std::vector<std::string> shortParts;
    std::string hostPath() const;  // "/" at the root
    std::string dosPath() const;   // "C:\" at the root
};

}  // namespace nw
