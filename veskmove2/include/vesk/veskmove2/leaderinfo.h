#ifndef VESK_VESKMOVE2_LEADERINFO_H
#define VESK_VESKMOVE2_LEADERINFO_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/stlallocator.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/formation/formationslot.h>
#include <vesk/veskmove2/searchconfigfactory.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace VESK {
namespace VeskMove2 {

class EntityManager;
class Formation;
template <class T>
class GeomDataWhiskers;

/// The record of a group's virtual leader: an entity of its own (the host keeps its
/// position and rotation and gives it move commands like any other), registered under the
/// group's ID, which also holds the group's members, the slot table of its formation and
/// each member's place in it. Members run a FOLLOW command of the leader; their formation-
/// following behaviour asks getMemberTarget every sub-step where their slot lies in the
/// world and leaves the group (removeMember, updateSearchConfig) when it is released.
///
///     entities->registerFormation(leaderID, typeID, formation, members);  // leader + FOLLOWs
///     LeaderInfo* leader = static_cast<LeaderInfo*>(entities->getEntity(leaderID));
///     leader->getMemberTarget(memberID, slotInTheWorld);
///     leader->mFormation = other;  leader->assignSlots();   // a switch of formation
///     entities->removeFormation(leaderID);                  // members released, leader gone
///
/// Slot geometry: the formation (Formation::buildSlots) lays out one slot per member in its
/// own plane; assignSlots re-centres the slots on the formation's centre (getCenter for the
/// member count) and gives each member, in ascending ID order, the nearest free slot that
/// admits its entity type (placeMember). getMemberTarget turns a member's formation point
/// (x, y), measured from the centre, by the leader's rotation r onto the mesh's horizontal
/// pair as (−(x sin r + y cos r), x cos r − y sin r) around the leader's ground position:
/// the formation's +x axis points along the leader's left, its +y axis backwards. A slot
/// with no mesh node under it is pulled back along a probe from the leader to 1.1 soft
/// radii of the member's type before the first obstacle.
///
/// The group's compiled search configuration (`mSearchConfig`, with which the leader's
/// paths are planned) comes from `mSearchConfigFactory`: the formation's factory, or the
/// movement core's default formation factory. It is made anew by the next assignSlots after
/// a change of membership, or at once by updateSearchConfig.
///
/// Made by EntityManager::registerFormation from the registry's allocator and owned by the
/// registry like every record. The formation belongs to the FormationManager and must
/// outlive the leader; the probe (`mWhiskers`) is the leader's. Host's thread only.
///
/// Failures: removeMember, placeMember and getMemberTarget throw
/// Exceptions::ArgumentException (argument "entityID") as each says; assignSlots answers
/// false after an assertion for a member whose record is gone; an empty group
/// configuration raises an assertion.
class VESKMOVE2_API LeaderInfo : public EntityInfo {
public:
    /// A member's place.
    struct MemberEntry {
        /// The member's position in the formation's plane: its slot's position, measured as
        /// assignSlots and compactSlots leave it.
        Common::Math::Vec2<float> mPosition;
        /// The index of its slot in `mSlots`.
        uint32_t mSlotIndex;
    };
    typedef std::map<int32_t, MemberEntry, std::less<int32_t>,
                     Common::Memory::STLAllocator<std::pair<int32_t const, MemberEntry>>>
        MemberMap;

    /// How far before the first obstacle a slot off the mesh is pulled back, in soft radii
    /// of the member's type.
    static constexpr float OFF_MESH_CLEARANCE = 1.1f;

    /// The leader of a group in `formation` (not null; not owned), with entity ID `leaderID`
    /// (also its `mFormationID`) and entity type ID `typeID` (the registering code sets
    /// `mTypeInfo`), without members
    /// or slots, with its one-whisker probe for the movement mesh's main up axis and the
    /// group configuration of `formation`'s factory, or of the core's default formation
    /// factory when the formation names none. Memory::OutOfMemoryException when the probe
    /// finds no room.
    LeaderInfo(Formation* formation, int leaderID, int typeID);
    /// Deletes the probe, then releases the members: each remaining member's commands are
    /// cleared without a report, which releases its formation-following behaviour and so
    /// takes it out of the group; a member that this does not take out (its FOLLOW runs
    /// another behaviour), or whose record is gone, is dropped directly.
    ~LeaderInfo() override;

