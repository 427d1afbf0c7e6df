// Checks on the toolkit's hooks for tests: whether a hook holds a given
// plain procedure (a default, say) rather than some other callable.
#pragma once

#include <functional>

namespace textui {

template <typename Signature, typename Procedure>
bool Holds_Procedure(const std::function<Signature>& hook, Procedure* procedure) {
    const auto* held = hook.template target<Procedure*>();
    return held != nullptr && *held == procedure;
}

}  // namespace textui
