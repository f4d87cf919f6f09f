/*
 * Gives the entries of a directory 8.3 names and looks them up in both directions. A host name
 * that is valid and free keeps its upper-cased self; others get a numbered name from generate.
 * build names a whole batch in sorted order, while add and claim name single entries later, so
 * their results depend on the order of calls. byHost_ and byShort_ mirror each other, and byCut_
 * separately leads from a cut name to its host.
 */
#include "platform/short_names.h"

#include <algorithm>
#include <numeric>

#include "platform/dos_drive.h"
#include "platform/dos_names.h"

namespace nw {

namespace {

// A character of a generated name: refused bytes, separators, wildcards and bytes of 128 or
// more become "_", letters are upper-cased.
char generatedChar(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (isRefusedNameByte(byte) || byte >= 128 || c == '\\' || c == '/' || c == '*' || c == '?')
        return '_';
    return upperCased(std::string_view(&c, 1))[0];
}

// Blanks and leading dots go first, then the last dot left divides the name: "My Page.v2.html"
// gives MYPAGEV2 and HTM, while ".htaccess" gives HTACCESS and no extension.
void splitForGeneration(const std::string& hostName, std::string& basis, std::string& ext) {
    std::string kept;
    for (char c : hostName)
        if (c != ' ') kept += c;
    std::size_t first = kept.find_first_not_of('.');
    kept.erase(0, first == std::string::npos ? kept.size() : first);
    std::size_t lastDot = kept.rfind('.');
    basis.clear();
    ext.clear();
    // With no dot left, lastDot is npos and the minimum makes the whole name the basis.
    for (std::size_t i = 0; i < std::min(lastDot, kept.size()); ++i)
        if (kept[i] != '.') basis += generatedChar(kept[i]);
    if (lastDot != std::string::npos)
        for (std::size_t i = lastDot + 1; i < kept.size() && ext.size() < 3; ++i) ext += generatedChar(kept[i]);
}

}  // namespace

// Writes the new pair only. A host that is being renamed must have its old short name erased from
// byShort_ by the caller first.
void ShortNameTable::assign(const std::string& hostName, const std::string& shortName) {
    byHost_[hostName] = shortName;
    byShort_[shortName] = hostName;
}

void ShortNameTable::addCut(const std::string& hostName) {
    // A valid short name is found as itself, so its cut is never asked for: most names of a
    // large site need no entry here.
    if (isValidShortName(hostName)) return;
    std::string cut;
    // emplace keeps an earlier holder of the same cut, so build's sorted order decides between two
    // hosts that share one.
    if (cutNamePart(hostName, true, cut)) byCut_.emplace(cut, hostName);
}

std::string ShortNameTable::generate(const std::string& hostName) {
    std::string basis, ext;
    splitForGeneration(hostName, basis, ext);
    // every candidate BASIS~N depends only on the first six characters of the basis
    std::string key = basis.substr(0, 6) + '.' + ext;
    unsigned& n = nextNumber_.try_emplace(key, 1u).first->second;
    // n refers to the stored counter, so the next search for this key resumes here. The number
    // returned is not stepped past, so the caller must assign the name before generating another.
    // The look into byShort_ is needed even so: real names may look generated, and from ~10 on
    // only five basis characters remain, so MYLONA and MYLONB both reach MYLON~10.
    for (;; ++n) {
        std::string tail = "~" + std::to_string(n);
        std::string candidate = basis.substr(0, tail.size() < 8 ? 8 - tail.size() : 0) + tail;
        if (!ext.empty()) candidate += "." + ext;
        if (byShort_.find(candidate) == byShort_.end()) return candidate;
    }
}

void ShortNameTable::build(std::vector<std::string> hostNames) {
    std::sort(hostNames.begin(), hostNames.end());
    hostNames.erase(std::unique(hostNames.begin(), hostNames.end()), hostNames.end());
    // In an empty table no host can have a name yet, and duplicates are gone, so the lookup per
    // host is skipped.
    const bool fresh = byHost_.empty();
    // a directory of many pages is not rehashed name by name as it is read
    byHost_.reserve(byHost_.size() + hostNames.size());
    byShort_.reserve(byShort_.size() + hostNames.size());
    for (const std::string& host : hostNames) addCut(host);
    // Points into hostNames, which must not change from here on.
    std::vector<const std::string*> later;
    for (const std::string& host : hostNames) {
        if (!fresh && byHost_.count(host)) continue;
        // the first valid name of case twins takes the name; the others are named later
        if (isValidShortName(host) && byShort_.try_emplace(upperCased(host), host).second)
            byHost_.emplace(host, upperCased(host));
        else
            later.push_back(&host);
    }
    // Runs after every valid name is placed, so a generated name cannot take one from a real
    // entry. Of INDEX.HTM and index.htm, the second becomes INDEX~1.HTM.
    for (const std::string* host : later) assign(*host, generate(*host));
}

const std::string& ShortNameTable::add(const std::string& hostName) {
    auto found = byHost_.find(hostName);
    if (found != byHost_.end()) return found->second;
    addCut(hostName);
    std::string upper = upperCased(hostName);
    if (isValidShortName(hostName) && byShort_.find(upper) == byShort_.end())
        assign(hostName, upper);
    else
        assign(hostName, generate(hostName));
    return byHost_.find(hostName)->second;
}

void ShortNameTable::claim(const std::string& hostName, const std::string& part) {
    auto holder = byShort_.find(part);
    if (isValidShortName(part) && !byHost_.count(hostName)) {
        if (holder != byShort_.end()) {
            std::string vanished = holder->second;
            byShort_.erase(holder);
            assign(vanished, generate(vanished));
        }
        assign(hostName, part);
    } else {
        // A host that already has a short name keeps it; an invalid part leaves the choice to add.
        add(hostName);
    }
    // Unlike addCut, this replaces an earlier holder of the cut.
    byCut_[part] = hostName;
}

// The match is byte for byte, and build and add store capitals, so a lower-case text does not find
// their names.
const std::string* ShortNameTable::hostOf(std::string_view shortName) const {
    auto found = byShort_.find(std::string(shortName));
    return found == byShort_.end() ? nullptr : &found->second;
}

const std::string* ShortNameTable::hostCutTo(std::string_view cutName) const {
    auto found = byCut_.find(std::string(cutName));
    return found == byCut_.end() ? nullptr : &found->second;
}

const std::string* ShortNameTable::shortOf(std::string_view hostName) const {
    auto found = byHost_.find(std::string(hostName));
    return found == byHost_.end() ? nullptr : &found->second;
}

std::vector<std::string> makeShortNames(const std::vector<std::string>& hostNames) {
    ShortNameTable table;
    table.build(hostNames);
    std::vector<std::string> names;
    names.reserve(hostNames.size());
    // build has named every host in the list, so shortOf cannot give nullptr here; a repeated host
    // name gets the same short name each time.
    for (const std::string& host : hostNames) names.push_back(*table.shortOf(host));
    return names;
}

}  // namespace nw
