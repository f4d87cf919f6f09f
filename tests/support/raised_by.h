#pragma once
// The code an operation raises (raiseError), or nothing when it raises none.
#include <optional>

#include "services/errors.h"

namespace nw::test {

template <class Op>
std::optional<int> raisedBy(Op&& op) {
    try {
        op();
    } catch (const RaisedError& raised) {
        return raised.code;
    }
    return std::nullopt;
}

}  // namespace nw::test
