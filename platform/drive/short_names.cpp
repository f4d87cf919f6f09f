#include "platform/drive/short_names.h"

#include <algorithm>

#include "platform/drive/dos_names.h"
#include "platform/drive/name_order.h"

namespace nw {

namespace {

// A character of a generated name: refused bytes, separators, wildcards and bytes of 128 or
// more become "_", letters are upper-cased.
char generatedChar(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (isRefusedNameByte(byte) || byte >= 128 || c == '\\' || c == '/' || c == '*' || c == '?')
        return '_';
    return upperByte(c);
}

void splitForGeneration(const std::string& hostName, std::string& basis, std::string& ext) {
    std::string kept;
    for (char c : hostName)
        if (c != ' ') kept += c;
    std::size_t first = kept.find_first_not_of('.');
    kept.erase(0, first == std::string::npos ? kept.size() : first);
    std::size_t lastDot = kept.rfind('.');
    basis.clear();
    ext.clear();
    for (std::size_t i = 0; i < std::min(lastDot, kept.size()); ++i)
        if (kept[i] != '.') basis += generatedChar(kept[i]);
    if (lastDot != std::string::npos)
        for (std::size_t i = lastDot + 1; i < kept.size() && ext.size() < 3; ++i) ext += generatedChar(kept[i]);
}

}  // namespace

std::uint32_t ShortNameTable::addName(std::string hostName, std::string shortName) {
    const auto place = static_cast<std::uint32_t>(names_.size());
    names_.push_back(NamePair{std::move(hostName), std::move(shortName)});
    byHost_.insert(names_, place);
    byShort_.insert(names_, place);
    return place;
}

void ShortNameTable::reassign(std::uint32_t place, std::string shortName) {
    byShort_.erase(names_, place);
    names_[place].shortName = std::move(shortName);
    byShort_.insert(names_, place);
}

void ShortNameTable::addCut(const std::string& hostName) {
    std::string cut;
    if (cutNamePart(hostName, true, cut)) byCut_.emplace(cut, hostName);
}

std::string ShortNameTable::generate(const std::string& hostName) {
    std::string basis, ext;
    splitForGeneration(hostName, basis, ext);
    // every candidate BASIS~N depends only on the first six characters of the basis
    std::string key = basis.substr(0, 6) + '.' + ext;
    unsigned& n = nextNumber_.try_emplace(key, 1u).first->second;
    for (;; ++n) {
        std::string tail = '~' + std::to_string(n);
        std::string candidate = basis.substr(0, tail.size() < 8 ? 8 - tail.size() : 0) + tail;
        if (!ext.empty()) candidate += "." + ext;
        if (byShort_.find(names_, candidate) == Index::kNone) return candidate;
    }
}

void ShortNameTable::build(std::vector<std::string> hostNames) {
    std::vector<std::uint32_t> order =
        byteOrder(hostNames.size(), [&hostNames](std::size_t i) -> std::string_view { return hostNames[i]; });
    const bool fresh = names_.empty();
    // room for every name at once, so the indexes do not grow name by name as they fill
    byHost_.reserve(names_, names_.size() + hostNames.size());
    byShort_.reserve(names_, names_.size() + hostNames.size());
    std::vector<std::string*> later;
    // The host names are this table's own: each moves into the store as it is named. The name
    // before stays readable where it went, for the test for a doubled name.
    std::string_view previous;
    bool any = false;
    for (std::uint32_t index : order) {
        std::string& host = hostNames[index];
        if (any && previous == host) continue;
        any = true;
        previous = host;
        const bool valid = isValidShortName(host);
        if (!valid) addCut(host);
        if (!fresh && byHost_.find(names_, host) != Index::kNone) continue;
        // the first valid name of case twins takes the name; the others are named later
        // A valid name is at most twelve bytes: upper-cased in place to be looked for. The
        // size test always holds for one; it shows the compiler, which cannot see into
        // isValidShortName, that the bytes fit.
        char upper[12];
        if (valid && host.size() <= sizeof upper) {
            upperCaseInto(host, upper);
            std::string_view upperName(upper, host.size());
            // hashed once for the test and the index; a host name in upper case already, as
            // most valid ones are, is filed under the same hash by host
            const std::uint32_t shortHash = Index::hashOf(upperName);
            if (byShort_.find(names_, upperName, shortHash) == Index::kNone) {
                const std::uint32_t hostHash = upperName == host ? shortHash : Index::hashOf(host);
                const auto place = static_cast<std::uint32_t>(names_.size());
                names_.push_back(NamePair{std::move(host), std::string(upperName)});
                byHost_.insert(names_, place, hostHash);
                byShort_.insert(names_, place, shortHash);
                previous = names_.back().host;
                continue;
            }
        }
        later.push_back(&host);
    }
    for (std::string* host : later) {
        std::string shortName = generate(*host);
        addName(std::move(*host), std::move(shortName));
    }
}

const std::string& ShortNameTable::add(const std::string& hostName) {
    std::uint32_t place = byHost_.find(names_, hostName);
    if (place != Index::kNone) return names_[place].shortName;
    const bool valid = isValidShortName(hostName);
    if (!valid) addCut(hostName);
    std::string upper = upperCased(hostName);
    if (valid && byShort_.find(names_, upper) == Index::kNone)
        place = addName(hostName, std::move(upper));
    else
        place = addName(hostName, generate(hostName));
    return names_[place].shortName;
}

void ShortNameTable::addMadeUnder(const std::string& hostName, const std::string& part) {
    if (isValidShortName(part) && byHost_.find(names_, hostName) == Index::kNone) {
        std::uint32_t holder = byShort_.find(names_, part);
        if (holder != Index::kNone) {
            // The entry that held the name had vanished: it is given one of its own, made
            // while it still holds this one, so the new name is never this one again.
            reassign(holder, generate(names_[holder].host));
        }
        addName(hostName, part);
    } else {
        add(hostName);
    }
    byCut_[part] = hostName;
}

std::uint32_t ShortNameTable::findFromLast(const Index& index, std::string NamePair::*text,
                                           std::string_view name) const {
    // Every name of the store stands in both indexes under its texts, and no two share one:
    // a name whose text this is, wherever it is, is the one the index would give.
    const std::uint32_t next = lastFound_ + 1;  // 0 before anything was found
    std::uint32_t place = next < names_.size() && names_[next].*text == name ? next : index.find(names_, name);
    if (place != Index::kNone) lastFound_ = place;
    return place;
}

const std::string* ShortNameTable::hostOf(std::string_view shortName) const {
    std::uint32_t place = findFromLast(byShort_, &NamePair::shortName, shortName);
    return place == Index::kNone ? nullptr : &names_[place].host;
}

const std::string* ShortNameTable::hostCutTo(std::string_view cutName) const {
    auto found = byCut_.find(std::string(cutName));
    return found == byCut_.end() ? nullptr : &found->second;
}

const std::string* ShortNameTable::shortOf(std::string_view hostName) const {
    std::uint32_t place = findFromLast(byHost_, &NamePair::host, hostName);
    return place == Index::kNone ? nullptr : &names_[place].shortName;
}

const NamePair* ShortNameTable::pairOf(const std::string* host) const {
    // mostly asked for the name just found by its short name: that one is tried first, by
    // where it lies
    if (lastFound_ < names_.size()) {
        const NamePair& last = names_[lastFound_];
        if (&last.host == host) return &last;
    }
    return pairOf(std::string_view(*host));
}

const NamePair* ShortNameTable::pairOf(std::string_view hostName) const {
    std::uint32_t place = byHost_.find(names_, hostName);
    return place == Index::kNone ? nullptr : &names_[place];
}

const std::string* ShortNameTable::onlyHostIgnoringCase(std::string_view name) const {
    // Asked only for a name the rules refuse, which no index can find: a walk of the table.
    std::string lower = lowerCased(name);
    const std::string* found = nullptr;
    for (const NamePair& pair : names_) {
        if (pair.host.size() != lower.size() || lowerCased(pair.host) != lower) continue;
        if (found) return nullptr;
        found = &pair.host;
    }
    return found;
}

std::vector<std::string> makeShortNames(const std::vector<std::string>& hostNames) {
    ShortNameTable table;
    table.build(hostNames);
    std::vector<std::string> names;
    names.reserve(hostNames.size());
    for (const std::string& host : hostNames) names.push_back(*table.shortOf(host));
    return names;
}

}  // namespace nw