    /// Takes `memberID` into the group and assigns every member's slot anew (assignSlots);
    /// its first position is the formation's centre for the members before it (a member
    /// already in the group keeps its entry). Whether every member found a slot; when not,
    /// `memberID` leaves `mMembers` again, even when it was in the group before.
    bool addMember(int memberID);
    /// Takes `memberID` out of the group: its slot becomes free (the table is not rebuilt,
    /// so it stays a hole until the next assignment) and the group's configuration is to be
    /// made anew. True when the group is left empty (the radius then stays as it was) or
    /// the member's slot was found; false when no slot held it. A `memberID` not in the
    /// group throws ArgumentException "Can't remove entity " + ID + ". Entity not found in
    /// formation" followed directly by the formation's name, argument "entityID".
    bool removeMember(int memberID);
    /// Builds the formation's slot table for the member count anew, centres it and places
    /// the members in ascending ID order (placeMember); updates the group's configuration
    /// first when the membership changed. True when every member got a slot. A member whose
    /// record is gone raises the assertion "" / "Can't find entity " + ID and answers
    /// false; a member that finds no slot answers false. Either way the table stays as far
    /// as it was filled.
    bool assignSlots();
    /// Gives `memberID` a slot of `slots` (in-out): the nearest unlocked free one that
    /// admits the member's entity type (an entry equal to the type or -1), else one held by
    /// a member of another type, whose occupant is then placed elsewhere in the same way:
    /// a chain of displacements ending in a free slot, searched depth first with the
    /// farthest occupant tried first at each step, a member never displacing one of its own
    /// type nor one of the type of a member before it on the chain. Each slot is tried at
    /// most once per call, so the search takes at most about slots² steps; a chain that
    /// would pass through a slot that already failed once is not found. Whether it found a
    /// slot; `slots` is unchanged when not.
    /// A member whose record is gone throws ArgumentException "Can't find entity " + ID; an
    /// ID not in the group raises the assertion "mMembers has memberID" / "not a member of
    /// this group" and answers false.
    bool placeMember(int memberID, Common::Container::Vector<FormationSlot>& slots);
    /// compactSlots over every member in ascending ID order.
    void rebuild();
    /// Moves each listed member of `members`, in list order and at most once, to the first
    /// free slot below its own whose allowed types name its entity type itself (-1 does not
    /// count: slots of rectangles and circles never take part); then every member takes
    /// its slot's position and index, and the radius is updated. IDs that are not members,
    /// or whose record is gone, are skipped.
    void compactSlots(Common::Container::Vector<int> const& members);
    /// `mFormationRadius` = the largest distance of a member's position from the
    /// formation's centre for the member count; 0 without members.
    void updateRadius();
    /// Asks `mSearchConfigFactory` for the configuration of this group (the leader's ID and
    /// the members' IDs in ascending order) and takes it as `mSearchConfig`. An empty answer
    /// (or no factory) raises the assertion "mSearchConfig != NULL" / "search config
    /// factory created invalid searchconfig for formation: " + leader ID.
    void updateSearchConfig();
    /// Keeps `factory` as the group's factory and makes the group's configuration anew.
    void setSearchConfigFactory(SearchConfigFactoryPtr const& factory);
    /// `out`: where the slot of `memberID` lies in the world (see the class comment): on
    /// the leader's ground height around its ground position, or, when no mesh node lies
    /// under that point, pulled back along a probe from the leader when the probe hits an
    /// obstacle (else the point off the mesh). A leader heading whose length is not between
    /// 0.99 and 1.01 raises the assertion ".99f < orient.getLength() && orient.getLength() <
    /// 1.01f" / "Internal error: orientation not normalized. Length is " + length. A
    /// `memberID` not in the group throws ArgumentException "Can't find entity " + ID + "
    /// in formation " + name; one whose record is gone, when the probe is needed, "Can't
    /// find entity " + ID; both with argument "entityID", `out` then unchanged.
    void getMemberTarget(int memberID, Common::Math::Vec3<float>& out);

