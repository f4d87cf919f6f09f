// Short-name generation: the short names of any set of host names are unique, valid upper-case
// 8.3 names, and stable: the same set in any order gives the same names, and entries added after
// the table was built leave the names already given alone.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/short_names.h"

namespace nw::fuzz {
namespace {

// Host names as a Linux directory can hold them: no "/" or NUL, not empty, not "." or "..",
// each once. A byte 0 or "/" in the input separates them.
std::vector<std::string> hostNames(Input& in) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    std::string name;
    auto take = [&] {
        if (!name.empty() && name != "." && name != ".." && name.size() <= 255 && seen.insert(name).second)
            names.push_back(name);
        name.clear();
    };
    while (!in.empty() && names.size() < 400) {
        std::uint8_t b = in.byte();
        if (b == 0 || b == '/') take();
        else name += static_cast<char>(b);
    }
    take();
    return names;
}

std::string listed(const std::vector<std::string>& hosts) {
    std::string out;
    for (const std::string& h : hosts) out += shown(h) + " ";
    return out;
}

// givenAtOnce: the names were given out together (no entry appeared later).
void checkNames(const std::vector<std::string>& hosts, const std::vector<std::string>& shorts, bool givenAtOnce) {
    check(hosts.size() == shorts.size(), "one short name per host name");
    std::map<std::string, std::string> owner;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const std::string& s = shorts[i];
        const auto detail = [&] { return shown(hosts[i]) + " -> " + shown(s) + " among " + listed(hosts); };
        check(isValidShortName(s), "a short name is a valid 8.3 name", detail);
        check(s == upperCased(s), "a short name is upper case", detail);
        const auto placed = owner.emplace(s, hosts[i]);
        check(placed.second, "short names are unique in their directory",
              [&] { return detail() + " also " + shown(placed.first->second); });
        // A name valid as it stands keeps itself unless a case twin earlier in byte order has it.
        if (givenAtOnce && isValidShortName(hosts[i]) && s != upperCased(hosts[i])) {
            bool twinEarlier = false;
            for (const std::string& h : hosts) twinEarlier = twinEarlier || (h < hosts[i] && upperCased(h) == upperCased(hosts[i]));
            check(twinEarlier, "a valid 8.3 host name gets itself, upper-cased", detail);
        }
    }
}

void checkStable(const std::vector<std::string>& hosts, const std::vector<std::string>& shorts, Input& in) {
    std::vector<std::size_t> order(hosts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // a shuffle drawn from the input
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[in.byte() % i]);
    std::vector<std::string> shuffled;
    for (std::size_t i : order) shuffled.push_back(hosts[i]);
    std::vector<std::string> again = makeShortNames(shuffled);
    for (std::size_t k = 0; k < order.size(); ++k)
        check(again[k] == shorts[order[k]], "the same set of host names gives the same short names",
              [&] { return shown(shuffled[k]) + " got " + shown(again[k]) + " then " + shown(shorts[order[k]]); });
}

// The table built from the first names, then the rest appearing later.
void checkGrowth(const std::vector<std::string>& hosts, std::size_t first) {
    std::vector<std::string> early(hosts.begin(), hosts.begin() + static_cast<std::ptrdiff_t>(first));
    std::vector<std::string> earlyNames = makeShortNames(early);
    ShortNameTable table;
    table.build(early);
    for (std::size_t i = first; i < hosts.size(); ++i) table.add(hosts[i]);
    std::vector<std::string> all;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const std::string* s = table.shortOf(hosts[i]);
        check(s != nullptr, "every host name in the table has a short name", [&] { return shown(hosts[i]); });
        if (i < first) check(*s == earlyNames[i], "names given out stay fixed when entries appear", [&] { return shown(hosts[i]); });
        const std::string* back = table.hostOf(*s);
        check(back != nullptr && *back == hosts[i], "a short name leads back to its host name", [&] { return shown(*s); });
        all.push_back(*s);
    }
    checkNames(hosts, all, false);
}

}  // namespace
}  // namespace nw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nw::fuzz::Input in(data, size);
    std::uint8_t split = in.byte();
    std::vector<std::string> hosts = nw::fuzz::hostNames(in);
    std::vector<std::string> shorts = nw::makeShortNames(hosts);
    nw::fuzz::checkNames(hosts, shorts, true);
    nw::fuzz::Input shuffle(data, size);
    nw::fuzz::checkStable(hosts, shorts, shuffle);
    if (!hosts.empty()) nw::fuzz::checkGrowth(hosts, split % (hosts.size() + 1));
    return 0;
}
