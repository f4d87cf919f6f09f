#pragma once
// Naming on drive C:: a typed name made full by the name rules against the drive's own current
// directory, and a directory named the same way. Answers come back as DOS would give them.
#include <string>
#include <string_view>

#include "platform/dos_types.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/host_tree.h"

namespace nw {

// A file name the drive made from a typed one by the name rules.
struct DosFileName {
    std::string full;           // C:\HOME\ME\SITE\INDEX.HTM
    std::string typedLastPart;  // index.htm: the host name a file made under this name gets
};

class DriveNames {
public:
    // Names resolve through tree, which must outlive the names.
    explicit DriveNames(HostTree& tree) : tree_(tree) {}

    // The full name typedName stands for, by the name rules against the drive's own current
    // directory ("site/index.htm" in \HOME\ME: C:\HOME\ME\SITE\INDEX.HTM). kEmptyName for an
    // empty name; kInvalidDrive for a relative name on another drive; for a relative name, the
    // failure to find the working directory (kGeneralFailure when the system cannot give it,
    // or the failure to read a directory on its way); kInvalidName for a name the rules refuse
    // or one with a wildcard, which names no single file. A part the rules refuse that names an existing host
    // entry as typed (byte for byte, or else the only entry that is it ignoring case) stands
    // for that entry: "www.example.com/index.htm" is C:\HOME\ME\WWWEXA~1.COM\INDEX.HTM.
    DosError nameFile(std::string_view typedName, DosFileName& name);
    // The host path and DOS full name of a directory named by the name rules, as a file is:
    // "nodir/../site" is SITE whether NODIR exists or not. Empty: the current directory. A text
    // the rules refuse (a refused byte, a part they cannot cut, over 129 characters) is walked
    // as typed, as DriveDirectories::resolveDirectory walks it.
    DosError resolveNamedDirectory(std::string_view typedPath, std::string& hostPath, std::string& dosPath);
    // From now on full names of any length are taken (kMaxFullName until then): a tree's
    // directories below its top are worked on however deep they lie.
    void allowAnyLength() { longest_ = static_cast<std::size_t>(-1); }

private:
    // nameFile by the rules alone.
    DosError fullNameOf(std::string_view typedName, DosFileName& name);
    // typedName with each part the rules refuse that names an existing host entry of its
    // directory replaced by the entry's short name; lastHostName is that entry's host name when
    // the replaced part ends the name. False when some refused part names no entry.
    bool spelledByHostNames(std::string_view typedName, std::string& spelled, std::string& lastHostName);

    HostTree& tree_;
    FullName made_;  // the last name the rules made, its memory kept for the next
    std::size_t longest_ = kMaxFullName;  // the longest full name taken
};

}  // namespace nw
