/*
 * Joins host parts with slashes and short names with backslashes, giving each root its own
 * spelling.
 */
#include "platform/drive/host_paths.h"

namespace nw {

std::string childPath(const std::string& directory, std::string_view name) {
    std::string path;
    assignChildPath(path, directory, name);
    return path;
}

void assignChildPath(std::string& path, const std::string& directory, std::string_view name) {
    // name must not view path's own text, which is overwritten here before name is added; path
    // itself may serve as directory.
    path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
}

std::string WalkedPath::hostPath() const {
    std::string path;
    for (const std::string& part : hostParts) path += "/" + part;
    return path.empty() ? "/" : path;
}

std::string WalkedPath::dosPath() const {
    std::string path = "C:";
    for (const std::string& part : shortParts) path += "\\" + part;
    return shortParts.empty() ? "C:\\" : path;
}

}  // namespace nw
