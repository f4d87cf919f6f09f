#include "platform/drive/drive_names.h"

#include <sys/stat.h>

#include <utility>

#include "platform/drive/dos_names.h"
#include "platform/retry.h"

namespace nw {

DosError DriveNames::nameFile(std::string_view typedName, DosFileName& name) {
    DosError answer = fullNameOf(typedName, name);
    if (answer != DosError::kInvalidName) return answer;
    // Refused by the rules, the name may still spell out host entries that exist: each such
    // part stands for its entry's short name. A name that names nothing keeps the rules' answer.
    std::string spelled, lastHostName;
    if (!spelledByHostNames(typedName, spelled, lastHostName)) return answer;
    if (fullNameOf(spelled, name) != DosError::kNone) return answer;
    if (!lastHostName.empty() && !name.typedLastPart.empty()) name.typedLastPart = std::move(lastHostName);
    return DosError::kNone;
}

DosError DriveNames::fullNameOf(std::string_view typedName, DosFileName& name) {
    if (typedName.empty()) return DosError::kEmptyName;
    std::string_view here = "\\";
    std::string_view rest = typedName.size() >= 2 && typedName[1] == ':' ? typedName.substr(2) : typedName;
    if (rest.empty() || !isSeparator(rest[0])) {
        const std::string* dosPath = nullptr;  // C:\HOME\ME
        if (DosError error = tree_.currentDosPathText(dosPath); error != DosError::kNone) return error;
        here = std::string_view(*dosPath).substr(2);
    }
    FullName& full = made_;
    normaliseName(typedName, here, full, longest_);
    switch (full.fault) {
        case NameFault::kNone: break;
        case NameFault::kEmpty: return DosError::kEmptyName;
        case NameFault::kNoDrive: return DosError::kInvalidDrive;
        case NameFault::kBadName: return DosError::kInvalidName;
    }
    if (full.pattern) return DosError::kInvalidName;
    // handed over rather than copied: the rules' next name is made in name's memory before
    name.full.swap(full.fullName);
    name.typedLastPart.assign(full.typedLastPart);
    return DosError::kNone;
}

bool DriveNames::spelledByHostNames(std::string_view typedName, std::string& spelled, std::string& lastHostName) {
    std::size_t at = typedName.size() >= 2 && typedName[1] == ':' ? 2 : 0;
    if (at == 2 && typedName[0] != 'C' && typedName[0] != 'c') return false;
    spelled.assign(typedName.substr(0, at));
    bool replaced = false;
    while (at < typedName.size()) {
        if (isSeparator(typedName[at])) {
            spelled += typedName[at++];
            continue;
        }
        std::size_t end = at;
        while (end < typedName.size() && !isSeparator(typedName[end])) ++end;
        std::string_view part = typedName.substr(at, end - at);
        at = end;
        lastHostName.clear();
        std::string cut;
        if (part == "." || part == ".." || cutNamePart(part, true, cut)) {
            spelled += part;
            continue;
        }
        // The directory the part lies in, as the parts before it name it (already spelled in
        // short names, so the rules take them).
        std::string hostDirectory, dosDirectory;
        DosFileName before;
        std::string_view prefix = spelled;
        if (prefix.size() > 2 || (!prefix.empty() && prefix.back() != ':')) {
            if (fullNameOf(prefix, before) != DosError::kNone) return false;
            prefix = before.full;
        }
        if (resolveNamedDirectory(prefix, hostDirectory, dosDirectory) != DosError::kNone) return false;
        const std::string* host = nullptr;
        if (tree_.lookup(hostDirectory, part, host) != DosError::kNone) return false;
        // a name the table still holds for an entry that has gone names nothing
        struct stat st;
        std::string hostPath = childPath(hostDirectory, *host);
        if (retryInterrupted([&] { return lstat(hostPath.c_str(), &st); }) != 0) return false;
        spelled += tree_.shortNameOf(hostDirectory, *host);
        lastHostName = *host;
        replaced = true;
    }
    return replaced;
}

DosError DriveNames::resolveNamedDirectory(std::string_view typedPath, std::string& hostPath, std::string& dosPath) {
    DosFileName named;
    if (typedPath.empty() || nameFile(typedPath, named) != DosError::kNone)
        return tree_.resolveDirectory(typedPath, hostPath, dosPath);
    // Below the current directory the walk starts from it, which the drive knows already.
    std::string_view full = named.full;
    if (const std::string* here = nullptr;
        tree_.currentDosPathText(here) == DosError::kNone && full.compare(0, here->size(), *here) == 0 &&
        (full.size() == here->size() || full[here->size()] == '\\' || here->back() == '\\')) {
        std::string_view below = full.substr(here->size());
        while (!below.empty() && below.front() == '\\') below.remove_prefix(1);
        return tree_.resolveDirectory(below, hostPath, dosPath);
    }
    return tree_.resolveDirectory(full, hostPath, dosPath);
}

}  // namespace nw
