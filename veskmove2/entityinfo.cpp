#include <vesk/common/memory/checkednew.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movecommand.h>
#include <vesk/veskmove2/movecommandidle.h>

namespace VESK {
namespace VeskMove2 {

EntityInfo::EntityInfo(bool isLeader)
    : mFormationID(-1),
      mTypeInfo(nullptr),
      mPathID(-1),
      mIdleActuator(nullptr),
      mCurrentActuator(nullptr),
      mCurrentCommand(nullptr),
      mTypeID(-1),
      mEntityID(-1),
      mCommandQueue(getAllocatorOrTemp()),
      mCommandManager(nullptr),
      mIdleCommand(nullptr),
      mNodeID(Map::GlobalNodeID::INVALID_NODEID),
      mSmoothingStarted(false),
      mIsLeader(isLeader),
      mUnderControl(true),
      mMotionSlice(nullptr),
      mGameInterface(GameInterface::getInstance()),
      mRotationHistory(),
      mHistoryIndex(0) {
    mMotionSlice = Common::Memory::checkedNew(
        new (getAllocatorOrTemp()) InverseMotionSlice(Common::Math::Vec2<float>(1.0f, 0.0f)));
}

EntityInfo::~EntityInfo() {
    for (MoveCommand* command : mCommandQueue) {
        delete command;
    }
    delete mCurrentCommand;
    delete mIdleCommand;
    delete mMotionSlice;
}

}  // namespace VeskMove2
}  // namespace VESK
