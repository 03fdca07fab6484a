/*
 * Runs a list of owned move behaviours as one behaviour: init, step and parameter copying go to
 * the entries in list order, and their results are merged into one. Derived actuators compute the
 * motion; they call canComputeMotion first and may then use firstBehaviourMotion, which needs a
 * non-empty list. Reports made on the way end in sendReport, which passes them to the host's
 * callback and deletes them.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/movereport.h>

#include <cstddef>
#include <memory>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;

Actuator::Actuator()
    : MoveBehaviour(MoveBehaviourType::MBT_ACTUATOR),
      mBehaviours(getAllocatorOrTemp()),
      mGameInterface(GameInterface::getInstance()) {}

Actuator::~Actuator() { release(); }

void Actuator::init(MoveCommand const& command) {
    MoveBehaviour::init(command);
    for (MoveBehaviour* behaviour : mBehaviours) {
        behaviour->init(command);
    }
}

// Deletes the entries, so a behaviour handed to addBehaviour must not be deleted elsewhere. The
// cleared list leaves nothing to delete for a second call, such as the destructor's.
void Actuator::release() {
    for (MoveBehaviour* behaviour : mBehaviours) {
        delete behaviour;
    }
    mBehaviours.clear();
}

bool Actuator::initFromXML(Common::Parser::XML::XMLNodeElements*) { return true; }

bool Actuator::copyParameters(MoveBehaviour const& other) {
    Actuator const* actuator = dynamic_cast<Actuator const*>(&other);
    bool const otherHasEveryBehaviour = actuator != nullptr && actuator->mBehaviours.size() >= mBehaviours.size();
    VESK_ASSERT(otherHasEveryBehaviour, "copyParameters needs an actuator with at least as many behaviours");
    if (!otherHasEveryBehaviour) {
        return false;
    }
    bool copied = true;
    for (std::size_t i = 0; i < mBehaviours.size(); ++i) {
        // The call stands left of && so that later entries are still copied after one has failed;
        // a false result can leave this actuator partly changed.
        copied = mBehaviours[i]->copyParameters(*actuator->mBehaviours[i]) && copied;
    }
    return copied;
}

MoveStatus Actuator::step(float const& dt) {
    MoveStatus status = MOVE_STATUS_CONTINUE;
    for (MoveBehaviour* behaviour : mBehaviours) {
        MoveStatus const answer = behaviour->step(dt);
        // The lowest value wins, and later entries still step after a low answer. An answer above
        // MOVE_STATUS_CONTINUE does not show in the result.
        if (answer < status) {
            status = answer;
        }
    }
    return status;
}

void Actuator::addBehaviour(MoveBehaviour* behaviour) {
    VESK_ASSERT(behaviour != nullptr, "no behaviour to add");
    if (behaviour != nullptr) {
        mBehaviours.push_back(behaviour);
    }
}

Actuator* Actuator::withClonedBehaviours(Actuator* target) const {
    try {
        for (MoveBehaviour const* behaviour : mBehaviours) {
            MoveBehaviour* copy = behaviour->clone();
            // An entry whose clone is null is left out, so the copy can hold fewer behaviours.
            if (copy != nullptr) {
                target->addBehaviour(copy);
            }
        }
    } catch (...) {
        // The target's destructor also deletes the clones it already holds.
        delete target;
        throw;
    }
    target->mType = mType;
    target->mReportWanted = mReportWanted;
    return target;
}

bool Actuator::canComputeMotion(Vec2<float>& velocity) const {
    VESK_ASSERT_COND(mEntity != nullptr, "mEntity != NULL", "entity not set");
    if (mEntity != nullptr && !mBehaviours.empty()) {
        return true;
    }
    velocity = Vec2<float>(0.0f, 0.0f);
    return false;
}

MoveStatus Actuator::firstBehaviourMotion(Vec2<float>& velocity, float& rotation) {
    MoveBehaviour* first = mBehaviours[0];
    MoveStatus const status = first->computeMotion(velocity, rotation);
    if (first->mReportWanted) {
        sendReport(first->createReport(velocity));
    }
    return status;
}

void Actuator::sendReport(MoveReport* report) const {
    // Deleted after the call also when the host's callback throws.
    std::unique_ptr<MoveReport> sent(report);
    // A frame that the host has asked to stop reports nothing more.
    Movement const* core = Movement::getInstance();
    if (core != nullptr && core->isStopping()) {
        return;
    }
    if (sent != nullptr && mGameInterface != nullptr) {
        mGameInterface->getCallback()->sendReport(sent.get());
    }
}

}  // namespace VeskMove2
}  // namespace VESK
