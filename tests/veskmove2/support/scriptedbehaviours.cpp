/*
 * Implements a plain and an inverse behaviour that compute nothing themselves: they log the call
 * and return the status, velocity or flag held in their script. Each behaviour holds its own copy
 * of the script, but the log is a shared pointer target, so originals and clones write into one
 * list and a test can check the order of calls across them. Objects made here come from the
 * library's resource allocator, so the library must be started first.
 */
#include "veskmove2/support/scriptedbehaviours.h"

#include <vesk/veskmove2/resourceinterface.h>

namespace VeskTest {

using VESK::Common::Math::Vec2;
using VESK::VeskMove2::MoveBehaviour;
using VESK::VeskMove2::MoveStatus;
using VESK::VeskMove2::ResourceInterface;

namespace {

VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const& resources() {
    return ResourceInterface::getInstance()->getResourceAllocator();
}

// A clone carries the script and the base's settings and binding.
template <class T>
MoveBehaviour* cloneOf(T const& behaviour) {
    // The clone gets the same name, so deleting it and the original logs "delete a" twice for a
    // script named "a".
    T* copy = new (resources()) T(behaviour.mScript);
    // The constructor sets a fixed type, so a type the test has set would be lost without this
    // line.
    copy->mType = behaviour.mType;
    copy->mReportWanted = behaviour.mReportWanted;
    copy->mEntity = behaviour.mEntity;
    return copy;
}

}  // namespace

void BehaviourScript::record(std::string const& operation) const {
    // Without a log the behaviour still answers from its script and leaves no record.
    if (log != nullptr) {
        log->push_back(operation + " " + name);
    }
}

ScriptedBehaviour::ScriptedBehaviour(BehaviourScript const& script)
    : MoveBehaviour(VESK::VeskMove2::MoveBehaviourType::MBT_WAIT), mScript(script) {}

ScriptedBehaviour::~ScriptedBehaviour() { mScript.record("delete"); }

MoveStatus ScriptedBehaviour::computeMotion(Vec2<float>& velocity, float&) {
    mScript.record("motion");
    // Written whatever the status is; the rotation keeps the caller's value.
    velocity = mScript.velocity;
    return mScript.motion;
}

MoveBehaviour* ScriptedBehaviour::clone() const { return cloneOf(*this); }

bool ScriptedBehaviour::copyParameters(MoveBehaviour const& other) {
    mScript.record("copy");
    mScript.log->back() += " from " + static_cast<ScriptedBehaviour const&>(other).mScript.name;
    // Nothing is taken over from `other`, even when the answer is true.
    return mScript.copyAnswer;
}

MoveStatus ScriptedBehaviour::step(float const&) {
    mScript.record("step");
    return mScript.step;
}

ScriptedInverseBehaviour::ScriptedInverseBehaviour(BehaviourScript const& script)
    : MoveBehaviourInverse(VESK::VeskMove2::MoveBehaviourType::MBT_FOLLOW_PATH), mScript(script) {}

ScriptedInverseBehaviour::~ScriptedInverseBehaviour() { mScript.record("delete"); }

MoveBehaviour* ScriptedInverseBehaviour::clone() const { return cloneOf(*this); }

MoveStatus ScriptedInverseBehaviour::step(float const&) {
    mScript.record("step");
    return mScript.step;
}

// Only answers; no slice cell is changed, so a test that needs costs has to set them itself.
bool ScriptedInverseBehaviour::rateSlice() {
    mScript.record("rate");
    return mScript.rateAnswer;
}

// The slice is ignored, so the scripted velocity comes back even if its direction is blocked
// there.
MoveStatus ScriptedInverseBehaviour::computeDirection(Vec2<float>& velocity, float&,
                                                      VESK::VeskMove2::InverseMotionSlice*) {
    mScript.record("direction");
    velocity = mScript.velocity;
    return mScript.motion;
}

ScriptedBehaviour* scriptedBehaviour(BehaviourScript const& script) {
    return new (resources()) ScriptedBehaviour(script);
}

ScriptedInverseBehaviour* scriptedInverseBehaviour(BehaviourScript const& script) {
    return new (resources()) ScriptedInverseBehaviour(script);
}

}  // namespace VeskTest
