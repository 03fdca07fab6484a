/*
 * Keeps the members of a led formation, gives each a slot that admits its type, and works out
 * where a member should stand relative to the leader. Adding a member rebuilds the slot table for
 * the new head count and places everyone again, moving earlier occupants along a chain where no
 * free slot fits. The places then go from the slots back into mMembers, which the radius and the
 * member targets read. Slot positions are relative to the formation's centre, while member places
 * include a centre, so the code converts between the two. The place search shares its work vectors
 * across calls, with a stack of frames each owning the tail of those vectors.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/formation/formation.h>
#include <vesk/veskmove2/geom/geomdatawhiskers.h>
#include <vesk/veskmove2/geom/geomwhiskers.h>
#include <vesk/veskmove2/leaderinfo.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/typeinfo.h>
#include <vesk/veskmove2/upaxis.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "entityradius.h"

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;
using Common::Container::Vector;
using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

EntityManager* coreEntityManager() {
    Movement* core = Movement::getInstance();
    return core == nullptr ? nullptr : core->getEntityManager();
}

// The formation's own factory wins over the core's default one. The result is a null pointer when
// there is neither a formation factory nor a core.
SearchConfigFactoryPtr factoryOf(Formation const* formation) {
    if (formation != nullptr && !formation->mSearchConfigFactory.isNull()) {
        return formation->mSearchConfigFactory;
    }
    Movement* core = Movement::getInstance();
    return core == nullptr ? SearchConfigFactoryPtr() : core->getDefaultFormationSearchConfigFactory();
}

// Whether `slot` admits entity type `typeID`: an entry of the type itself or one admitting
// every type.
bool admits(FormationSlot const& slot, int32_t typeID) {
    for (int32_t allowed : slot.mAllowedTypes) {
        if (allowed == typeID || allowed == FormationSlot::ANY_TYPE) {
            return true;
        }
    }
    return false;
}

bool isFree(FormationSlot const& slot) { return slot.mMemberID == FormationSlot::FREE_MEMBER; }

// Also drops the lock, since the search for a free slot passes over locked slots even when nobody
// holds them.
void freeSlot(FormationSlot& slot) {
    slot.mMemberID = FormationSlot::FREE_MEMBER;
    slot.mMemberTypeID = FormationSlot::FREE_MEMBER_TYPE;
    slot.mLocked = false;
}

int32_t typeIDOf(EntityInfo const& entity) {
    return entity.mTypeInfo != nullptr ? entity.mTypeInfo->mTypeID : entity.mTypeID;
}

}  // namespace

LeaderInfo::LeaderInfo(Formation* formation, int leaderID, int typeID)
    : EntityInfo(true),
      mFormation(formation),
      mEntityManager(coreEntityManager()),
      mMembers(MemberMap::allocator_type(getAllocatorOrTemp())),
      mWhiskers(nullptr),
      mFormationRadius(0.0f),
      mSlots(getAllocatorOrTemp()),
      mSearchConfigDirty(false),
      mPlaceFrames(getAllocatorOrTemp()),
      mPlaceCandidates(getAllocatorOrTemp()),
      mPlaceLocks(getAllocatorOrTemp()),
      mPlaceVisited(getAllocatorOrTemp()) {
    mFormationID = leaderID;
    mEntityID = leaderID;
    mTypeID = typeID;
    mWhiskers = Common::Memory::checkedNew(
        new (getAllocatorOrTemp()) GeomDataWhiskers<float>(Vec3<float>(), 0.0f, 0.0f, 0.0f, getMovementUpAxis()));
    // Comes last because it builds a search config at once, and that reads mEntityID, set above,
    // and the still empty member map.
    setSearchConfigFactory(factoryOf(formation));
}

LeaderInfo::~LeaderInfo() {
    delete mWhiskers;
    mWhiskers = nullptr;
    // The first member is read afresh on each pass because clearCommands can change mMembers and
    // leave a held iterator invalid. The lookup after it removes an entry that is still there,
    // including one whose entity no longer exists, so the map shrinks and the loop ends.
    while (!mMembers.empty()) {
        int32_t const memberID = mMembers.begin()->first;
        EntityInfo* member = mEntityManager == nullptr ? nullptr : mEntityManager->getEntity(memberID);
        if (member != nullptr) {
            // Releases the member's formation-following behaviour, which leaves the group.
            member->clearCommands(false);
        }
        MemberMap::iterator stillListed = mMembers.find(memberID);
        if (stillListed != mMembers.end()) {
            mMembers.erase(stillListed);
        }
    }
}

bool LeaderInfo::addMember(int memberID) {
    // Taken before the insertion, so this is the centre for the old head count, which assignSlots
    // subtracts from the members' places. The newcomer starts on that centre and so has the
    // relative place (0, 0) when the nearest slot is sought.
    mFormation->getCenter(static_cast<unsigned int>(mMembers.size()), mReferenceCenter);
    mMembers.emplace(memberID, MemberEntry{mReferenceCenter, 1});
    bool const placed = assignSlots();
    if (!placed) {
        mMembers.erase(memberID);
    }
    updateRadius();
    // Only marks the config as stale; assignSlots builds a new one the next time it runs.
    mSearchConfigDirty = true;
    return placed;
}

// An unknown id throws before anything changes. The result is true when the member's slot was
// freed or the group is now empty, and false when no slot named the member. The others keep their
// slots; closing the gap is left to rebuild.
bool LeaderInfo::removeMember(int memberID) {
    MemberMap::iterator found = mMembers.find(memberID);
    if (found == mMembers.end()) {
        throw new Common::Exceptions::ArgumentException(
            "entityID", "Can't remove entity " + BasicString<char>(memberID) + ". Entity not found in formation" +
                            mFormation->mName);
    }
    mSearchConfigDirty = true;
    mMembers.erase(found);
    if (mMembers.empty()) {
        return true;
    }
    updateRadius();
    for (FormationSlot& slot : mSlots) {
        if (slot.mMemberID == memberID) {
            freeSlot(slot);
            return true;
        }
    }
    return false;
}

bool LeaderInfo::assignSlots() {
    if (mSearchConfigDirty) {
        updateSearchConfig();
    }
    unsigned int const count = static_cast<unsigned int>(mMembers.size());
    mSlots.clear();
    // A table the formation cannot fill stays short and fails the placement below.
    mFormation->buildSlots(mSlots, count);
    Vec2<float> center;
    mFormation->getCenter(count, center);
    // Old places and new slots are both measured from their formation's centre.
    for (FormationSlot& slot : mSlots) {
        slot.mPosition -= center;
    }
    for (auto& member : mMembers) {
        member.second.mPosition -= mReferenceCenter;
    }
    // Members are placed in map order, and one placed early may still be moved by a later one, so
    // places are written back only after the whole loop.
    for (auto const& member : mMembers) {
        if (mEntityManager == nullptr || mEntityManager->getEntity(member.first) == nullptr) {
            VESK_ASSERT_ALWAYS("Can't find entity " << member.first);
            return false;
        }
        if (!placeMember(member.first, mSlots)) {
            return false;
        }
    }
    takeSlotPlaces(center);
    return true;
}

// Expects member places and slot positions relative to their centres, as assignSlots leaves them.
// Example: slot 0 admits types A and B and is held by an A, and slot 1 is free but admits only A.
// A new B finds no free slot, takes slot 0, and the A moves to slot 1. When the search fails,
// every slot has its former holder back.
bool LeaderInfo::placeMember(int memberID, Vector<FormationSlot>& slots) {
    int32_t const typeID = typeIDOf(*mEntityManager->requireEntity(memberID));
    MemberMap::const_iterator member = mMembers.find(memberID);
    VESK_ASSERT_COND(member != mMembers.end(), "mMembers has memberID", "not a member of this group");
    if (member == mMembers.end()) {
        return false;
    }
    if (takeNearestFreeSlot(memberID, typeID, member->second.mPosition, slots)) {
        return true;
    }

    // No free slot: an occupant of another type may step aside into a slot of its own, and
    // so on down a chain of displacements. The chain is searched depth first, the farthest
    // occupant first at each step; a slot tried once in this placement is not tried again,
    // which keeps the search polynomial. Slots held by the type of a member on the chain
    // are locked meanwhile: a member never displaces one of its own type.
    mPlaceVisited.assign(slots.size(), 0);
    mPlaceFrames.clear();
    mPlaceCandidates.clear();
    mPlaceLocks.clear();
    try {
        openPlaceFrame(memberID, typeID, member->second.mPosition, slots);
        while (!mPlaceFrames.empty()) {
            // Fetched again on each turn, because openPlaceFrame pushes onto mPlaceFrames and may
            // move the frames in memory.
            PlaceFrame& frame = mPlaceFrames.back();
            if (frame.mTrying != NO_SLOT) {
                // The occupant moved out of the slot tried last found no place: it returns.
                FormationSlot& slot = slots[frame.mTrying];
                slot.mMemberID = frame.mDisplacedID;
                slot.mMemberTypeID = frame.mDisplacedTypeID;
                slot.mLocked = false;
                frame.mTrying = NO_SLOT;
            }
            uint32_t next = NO_SLOT;
            // The heap's top is the greatest squared distance. pop_heap moves it to the end of the
            // frame's range, which then shrinks by one. The visited check is repeated here because
            // a deeper frame may have tried the slot after this heap was built.
            while (frame.mCandidatesEnd > frame.mCandidatesBegin) {
                std::pop_heap(mPlaceCandidates.begin() + frame.mCandidatesBegin,
                              mPlaceCandidates.begin() + frame.mCandidatesEnd);
                uint32_t const j = mPlaceCandidates[--frame.mCandidatesEnd].second;
                if (!mPlaceVisited[j]) {
                    next = j;
                    break;
                }
            }
            // Every candidate has failed, so the frame goes. On the next turn the frame below
            // finds its mTrying still set and gives the slot back to the displaced member; with no
            // frame below, the placement fails.
            if (next == NO_SLOT) {
                closePlaceFrame(slots);
                continue;
            }
            // The mark stays for the rest of this placement, so the chain can't loop and is at
            // most one frame longer than the slot table.
            mPlaceVisited[next] = 1;
            FormationSlot& slot = slots[next];
            int32_t const occupant = slot.mMemberID;
            MemberMap::const_iterator displaced = mMembers.find(occupant);
            VESK_ASSERT_COND(displaced != mMembers.end(), "mMembers has memberID", "not a member of this group");
            if (displaced == mMembers.end()) {
                continue;
            }
            // Looked up before the slot changes hands. If this throws, mTrying is still NO_SLOT
            // and the unwinding below leaves the slot as it is.
            int32_t const occupantType = typeIDOf(*mEntityManager->requireEntity(occupant));
            frame.mTrying = next;
            frame.mDisplacedID = occupant;
            frame.mDisplacedTypeID = slot.mMemberTypeID;
            slot.mMemberID = frame.mMemberID;
            slot.mMemberTypeID = frame.mTypeID;
            // The lock makes openPlaceFrame pass over this slot further down the chain, so it
            // becomes neither a candidate nor an entry in mPlaceLocks.
            slot.mLocked = true;
            if (takeNearestFreeSlot(occupant, occupantType, displaced->second.mPosition, slots)) {
                // The chain ends in a free slot: every member on it keeps its new slot.
                for (PlaceFrame const& done : mPlaceFrames) {
                    slots[done.mTrying].mLocked = false;
                }
                unlock(slots, mPlaceLocks);
                return true;
            }
            // The displaced member now looks for a slot to take over in turn. The reference
            // `frame` must not be used after this call.
            openPlaceFrame(occupant, occupantType, displaced->second.mPosition, slots);
        }
    } catch (...) {
        // A member's record is gone: the chain is undone as far as it went.
        while (!mPlaceFrames.empty()) {
            PlaceFrame const& frame = mPlaceFrames.back();
            if (frame.mTrying != NO_SLOT) {
                slots[frame.mTrying].mMemberID = frame.mDisplacedID;
                slots[frame.mTrying].mMemberTypeID = frame.mDisplacedTypeID;
                slots[frame.mTrying].mLocked = false;
            }
            mPlaceFrames.pop_back();
        }
        unlock(slots, mPlaceLocks);
        throw;
    }
    return false;
}

// Squared distances are enough for comparing, and the strict test gives a tie to the lower index.
// Only the slot is written; the member's own place and slot index follow in takeSlotPlaces.
bool LeaderInfo::takeNearestFreeSlot(int32_t memberID, int32_t typeID, Vec2<float> const& position,
                                     Vector<FormationSlot>& slots) {
    uint32_t nearest = NO_SLOT;
    float nearestDistance = FLT_MAX;
    for (uint32_t j = 0; j < slots.size(); ++j) {
        FormationSlot const& slot = slots[j];
        if (slot.mLocked || !isFree(slot) || !admits(slot, typeID)) {
            continue;
        }
        float const distance = (slot.mPosition - position).lengthSquared();
        if (distance < nearestDistance) {
            nearest = j;
            nearestDistance = distance;
        }
    }
    if (nearest == NO_SLOT) {
        return false;
    }
    slots[nearest].mMemberID = memberID;
    slots[nearest].mMemberTypeID = typeID;
    return true;
}

void LeaderInfo::openPlaceFrame(int32_t memberID, int32_t typeID, Vec2<float> const& position,
                                Vector<FormationSlot>& slots) {
    PlaceFrame frame;
    frame.mMemberID = memberID;
    frame.mTypeID = typeID;
    // The current sizes mark where this frame's share of the common vectors starts. If the frame
    // below added three candidates at index 0, this one starts at 3, even when the lower frame has
    // since popped some, because popping doesn't shorten the vector.
    frame.mCandidatesBegin = static_cast<uint32_t>(mPlaceCandidates.size());
    frame.mLocksBegin = static_cast<uint32_t>(mPlaceLocks.size());
    frame.mTrying = NO_SLOT;
    frame.mDisplacedID = FormationSlot::FREE_MEMBER;
    frame.mDisplacedTypeID = FormationSlot::FREE_MEMBER_TYPE;
    for (uint32_t j = 0; j < slots.size(); ++j) {
        FormationSlot& slot = slots[j];
        if (slot.mLocked || isFree(slot)) {
            continue;
        }
        // Only slots not yet locked are recorded, so each lock belongs to exactly one frame and is
        // released with it.
        if (slot.mMemberTypeID == typeID) {
            slot.mLocked = true;
            mPlaceLocks.push_back(j);
        } else if (admits(slot, typeID) && !mPlaceVisited[j]) {
            mPlaceCandidates.push_back(Candidate((slot.mPosition - position).lengthSquared(), j));
        }
    }
    frame.mCandidatesEnd = static_cast<uint32_t>(mPlaceCandidates.size());
    // Heaps only this frame's tail, leaving the heaps of the frames below intact.
    std::make_heap(mPlaceCandidates.begin() + frame.mCandidatesBegin, mPlaceCandidates.end());
    mPlaceFrames.push_back(frame);
}

// Works only for the top frame, since cutting the vectors back to its start would also drop the
// share of any frame above. The pop comes last because `frame` refers to the element it removes.
void LeaderInfo::closePlaceFrame(Vector<FormationSlot>& slots) {
    PlaceFrame const& frame = mPlaceFrames.back();
    for (uint32_t i = frame.mLocksBegin; i < mPlaceLocks.size(); ++i) {
        slots[mPlaceLocks[i]].mLocked = false;
    }
    mPlaceLocks.resize(frame.mLocksBegin);
    mPlaceCandidates.resize(frame.mCandidatesBegin);
    mPlaceFrames.pop_back();
}

void LeaderInfo::rebuild() {
    Vector<int> members(getAllocatorOrTemp());
    members.reserve(mMembers.size());
    for (auto const& member : mMembers) {
        members.push_back(member.first);
    }
    compactSlots(members);
}

// Moves members towards the front of the slot table. A member in slot 4, with slots 1 and 3 free
// and both listing its type, goes to slot 1; slot 4 is then open to members later in the list. Ids
// without an entry or an entity are skipped.
void LeaderInfo::compactSlots(Vector<int> const& members) {
    for (int memberID : members) {
        MemberMap::const_iterator member = mMembers.find(memberID);
        EntityInfo* entity = mEntityManager == nullptr ? nullptr : mEntityManager->getEntity(memberID);
        if (member == mMembers.end() || entity == nullptr) {
            continue;
        }
        uint32_t const from = member->second.mSlotIndex;
        // A member listed twice has left its recorded slot already: it moves once.
        if (from >= mSlots.size() || mSlots[from].mMemberID != memberID) {
            continue;
        }
        int32_t const typeID = typeIDOf(*entity);
        for (uint32_t k = 0; k < from; ++k) {
            FormationSlot& slot = mSlots[k];
            if (!isFree(slot) ||
                std::find(slot.mAllowedTypes.begin(), slot.mAllowedTypes.end(), typeID) == slot.mAllowedTypes.end()) {
                continue;
            }
            slot.mMemberID = memberID;
            slot.mMemberTypeID = typeID;
            slot.mLocked = true;
            freeSlot(mSlots[from]);
            break;
        }
    }
    takeSlotPlaces(mReferenceCenter);
}

// The radius is the distance from the current centre to the farthest member place, or 0 without
// members. The centre depends on the head count, so it has to be worked out again after each join
// or leave.
void LeaderInfo::updateRadius() {
    Vec2<float> const center = currentCenter();
    float radius = 0.0f;
    for (auto const& member : mMembers) {
        radius = std::max(radius, (member.second.mPosition - center).length());
    }
    mFormationRadius = radius;
}

void LeaderInfo::updateSearchConfig() {
    Map::Path::CompiledSearchConfigPtr config;
    if (!mSearchConfigFactory.isNull()) {
        Vector<unsigned int> members(getAllocatorOrTemp());
        members.reserve(mMembers.size());
        for (auto const& member : mMembers) {
            members.push_back(static_cast<unsigned int>(member.first));
        }
        // The factory sees the leader's id and the ids of the members at this moment, which is why
        // a change in membership makes the config stale.
        config = mSearchConfigFactory->getSearchConfig(static_cast<unsigned int>(mEntityID), members);
    }
    VESK_ASSERT_COND(!config.isNull(), "mSearchConfig != NULL",
                     "search config factory created invalid searchconfig for formation: " << mEntityID);
    if (config.get() != mSearchConfig.get()) {
        mSearchConfig = config;
    }
    mSearchConfigDirty = false;
}

// The config is rebuilt even when the factory is the same one.
void LeaderInfo::setSearchConfigFactory(SearchConfigFactoryPtr const& factory) {
    if (factory.get() != mSearchConfigFactory.get()) {
        mSearchConfigFactory = factory;
    }
    updateSearchConfig();
}

// Turns the member's place in the formation into a world position that follows the leader's
// heading. A target off the navigation mesh is replaced by a point short of the obstacle if the
// probe from the leader hits one. Throws when the member isn't in the group.
void LeaderInfo::getMemberTarget(int memberID, Vec3<float>& out) {
    Vec3<float> leaderPosition;
    Vec2<float> heading;
    mEntityManager->getEntityPositionAndDirection(mEntityID, leaderPosition, heading);
    float const headingLength = heading.length();
    VESK_ASSERT_COND(.99f < headingLength && headingLength < 1.01f,
                     ".99f < orient.getLength() && orient.getLength() < 1.01f",
                     "Internal error: orientation not normalized. Length is " << headingLength);
    MemberMap::const_iterator member = mMembers.find(memberID);
    if (member == mMembers.end()) {
        throw new Common::Exceptions::ArgumentException(
            "entityID", "Can't find entity " + BasicString<char>(memberID) + " in formation " + mFormation->mName);
    }
    // Subtracting the centre puts the formation's centre on the leader.
    Vec2<float> const place = member->second.mPosition - currentCenter();
    float const cosine = heading.mX;
    float const sine = heading.mY;
    // Rotates the place by the heading plus a quarter turn, so the formation's y axis points
    // behind the leader. With heading (1, 0), the place (0, 1) becomes (-1, 0), straight behind,
    // and (1, 0) becomes (0, 1), to the side. The heading must have unit length or the offset
    // would be scaled.
    Vec2<float> const offset(-(place.mX * sine + place.mY * cosine), place.mX * cosine - place.mY * sine);
    Movement* core = Movement::getInstance();
    unsigned char const upAxis = core->getMainUpAxis();
    Vec3<float> const target = leaderPosition + liftToUpAxis(offset, upAxis, 0.0f);
    if (core->getNavMesh()->searchNode(target) != Map::GlobalNodeID::INVALID_NODEID) {
        out = target;
        return;
    }

    // Off the mesh: look from the leader towards the slot, one member's soft radius beyond.
    float const softRadius = softRadiusOf(*mEntityManager->requireEntity(memberID));
    GeomWhiskers* probe = static_cast<GeomWhiskers*>(mWhiskers->getGeom());
    // One probe serves every member, so its centre, direction and length are set anew on each call
    // and the earlier hits are cleared before tracing.
    probe->setCenter(leaderPosition);
    probe->setDirection(target - leaderPosition);
    probe->setLength(EntityManager::dropUpAxis(target - leaderPosition, upAxis).length() + softRadius);
    mWhiskers->clear();
    mEntityManager->traceWhiskers(mEntityID, mWhiskers);
    if (!mWhiskers->isWhiskerHit(0)) {
        out = target;
        return;
    }
    float const hit = *mWhiskers->getWhiskerData(0);
    // Stops short of the hit by a share of the member's soft radius. With a hit at 5 and a
    // clearance of 1, the target lies 4 along the whisker.
    out = leaderPosition + probe->getWhiskerDirection(0) * (hit - OFF_MESH_CLEARANCE * softRadius);
}

// Copies slot positions back to their holders, adding `origin` because the slots are relative to
// the centre. It also refreshes mSlotIndex, which compactSlots relies on to find a member's slot.
// Free slots and holders missing from mMembers are skipped.
void LeaderInfo::takeSlotPlaces(Vec2<float> const& origin) {
    for (uint32_t j = 0; j < mSlots.size(); ++j) {
        MemberMap::iterator holder = isFree(mSlots[j]) ? mMembers.end() : mMembers.find(mSlots[j].mMemberID);
        if (holder != mMembers.end()) {
            holder->second.mPosition = origin + mSlots[j].mPosition;
            holder->second.mSlotIndex = j;
        }
    }
    updateRadius();
}

Vec2<float> LeaderInfo::currentCenter() {
    Vec2<float> center;
    mFormation->getCenter(static_cast<unsigned int>(mMembers.size()), center);
    return center;
}

// Releases the type locks of all open frames at once, for a search that ends early by success or
// by an exception; closePlaceFrame releases only those of the top frame.
void LeaderInfo::unlock(Vector<FormationSlot>& slots, Vector<uint32_t> const& locked) {
    for (uint32_t index : locked) {
        slots[index].mLocked = false;
    }
}

}  // namespace VeskMove2
}  // namespace VESK
