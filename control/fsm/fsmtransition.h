#ifndef VESK_CONTROL_FSM_FSMTRANSITION_H
#define VESK_CONTROL_FSM_FSMTRANSITION_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/control/api.h>
#include <vesk/control/fsmids.h>

#include "formula/typedmathvalueinstance.h"
#include "fsm/command.h"

#include <cstdint>

namespace VESK {
namespace Control {

/// One transition of an FSM: its weight within its collection, where it leads, the commands
/// run when it fires (document order) and its condition (never null once parsed; an absent
/// condition is constant true).
///
/// Owns its commands and its condition, which moves carry along (the source is left empty).
/// The owner releases them with cleanup before the transition is destroyed; a transition
/// destroyed still owning them raises "mCommands.size() == 0 && mCondition == NULL" with
/// "call cleanup before" and leaks them rather than free memory that may be shared.
class VESKCONTROL_API FSMTransition {
public:
    typedef Common::Container::Vector<Command*> Commands;
    typedef Common::Parser::Formula::TypedMathValueInstance<bool> Condition;

    /// An empty transition (weight 0, no destination, no commands or condition) whose command
    /// list comes from `allocator`.
    explicit FSMTransition(Common::SharedPtr<Common::Memory::Allocator> const& allocator);
    FSMTransition(FSMTransition&& other) noexcept;
    FSMTransition& operator=(FSMTransition&& other) noexcept;
    FSMTransition(FSMTransition const&) = delete;
    FSMTransition& operator=(FSMTransition const&) = delete;
    virtual ~FSMTransition();

    /// A condition holder for `formula` (taken over: cleanup deletes it), made from the
    /// library's allocator. OutOfMemoryException when it has no room; `formula` then stays
    /// the caller's.
    static Condition* makeCondition(Common::Parser::Formula::TypedMathValue<bool>* formula);

    /// Deletes every command and the condition (formula, then holder, freed through the
    /// library's allocator); the transition is empty afterwards.
    void cleanup();

    float mProbability;
    /// Index of the sub-FSM to enter; -1 when the destination is a state of the FSM itself.
    int32_t mDestinationSubFSM;
    uint32_t mDebuggerID;
    FSMStateID mDestinationState;
    Commands mCommands;
    Condition* mCondition;
};

/// The transitions of an FSM that share a source and a trigger, tried together (document
/// order), and the probability that the collection is tried at all.
class VESKCONTROL_API FSMTransitionCollection {
public:
    /// The collection `id`, empty, with probability 1; its list comes from `allocator`.
    FSMTransitionCollection(uint16_t id, Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mID(id), mTransitions(allocator), mProbability(1.0f) {}
    FSMTransitionCollection(FSMTransitionCollection&&) noexcept = default;
    FSMTransitionCollection& operator=(FSMTransitionCollection&&) noexcept = default;
    FSMTransitionCollection(FSMTransitionCollection const&) = delete;
    FSMTransitionCollection& operator=(FSMTransitionCollection const&) = delete;
    virtual ~FSMTransitionCollection() = default;

    /// Fixes the collection's probability from its transitions' weights (single precision,
    /// document order): the sum, unless it lies within 0.01 below 1 or above 1; then every
    /// weight is scaled by 1.01 and the collection's probability is 1.
    void normalizeProbabilities();

    uint16_t mID;
    Common::Container::Vector<FSMTransition> mTransitions;
    float mProbability;
};

}  // namespace Control
}  // namespace VESK

#endif
