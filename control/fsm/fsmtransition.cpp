/*
 * Moves hand a transition's commands and condition on, cleanup frees them, and the destructor only
 * checks that none are left. Condition holders are allocated from and returned to
 * SystemInterface::mAllocator, so makeCondition and cleanup have to stay a matching pair. A
 * collection takes its own probability from its transitions' weights, which must be set before
 * normalizeProbabilities runs.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>

#include "fsm/fsmtransition.h"
#include "systeminterface.h"

#include <new>
#include <utility>

namespace VESK {
namespace Control {

using Common::Parser::Formula::TypedMathValue;

namespace {

// The single-precision threshold of "almost one" and the scale applied below it, both as
// the float constants widened to double.
constexpr float ALMOST_ONE = 0.01f;
constexpr double RESCALE = static_cast<double>(1.01f);

}  // namespace

FSMTransition::FSMTransition(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
    : mProbability(0.0f),
      mDestinationSubFSM(-1),
      mDebuggerID(0),
      mDestinationState(),
      mCommands(allocator),
      mCondition(nullptr) {}

FSMTransition::FSMTransition(FSMTransition&& other) noexcept
    : mProbability(other.mProbability),
      mDestinationSubFSM(other.mDestinationSubFSM),
      mDebuggerID(other.mDebuggerID),
      mDestinationState(other.mDestinationState),
      mCommands(std::move(other.mCommands)),
      mCondition(other.mCondition) {
    // Emptying the source keeps two transitions from deleting the same objects and lets its
    // destructor's check pass.
    other.mCommands.clear();
    other.mCondition = nullptr;
}

// Swapping hands the former commands and condition to `other` instead of freeing them; if there
// were any, `other` still needs cleanup before it is destroyed.
FSMTransition& FSMTransition::operator=(FSMTransition&& other) noexcept {
    if (this != &other) {
        std::swap(mCommands, other.mCommands);
        std::swap(mCondition, other.mCondition);
        mProbability = other.mProbability;
        mDestinationSubFSM = other.mDestinationSubFSM;
        mDebuggerID = other.mDebuggerID;
        mDestinationState = other.mDestinationState;
    }
    return *this;
}

FSMTransition::~FSMTransition() {
    VESK_ASSERT_COND(mCommands.size() == 0 && mCondition == nullptr, "mCommands.size() == 0 && mCondition == NULL",
                     "call cleanup before");
}

FSMTransition::Condition* FSMTransition::makeCondition(TypedMathValue<bool>* formula) {
    void* block = Common::Memory::checkedAlloc(SystemInterface::mAllocator, sizeof(Condition));
    return new (block) Condition(formula);
}

void FSMTransition::cleanup() {
    for (Command* command : mCommands) {
        delete command;
    }
    mCommands.clear();
    if (mCondition != nullptr) {
        delete mCondition->mFormula;
        mCondition->~Condition();
        SystemInterface::mAllocator->free(mCondition);
        mCondition = nullptr;
    }
}

// Three weights of 0.333 sum to about 0.999, so each becomes about 0.336 and the collection gets
// 1; weights 0.2 and 0.3 stay and give it 0.5. A sum above 1 makes `missing` negative and is
// scaled too, and an empty collection gets 0. A second call would scale rescaled weights again.
void FSMTransitionCollection::normalizeProbabilities() {
    float sum = 0.0f;
    for (FSMTransition const& transition : mTransitions) {
        sum += transition.mProbability;
    }
    mProbability = sum;
    float const missing = 1.0f - sum;
    if (sum != 1.0f && missing < ALMOST_ONE) {
        for (FSMTransition& transition : mTransitions) {
            transition.mProbability = static_cast<float>(transition.mProbability * RESCALE);
        }
        mProbability = 1.0f;
    }
}

}  // namespace Control
}  // namespace VESK
