#ifndef VESK_TESTS_VESKMOVE2_SUPPORT_COURTYARD_H
#define VESK_TESTS_VESKMOVE2_SUPPORT_COURTYARD_H

// The mesh of the steering tests: a walled floor around a hole, and an island out of reach.

#include "map/support/handbuiltmesh.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/common/math/vec3.h>

namespace VeskTest {

/// Nine nodes in one sector, +z up, height 0, all of height class 0 and surface GROUND,
/// seen from above (x to the right, y up):
///
///     y=10 +-----------+------+-----------+
///          |  W_HIGH   |  N   |  E_HIGH   |      +--------+
///     y=7  +-----------+------+-----------+      | ISLAND |  y 2 .. 6
///          |  W_MID    | HOLE |  E_MID    |      +--------+
///     y=3  +-----------+------+-----------+      x 24 .. 28
///          |  W_LOW    |  S   |  E_LOW    |
///     y=0  +-----------+------+-----------+
///          x=0         8      12          20
///
/// Neighbours touch along whole sides; every other side is a wall: the outer border, the
/// four sides of the hole and the island's border. The one character "walker" is 1.0 high
/// and jumps 0.3 and falls 1.0.
struct Courtyard {
    static constexpr uint16_t GROUND = 1;
    static constexpr MeshNode W_LOW{0, 0};
    static constexpr MeshNode W_MID{0, 1};
    static constexpr MeshNode W_HIGH{0, 2};
    static constexpr MeshNode S{0, 3};
    static constexpr MeshNode N{0, 4};
    static constexpr MeshNode E_LOW{0, 5};
    static constexpr MeshNode E_MID{0, 6};
    static constexpr MeshNode E_HIGH{0, 7};
    static constexpr MeshNode ISLAND{0, 8};

    Courtyard();
    ~Courtyard();
    Courtyard(Courtyard const&) = delete;
    Courtyard& operator=(Courtyard const&) = delete;

    VESK::Map::NavMeshContainer* container;
};

/// The movement core on the courtyard, with helpers that stand entities on it.
class MovementOnCourtyard : public MovementOnMesh {
protected:
    void SetUp() override;

    /// The host's position of `entityID` becomes (x, y, 0) and its rotation `rotation`; a
    /// registered entity is found on the node under it, as the movement frame finds it.
    void place(int entityID, float x, float y, float rotation = 0.0f);

    Courtyard mesh;
};

}  // namespace VeskTest

#endif
