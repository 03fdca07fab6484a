// Reads arbitrary bytes as the movement configuration file (through the host's file
// callback) and starts movement with it on the small two-sector mesh. An accepted
// configuration is used: entities of types 1 and 2 are registered and, a few frames each,
// sent to a goal (then a wait), to follow, intercept and evade each other, and formed into
// a group led by entity 10; the host senses both of them and an entity it never registered
// wherever it is asked.

#include "../support/memoryfileio.h"
#include "fuzzsupport.h"

#include <vesk/common/library.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmeshserializer.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/geom/geomdata.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movecommandevade.h>
#include <vesk/veskmove2/movecommandfollow.h>
#include <vesk/veskmove2/movecommandintercept.h>
#include <vesk/veskmove2/movecommandposition.h>
#include <vesk/veskmove2/movecommandwait.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

using namespace VESK::Common;
using VESK::Common::Math::Vec3;
using MoveInterface = VESK::VeskMove2::Interface;

namespace {

// A host that keeps its entities' positions and rotations and describes every type alike.
class Host : public VESK::VeskMove2::Callback {
public:
    void setEntityPosition(int entityID, Vec3<float> const& position) override { mPositions[entityID] = position; }
    void setEntityRotation(int entityID, float rotation) override { mRotations[entityID] = rotation; }
    Vec3<float> getEntityPosition(int entityID) override { return mPositions[entityID]; }
    float getEntityRotation(int entityID) override { return mRotations[entityID]; }
    unsigned int getEntitiesInGeom(VESK::VeskMove2::GeomData<int>* query) override {
        for (int entityID : {1, 2, 7}) {
            query->insertData(mPositions[entityID], entityID);
        }
        return 3;
    }
    void commandFinished(int, VESK::VeskMove2::MoveCommand*) override {}
    void commandEnded(int, VESK::VeskMove2::MoveCommand*, int) override {}
    void sendReport(VESK::VeskMove2::MoveReport*) override {}
    int getEntityTypeID(int) override { return 1; }
    VESK::VeskMove2::Geom* getEntityHardSize(int) override { return &mSize; }
    VESK::VeskMove2::Geom* getEntitySoftSize(int) override { return &mSize; }
    int getEntityPriority(int) override { return 1; }
    float getEntityMaxSpeed(int) override { return 2.0f; }
    float getEntityMaxRotationSpeed(int) override { return 3.0f; }
    float getEntityMaxAcceleration(int) override { return 1.0f; }
    float getEntityMaxBreak(int) override { return 4.0f; }
    void drawLine(int, Vec3<float> const&, Vec3<float> const&, float, float, float) override {}
    void beginStep() override {}

    void reset() {
        mPositions = {{1, Vec3<float>(2.0f, 2.0f, 0.0f)}, {2, Vec3<float>(7.0f, 2.0f, 0.0f)}};
        mRotations.clear();
    }

private:
    std::map<int, Vec3<float>> mPositions;
    std::map<int, float> mRotations;
    VESK::VeskMove2::GeomCircle mSize{Vec3<float>(), 0.4f};
};

Host* gHost = nullptr;
// The configuration file "movement.xml": the current input.
VeskTest::MemoryFileIO* gFiles = nullptr;
VESK::Map::NavMeshContainer* gMesh = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    VESK::Map::Interface::initLibrary();
    gHost = new Host();
    MoveInterface::initLibrary(SharedPtr<VESK::VeskMove2::Callback>(gHost),
                               SharedPtr<Callback::FileIOCallback>(gFiles = new VeskTest::MemoryFileIO()));
    std::ifstream meshFile(VESK_FUZZ_MOVEMENT_MESH, std::ios::binary);
    std::vector<char> meshBytes((std::istreambuf_iterator<char>(meshFile)), std::istreambuf_iterator<char>());
    gMesh = VESK::Map::NavMeshSerializer::readNavMesh(static_cast<void const*>(meshBytes.data()),
                                                      static_cast<uint32_t>(meshBytes.size()),
                                                      "default", true);
    if (gMesh == nullptr) {
        std::abort();  // the seed mesh itself must read
    }
    std::atexit([] {
        MoveInterface::closeLibrary();
        delete gMesh;
        VESK::Map::Interface::closeLibrary();
    });
    return 0;
}

namespace {

// Gives each of entities 1 and 2 the command that `command` makes for it (the other entity's
// ID as second argument), then runs frames of 100 ms up to 300 ms ahead of `time`.
void commandBoth(unsigned int& time, std::function<void(int, int)> const& command) {
    for (int entityID = 1; entityID <= 2; ++entityID) {
        try {
            command(entityID, 3 - entityID);
        }
        VESK_FUZZ_CATCH
    }
    try {
        for (unsigned int end = time + 300; time < end;) {
            time += 100;
            MoveInterface::update(time, 50, 200);
        }
    }
    VESK_FUZZ_CATCH
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    using namespace VESK::VeskMove2;
    gFiles->files["movement.xml"].assign(reinterpret_cast<char const*>(data), size);
    gHost->reset();
    try {
        if (MoveInterface::initMovement("movement.xml", gMesh)) {
            unsigned int time = 1000;
            commandBoth(time, [](int entityID, int) {
                MoveInterface::registerEntity(entityID, entityID);
                MoveInterface::setCommand(MoveCommandPosition(Vec3<float>(17.0f, 3.0f, 0.5f), entityID, 0.5f));
                MoveInterface::queueCommandBack(MoveCommandWait(150, entityID));
            });
            commandBoth(time, [](int entityID, int other) {
                MoveInterface::setCommand(MoveCommandFollow(entityID, other, 1.0f));
            });
            commandBoth(time, [](int entityID, int other) {
                MoveInterface::setCommand(MoveCommandIntercept(entityID, other, 0.5f));
            });
            commandBoth(time, [](int entityID, int other) {
                MoveInterface::setCommand(MoveCommandEvade(entityID, other, 3.0f));
            });
            commandBoth(time, [](int entityID, int) {
                if (entityID == 1) {
                    Container::Vector<int> members(Library::getTempAlloc());
                    members.push_back(1);
                    members.push_back(2);
                    MoveInterface::registerFormation(10, 1, members, 1u);
                }
            });
        }
    }
    VESK_FUZZ_CATCH
    MoveInterface::closeMovement();
    return 0;
}
