#include "veskmove2/support/movementtest.h"

#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movecommandidle.h>
#include <vesk/veskmove2/movecommandwait.h>
#include <vesk/veskmove2/resourceinterface.h>

#include <gtest/gtest.h>

using VESK::Common::Math::Vec2;
using namespace VESK::VeskMove2;

namespace {

struct EntityRecord : VeskTest::StartedMovementLibrary {};

}  // namespace

TEST_F(EntityRecord, StartsWithoutEntityCommandsOrNodeUnderMovementControl) {
    EntityInfo* record = new (ResourceInterface::getInstance()->getResourceAllocator()) EntityInfo(true);
    EXPECT_EQ(-1, record->mFormationID);
    EXPECT_EQ(nullptr, record->mTypeInfo);
    EXPECT_EQ(Vec2<float>(0.0f, 0.0f), record->mVelocity);
    EXPECT_EQ(-1, record->mPathID);
    EXPECT_EQ(nullptr, record->mIdleActuator);
    EXPECT_EQ(nullptr, record->mCurrentActuator);
    EXPECT_EQ(nullptr, record->mCurrentCommand);
    EXPECT_EQ(-1, record->mTypeID);
    EXPECT_EQ(-1, record->mEntityID);
    EXPECT_TRUE(record->mCommandQueue.empty());
    EXPECT_EQ(nullptr, record->mIdleCommand);
    EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(record->mNodeID));
    EXPECT_FALSE(record->mSmoothingStarted);
    EXPECT_TRUE(record->mIsLeader);
    EXPECT_TRUE(record->mUnderControl);
    ASSERT_NE(nullptr, record->mMotionSlice);
    EXPECT_EQ(Vec2<float>(1.0f, 0.0f), record->mMotionSlice->mReference);
    EXPECT_EQ(record->getAllocator(), record->mMotionSlice->getAllocator());
    EXPECT_EQ(GameInterface::getInstance(), record->mGameInterface);
    EXPECT_TRUE(record->mSearchConfig.isNull());
    for (EntityInfo::RotationSample const& sample : record->mRotationHistory) {
        EXPECT_EQ(0.0f, sample.mCos);
        EXPECT_EQ(0.0f, sample.mSin);
        EXPECT_EQ(0u, sample.mTime);
    }
    EXPECT_EQ(0u, record->mHistoryIndex);

    // The record owns its commands: deleting it deletes them (the sanitizer run sees leaks).
    record->mIdleCommand = static_cast<MoveCommandIdle*>(MoveCommandIdle(4).clone());
    record->mCurrentCommand = MoveCommandWait(100, 4).clone();
    record->mCommandQueue.push_back(MoveCommandWait(200, 4).clone());
    delete record;
}
