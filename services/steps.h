#pragma once
// The step map's machinery: a block's steps declared once, by name and number, as an enum of
// their own; the Steps a block writes its statements through, which takes only its own
// block's steps; and named sets of steps, the places a handler asks about.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "services/trap.h"

namespace nw {

// One declared step: its enumerator and the enumerator's name, for the table of every address.
template <class Step>
struct NamedStep {
    Step step;
    const char* name;
};

// True when no two of the steps share a number: the check every declaration is held to.
template <class Step, std::size_t N>
constexpr bool numbersAreUnique(const std::array<NamedStep<Step>, N>& steps) {
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (steps[i].step == steps[j].step) return false;
    return true;
}

// True when no two of the blocks share an id.
template <std::size_t N>
constexpr bool idsAreUnique(const std::array<Block, N>& blocks) {
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (blocks[i].id == blocks[j].id) return false;
    return true;
}

#define NW_STEP_ENUMERATOR(name, number) name = number,
#define NW_STEP_NAMED(name, number) ::nw::NamedStep<Step>{Step::name, #name},

// Declares one numbered block, before its steps: NW_DECLARE_BLOCK(PageStep, kPageSteps, 0x0009,
// 10) gives the block kPageSteps (id 9, line 10) and the enum class PageStep its steps are
// declared in, found by its block (blockOf) and its name (blockName). Written for each entry of
// a list of blocks, LIST(NW_DECLARE_BLOCK), it needs no semicolon.
#define NW_DECLARE_BLOCK(Name, blockConstant, blockId, blockLine)                              \
    inline constexpr ::nw::Block blockConstant{blockId, blockLine};                             \
    enum class Name : std::uint16_t;                                                           \
    [[maybe_unused]] constexpr ::nw::Block blockOf(Name) { return blockConstant; }             \
    [[maybe_unused]] constexpr const char* blockName(Name) { return #Name; }
// A list of blocks as the array of their constants: std::array{LIST(NW_BLOCK_CONSTANT)}.
#define NW_BLOCK_CONSTANT(Name, blockConstant, blockId, blockLine) blockConstant,

// Declares the steps of a block declared with NW_DECLARE_BLOCK: NW_DECLARE_STEPS(PageStep,
// LIST), where LIST(X) writes X(kOpen, 3) once for each step, gives PageStep { kOpen = 3, ... }
// and its list (declaredSteps), and fails to compile when two of the steps have the same number.
#define NW_DECLARE_STEPS(Name, LIST)                                                          \
    enum class Name : std::uint16_t { LIST(NW_STEP_ENUMERATOR) };                              \
    [[maybe_unused]] constexpr auto declaredSteps(Name) {                                      \
        using Step = Name;                                                                     \
        return std::array{LIST(NW_STEP_NAMED)};                                                \
    }                                                                                          \
    static_assert(::nw::numbersAreUnique(declaredSteps(Name{})), #Name " numbers two steps the same")

// A step declared with NW_DECLARE_STEPS.
template <class Step>
concept DeclaredStep = std::is_enum_v<Step> && requires(Step step) {
    { blockOf(step) } -> std::same_as<Block>;
};

// Where a declared step stands: its block and its number.
template <DeclaredStep Step>
constexpr StepPlace placeOf(Step step) {
    return StepPlace{blockOf(step), static_cast<std::uint16_t>(step)};
}

// A named set of steps that a handler asks about (trap.failedIn(set)): the steps it holds and
// no other, so a step added between two of them stays out of it.
template <DeclaredStep Step, std::same_as<Step>... More>
constexpr std::array<StepPlace, 1 + sizeof...(More)> stepSet(Step first, More... more) {
    return {placeOf(first), placeOf(more)...};
}

// The steps of one block, written by their names: with Steps<PageStep> page{trap},
// page.step(PageStep::kOpen, op) is the step kPageSteps:3. Another block's step does not
// compile here, and neither does a number: this is the only way to the trap's steps.
template <class Step>
class Steps {
    static_assert(DeclaredStep<Step>, "Steps writes the steps of a block declared with NW_DECLARE_BLOCK");

public:
    explicit Steps(Trap& trap) : trap_(trap) {}

    template <class Op>
    void step(Step step, Op&& op) {
        trap_.step(placeOf(step), std::forward<Op>(op));
    }
    template <class Cond>
    bool ifTest(Step step, Cond&& cond) {
        return trap_.ifTest(placeOf(step), std::forward<Cond>(cond));
    }
    template <class Cond>
    bool whileTest(Step step, Cond&& cond) {
        return trap_.whileTest(placeOf(step), std::forward<Cond>(cond));
    }
    template <class Cond>
    bool untilTest(Step step, Cond&& cond) {
        return trap_.untilTest(placeOf(step), std::forward<Cond>(cond));
    }
    void callSubroutine(Step step, const std::function<void()>& routine) {
        trap_.callSubroutine(placeOf(step), routine);
    }

private:
    Trap& trap_;
};

}  // namespace nw
