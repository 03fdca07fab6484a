/*
 * Builds the courtyard mesh by hand and stands entities on it. Nine rectangles are added as nodes
 * and linked where their sides touch, and the finished container belongs to the Courtyard that
 * asked for it. The fixture starts the library first and then sets up movement on that container,
 * after which place() keeps the host's pose and the entity's node in step.
 */
#include "veskmove2/support/courtyard.h"

#include <vesk/veskmove2/entitymanager.h>

namespace VeskTest {

using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;

// Before C++17 a static constexpr member also needs a definition outside its class once it is
// bound to a reference. The values stay in the header.
constexpr MeshNode Courtyard::W_LOW;
constexpr MeshNode Courtyard::W_MID;
constexpr MeshNode Courtyard::W_HIGH;
constexpr MeshNode Courtyard::S;
constexpr MeshNode Courtyard::N;
constexpr MeshNode Courtyard::E_LOW;
constexpr MeshNode Courtyard::E_MID;
constexpr MeshNode Courtyard::E_HIGH;
constexpr MeshNode Courtyard::ISLAND;

namespace {

// Edges of rectangle(): 0 the side x = x0, 1 the side y = y1, 2 the side x = x1, 3 the side y = y0.
constexpr uint32_t LOW_X = 0;
constexpr uint32_t HIGH_Y = 1;
constexpr uint32_t HIGH_X = 2;
constexpr uint32_t LOW_Y = 3;

VESK::Map::NavMeshContainer* build() {
    HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(28, 10)), 100.0f);
    builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
    builder.addSurfaceType("ground", Courtyard::GROUND);
    struct Node {
        MeshNode node;
        float x0, y0, x1, y1;
    };
    for (Node const& n :
         {Node{Courtyard::W_LOW, 0, 0, 8, 3}, Node{Courtyard::W_MID, 0, 3, 8, 7}, Node{Courtyard::W_HIGH, 0, 7, 8, 10},
          Node{Courtyard::S, 8, 0, 12, 3}, Node{Courtyard::N, 8, 7, 12, 10}, Node{Courtyard::E_LOW, 12, 0, 20, 3},
          Node{Courtyard::E_MID, 12, 3, 20, 7}, Node{Courtyard::E_HIGH, 12, 7, 20, 10},
          Node{Courtyard::ISLAND, 24, 2, 28, 6}}) {
        // The builder numbers the nodes as they are added, so this list must keep the order of the
        // constants, W_LOW as 0 up to ISLAND as 8. The expectation reports a node whose number
        // differs.
        EXPECT_EQ(n.node.node, builder.addNode(0, rectangle(n.x0, n.y0, n.x1, n.y1, 0), 0, Courtyard::GROUND).node);
    }
    // Each link names the shared side from both nodes: HIGH_Y of W_LOW and LOW_Y of W_MID are both
    // y = 3. ISLAND appears in no link, which keeps it out of reach.
    builder.link(Courtyard::W_LOW, HIGH_Y, Courtyard::W_MID, LOW_Y);
    builder.link(Courtyard::W_MID, HIGH_Y, Courtyard::W_HIGH, LOW_Y);
    builder.link(Courtyard::E_LOW, HIGH_Y, Courtyard::E_MID, LOW_Y);
    builder.link(Courtyard::E_MID, HIGH_Y, Courtyard::E_HIGH, LOW_Y);
    builder.link(Courtyard::W_LOW, HIGH_X, Courtyard::S, LOW_X);
    builder.link(Courtyard::S, HIGH_X, Courtyard::E_LOW, LOW_X);
    builder.link(Courtyard::W_HIGH, HIGH_X, Courtyard::N, LOW_X);
    builder.link(Courtyard::N, HIGH_X, Courtyard::E_HIGH, LOW_X);
    return builder.build();
}

}  // namespace

Courtyard::Courtyard() : container(build()) {}

Courtyard::~Courtyard() { delete container; }

void MovementOnCourtyard::SetUp() {
    // This calls the set-up of StartedMovementLibrary by name, not that of the direct base
    // MovementOnMesh, and then sets up movement on the courtyard.
    StartedMovementLibrary::SetUp();
    setUpMovement(mesh.container);
}

void MovementOnCourtyard::place(int entityID, float x, float y, float rotation) {
    Vec3<float> const position(x, y, 0.0f);
    callback->positions[entityID] = position;
    callback->rotations[entityID] = rotation;
    // An entity that is not registered yet gets only its host position and rotation, so place()
    // may be called before registration.
    if (entities->getEntity(entityID) != nullptr) {
        entities->setEntityNodeID(entityID, mesh.container->searchNode(position));
    }
}

}  // namespace VeskTest
