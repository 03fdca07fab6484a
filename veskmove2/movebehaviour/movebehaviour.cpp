/*
 * Supplies what the steering behaviours share: binding to an entity, the switch for reports,
 * building those reports and checking a command's type. init finds the entity through the Movement
 * taken at construction. The two report makers read that entity, so they give a report only once
 * init or copyBaseTo has bound one. step and isInverse are plain defaults that a derived class can
 * replace.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/movebehaviour/movebehaviour.h>
#include <vesk/veskmove2/movebehaviourreport.h>
#include <vesk/veskmove2/moveidreport.h>
#include <vesk/veskmove2/movement.h>

#include "libraryresources.h"

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;

MoveBehaviour::MoveBehaviour(MoveBehaviourType::MoveBehaviourType type)
    : mType(type), mReportWanted(false), mEntity(nullptr), mMovement(Movement::getInstance()) {}

MoveBehaviour::~MoveBehaviour() = default;

// Throws a pointer to a new ArgumentException, so a handler must catch the pointer type. mEntity
// is already null by then, even when an earlier init had bound one.
void MoveBehaviour::init(MoveCommand const& command) {
    EntityManager* registry = mMovement == nullptr ? nullptr : mMovement->getEntityManager();
    mEntity = registry == nullptr ? nullptr : registry->getEntity(command.mEntityID);
    if (mEntity == nullptr) {
        throw new Common::Exceptions::ArgumentException(
            "entityID",
            "Can't initialize behaviour since entity " + BasicString<char>(command.mEntityID) + " could not be found.");
    }
}

bool MoveBehaviour::initFromXML(Common::Parser::XML::XMLNodeElements* parameters) {
    if (parameters != nullptr) {
        parameters->getNextBool(mReportWanted, "report_wanted");
    }
    return true;
}

MoveStatus MoveBehaviour::step(float const&) { return MOVE_STATUS_CONTINUE; }

namespace {

// The allocator of a report of `entity`: the assertion without a bound entity, and null
// then or without a started library.
ResourceInterface* reportResources(EntityInfo const* entity) {
    VESK_ASSERT_COND(entity != nullptr, "mEntity != NULL", "entity not set");
    return entity == nullptr ? nullptr : startedResources();
}

}  // namespace

MoveReport* MoveBehaviour::createReport(Common::Math::Vec2<float> const& vec) {
    ResourceInterface* resources = reportResources(mEntity);
    if (resources == nullptr) {
        return nullptr;
    }
    // mEntity can be read here because reportResources gives null when none is bound.
    return new (resources->getResourceAllocator())
        MoveBehaviourReport(mEntity->mEntityID, mType, vec, MoveReport::REPORT_BEHAVIOUR);
}

MoveReport* MoveBehaviour::createIDReport(Common::Math::Vec2<float> const& vec, int otherID) {
    ResourceInterface* resources = reportResources(mEntity);
    if (resources == nullptr) {
        return nullptr;
    }
    return new (resources->getResourceAllocator())
        MoveIDReport(mEntity->mEntityID, mType, vec, otherID, MoveReport::REPORT_ID);
}

bool MoveBehaviour::isInverse() const { return false; }

// With an empty `accepted` the flag stays false, so the command is refused with the assertion.
bool MoveBehaviour::acceptsCommand(MoveCommand const& command,
                                   std::initializer_list<MoveCommand::CommandType> accepted) {
    bool commandTypeExpected = false;
    for (MoveCommand::CommandType type : accepted) {
        commandTypeExpected = commandTypeExpected || command.mType == type;
    }
    VESK_ASSERT(commandTypeExpected, "unexpected command type " << static_cast<int>(command.mType));
    return commandTypeExpected;
}

// mMovement is left out because the target's constructor has already fetched it. The entity is
// shared, not duplicated: the copy works on the same one until its own init.
void MoveBehaviour::copyBaseTo(MoveBehaviour& target) const {
    target.mType = mType;
    target.mReportWanted = mReportWanted;
    target.mEntity = mEntity;
}

}  // namespace VeskMove2
}  // namespace VESK
