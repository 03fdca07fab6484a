#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/resourceinterface.h>

#include <gtest/gtest.h>

using VESK::VeskMove2::EntityManager;
using VESK::VeskMove2::GameInterface;
using VESK::VeskMove2::Movement;
using VESK::VeskMove2::ResourceInterface;

namespace {

struct MovementCore : VeskTest::StartedMovementLibrary {
    void SetUp() override {
        StartedMovementLibrary::SetUp();
        Movement::createInstance(ResourceInterface::getInstance()->getResourceAllocator());
        movement = Movement::getInstance();
    }
    void TearDown() override {
        Movement::destroyInstance();
        StartedMovementLibrary::TearDown();
    }

    VeskTest::SmallMesh mesh;
    Movement* movement = nullptr;
};

}  // namespace

TEST_F(MovementCore, SetUpRemembersTheMeshAndMakesTheRegistry) {
    EXPECT_EQ(nullptr, movement->getNavMesh());
    EXPECT_EQ(2, movement->getMainUpAxis());
    EXPECT_EQ(nullptr, movement->getEntityManager());

    movement->setUp(mesh.container);
    EXPECT_EQ(mesh.container, movement->getNavMesh());
    EXPECT_EQ(mesh.container->getMainAxis(), movement->getMainUpAxis());
    EXPECT_EQ(GameInterface::getInstance(), movement->getGameInterface());
    EntityManager* entities = movement->getEntityManager();
    ASSERT_NE(nullptr, entities);
    EXPECT_EQ(movement->getAllocator(), entities->getAllocator());
    EXPECT_EQ(GameInterface::getInstance(), entities->mGameInterface);

    // A second set-up replaces the managers; what they held goes with them.
    VeskTest::registerEntity(1, 0);
    movement->setUp(mesh.container);
    EXPECT_NE(nullptr, movement->getEntityManager());
    EXPECT_EQ(nullptr, movement->getEntityManager()->getEntity(1));

    movement->tearDown();
    EXPECT_EQ(nullptr, movement->getEntityManager());
    EXPECT_EQ(nullptr, movement->getNavMesh());
    movement->tearDown();  // nothing left to tear down
}

TEST_F(MovementCore, SetUpWithoutAMeshAssertsAndSetsNothingUp) {
    movement->setUp(nullptr);
    EXPECT_EQ("navMesh != nullptr\nError Message: The movement core needs a navigation mesh",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(nullptr, movement->getEntityManager());
}

TEST_F(MovementCore, StepClockHoldsTheEndAndLengthOfTheSubStep) {
    EXPECT_EQ(0u, movement->getCurrentTime());
    EXPECT_EQ(0.0f, movement->getStepLength());
    movement->setStepClock(1100, 0.1f);
    EXPECT_EQ(1100u, movement->getCurrentTime());
    EXPECT_EQ(0.1f, movement->getStepLength());
}
