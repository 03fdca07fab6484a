#ifndef VESK_TESTS_VESKMOVE2_SUPPORT_SCENEWALK_H
#define VESK_TESTS_VESKMOVE2_SUPPORT_SCENEWALK_H

// Walks across a level's mesh as the README's veskmove2 host makes them: one entity of radius
// 0.4 m at 2 m/s, frames of 33 ms, a path budget of 1000, up to 600 s of game time, a fresh
// initMovement per walk. For the scene walk test and the walk table (bench/walks_table.cpp).
// Header only; the movement and map libraries started by the caller.

#include <vesk/common/math/vec3.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movecommandposition.h>

#include "veskmove2/support/walkerbody.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VeskTest {

/// The host of one walking entity (ID 1, type 0): where it is, and what became of its command.
class WalkHost : public WalkerBody {
public:
    void setEntityPosition(int, VESK::Common::Math::Vec3<float> const& position) override { mPosition = position; }
    void setEntityRotation(int, float rotation) override { mRotation = rotation; }
    VESK::Common::Math::Vec3<float> getEntityPosition(int) override { return mPosition; }
    float getEntityRotation(int) override { return mRotation; }
    unsigned int getEntitiesInGeom(VESK::VeskMove2::GeomData<int>*) override { return 0; }
    void commandFinished(int, VESK::VeskMove2::MoveCommand*) override { mArrived = true; }
    void commandEnded(int, VESK::VeskMove2::MoveCommand*, int status) override {
        mEnded = true;
        mEndStatus = status;
    }
    int getEntityTypeID(int) override { return 0; }
    VESK::VeskMove2::Geom* getEntityHardSize(int) override { return &mBody; }
    VESK::VeskMove2::Geom* getEntitySoftSize(int) override { return &mBody; }

    VESK::Common::Math::Vec3<float> mPosition;
    float mRotation = 0.0f;
    bool mArrived = false;
    bool mEnded = false;
    int mEndStatus = 0;
    VESK::VeskMove2::GeomCircle mBody{VESK::Common::Math::Vec3<float>(), 0.4f};
};

/// What became of one walk.
struct WalkOutcome {
    enum Kind { ARRIVED, ENDED, WALKING };
    Kind kind = WALKING;
    int status = 0;  ///< the MoveStatus of an ended walk
    VESK::Common::Math::Vec3<float> position;
    float seconds = 0.0f;  ///< game time walked

    char const* name() const { return kind == ARRIVED ? "arrived" : (kind == ENDED ? "ended" : "walking"); }
};

/// Walks the entity of `host` (the library's callback) from `start` to `goal` over `mesh` with
/// the movement configuration file `config`; `frame`, when given, runs after every frame.
/// False, with nothing walked, when the configuration is refused.
template <class Frame>
bool walk(WalkHost& host, VESK::Map::NavMeshContainer const& mesh, std::string const& config,
          VESK::Common::Math::Vec3<float> const& start, VESK::Common::Math::Vec3<float> const& goal,
          WalkOutcome& outcome, Frame frame) {
    unsigned int const limitMs = 600000;
    unsigned int const frameMs = 33;
    host.mPosition = start;
    host.mRotation = 0.0f;
    host.mArrived = false;
    host.mEnded = false;
    host.mEndStatus = 0;
    if (!VESK::VeskMove2::Interface::initMovement(config.c_str(), &mesh)) {
        return false;
    }
    VESK::VeskMove2::Interface::registerEntity(1, 0);
    VESK::VeskMove2::Interface::setCommand(VESK::VeskMove2::MoveCommandPosition(goal, 1, -1.0f));
    unsigned int now = 0;
    for (; now < limitMs && !host.mArrived && !host.mEnded; now += frameMs) {
        VESK::VeskMove2::Interface::update(now, frameMs, 1000);
        frame(now);
    }
    VESK::VeskMove2::Interface::closeMovement();
    outcome.kind = host.mArrived ? WalkOutcome::ARRIVED : (host.mEnded ? WalkOutcome::ENDED : WalkOutcome::WALKING);
    outcome.status = host.mEndStatus;
    outcome.position = host.mPosition;
    outcome.seconds = static_cast<float>(now) / 1000.0f;
    return true;
}

inline bool walk(WalkHost& host, VESK::Map::NavMeshContainer const& mesh, std::string const& config,
                 VESK::Common::Math::Vec3<float> const& start, VESK::Common::Math::Vec3<float> const& goal,
                 WalkOutcome& outcome) {
    return walk(host, mesh, config, start, goal, outcome, [](unsigned int) {});
}

/// Every node of the mesh's largest connected part (NavMeshContainer::getConnectedComponentID),
/// in sector and node order.
inline std::vector<VESK::Map::GlobalNodeID> largestPart(VESK::Map::NavMeshContainer const& mesh) {
    std::map<uint32_t, std::vector<VESK::Map::GlobalNodeID>> parts;
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        VESK::Map::NavMeshSector const* sector = mesh.getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            VESK::Map::GlobalNodeID const node(s, n);
            parts[mesh.getConnectedComponentID(node)].push_back(node);
        }
    }
    std::vector<VESK::Map::GlobalNodeID> largest;
    for (auto const& part : parts) {
        if (part.second.size() > largest.size()) {
            largest = part.second;
        }
    }
    return largest;
}

}  // namespace VeskTest

#endif