    /// The formation shape, owned by the FormationManager; replaced by a switch of
    /// formation.
    Formation* mFormation;
    /// The movement core's registry, in which members are looked up.
    EntityManager* mEntityManager;
    /// The members by ascending ID.
    MemberMap mMembers;
    /// The one-whisker probe towards slots off the mesh, owned.
    GeomDataWhiskers<float>* mWhiskers;
    /// The largest distance of a member's formation position from the formation's centre.
    float mFormationRadius;
    /// The formation centre that the stored member positions are measured against when the
    /// slots are assigned anew: the centre for the member count before the last addMember.
    Common::Math::Vec2<float> mReferenceCenter;
    /// The slot table, centred on the formation's centre.
    Common::Container::Vector<FormationSlot> mSlots;
    /// The factory of the group's search configuration.
    SearchConfigFactoryPtr mSearchConfigFactory;
    /// The membership changed since the group's configuration was made.
    bool mSearchConfigDirty;

private:
    /// Every member held by a slot takes that slot's index and its position, measured from
    /// `origin`; then the radius is updated.
    void takeSlotPlaces(Common::Math::Vec2<float> const& origin);
    /// The formation's centre for the current member count.
    Common::Math::Vec2<float> currentCenter();
    /// Unlocks every slot of `slots` whose index `locked` lists.
    static void unlock(Common::Container::Vector<FormationSlot>& slots,
                       Common::Container::Vector<uint32_t> const& locked);

    /// No slot index.
    static constexpr uint32_t NO_SLOT = 0xffffffffu;
    /// A slot whose occupant may step aside: its squared distance from the member being
    /// placed and its index, ordered for a max-heap (the farthest first).
    typedef std::pair<float, uint32_t> Candidate;
    /// One member on the chain of displacements that placeMember searches.
    struct PlaceFrame {
        int32_t mMemberID;         ///< the member looking for a slot
        int32_t mTypeID;           ///< its entity type
        uint32_t mCandidatesBegin; ///< its candidates in mPlaceCandidates: a heap up to ...
        uint32_t mCandidatesEnd;   ///< ... this end
        uint32_t mLocksBegin;      ///< the slots of its type that it locked, in mPlaceLocks
        uint32_t mTrying;          ///< the slot it took from an occupant, NO_SLOT when none
        int32_t mDisplacedID;      ///< that occupant
        int32_t mDisplacedTypeID;  ///< the occupant's type as the slot held it
    };

    /// Gives `memberID` of `typeID` the nearest unlocked free slot of `slots` that admits
    /// the type, measured from `position`; whether there was one.
    static bool takeNearestFreeSlot(int32_t memberID, int32_t typeID, Common::Math::Vec2<float> const& position,
                                    Common::Container::Vector<FormationSlot>& slots);
    /// Puts `memberID` of `typeID` at `position` on the chain: locks the slots of its own
    /// type and heaps the occupied slots it may take that were not tried yet.
    void openPlaceFrame(int32_t memberID, int32_t typeID, Common::Math::Vec2<float> const& position,
                        Common::Container::Vector<FormationSlot>& slots);
    /// Takes the last member off the chain, unlocking the slots it locked.
    void closePlaceFrame(Common::Container::Vector<FormationSlot>& slots);

    /// placeMember's working storage, kept between calls so that placing allocates only
    /// while a table grows.
    Common::Container::Vector<PlaceFrame> mPlaceFrames;
    Common::Container::Vector<Candidate> mPlaceCandidates;
    Common::Container::Vector<uint32_t> mPlaceLocks;
    /// Per slot: tried already in the current placement.
    Common::Container::Vector<uint8_t> mPlaceVisited;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
