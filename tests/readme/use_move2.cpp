// veskmove2: one entity walks over a navigation mesh to a goal, answered by a host callback.
//     use_move2 level.navmesh movement.xml
#include <vesk/common/debug/logmanager.h>
#include <vesk/common/debug/logrecord.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/interface.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmeshserializer.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movecommandposition.h>

#include <cstdint>
#include <cstdio>
#include <memory>

using namespace VESK;
using Common::Math::Vec3;

// Game time the walk may take, milliseconds.
unsigned int const TIME_LIMIT_MS = 600000;

// The kit says why a call failed, and why a command ended, in log records, which reach the
// listeners a host registers: this one prints them.
class PrintRecords : public Common::Debug::LogListener {
public:
    void receiveLog(Common::Debug::LogRecord const& record) override {
        std::fprintf(stderr, "%s\n", record.message.getCString());
    }
};

// The host's side: where its one entity is, what it is, and what became of its command.
class Host : public VeskMove2::Callback {
public:
    void setEntityPosition(int, Vec3<float> const& position) override { mPosition = position; }
    void setEntityRotation(int, float rotation) override { mRotation = rotation; }
    Vec3<float> getEntityPosition(int) override { return mPosition; }
    float getEntityRotation(int) override { return mRotation; }
    unsigned int getEntitiesInGeom(VeskMove2::GeomData<int>*) override { return 0; }  // no others
    void commandFinished(int, VeskMove2::MoveCommand*) override { mArrived = true; }
    // The walk cannot go on: no path (MOVE_STATUS_NO_PATH also when the entity came no
    // nearer its goal for a while, before and after planning again); a Warning says why.
    void commandEnded(int, VeskMove2::MoveCommand*, int status) override {
        mGaveUp = true;
        mEndStatus = status;
    }
    void sendReport(VeskMove2::MoveReport*) override {}
    int getEntityTypeID(int) override { return 0; }  // a type of the configuration
    VeskMove2::Geom* getEntityHardSize(int) override { return &mBody; }  // the library copies it
    // The room around the body that avoidance keeps clear of others: about twice the body.
    VeskMove2::Geom* getEntitySoftSize(int) override { return &mRoom; }
    int getEntityPriority(int) override { return 1; }
    float getEntityMaxSpeed(int) override { return 2.0f; }  // m/s
    float getEntityMaxRotationSpeed(int) override { return 4.0f; }
    float getEntityMaxAcceleration(int) override { return 2.0f; }
    float getEntityMaxBreak(int) override { return 4.0f; }
    void drawLine(int, Vec3<float> const&, Vec3<float> const&, float, float, float) override {}
    void beginStep() override {}

    Vec3<float> mPosition;
    float mRotation = 0.0f;
    bool mArrived = false;
    bool mGaveUp = false;
    int mEndStatus = 0;  // why it gave up: a VeskMove2::MoveStatus
    VeskMove2::GeomCircle mBody{Vec3<float>(), 0.4f};
    VeskMove2::GeomCircle mRoom{Vec3<float>(), 0.8f};
};

// The first node of the mesh and the last one joined to it: a sector may hold no node, and a
// level may hold parts that nothing joins. False when the mesh holds no node.
bool findEnds(Map::NavMeshContainer const& mesh, Map::GlobalNodeID& start, Map::GlobalNodeID& goal) {
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        Map::NavMeshSector const* sector = mesh.getSector(s);  // null when the sector holds nothing
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            Map::GlobalNodeID const node(s, n);
            if (!start.isValid()) {
                start = node;
            }
            if (!mesh.isNotConnected(start, node)) {
                goal = node;
            }
        }
    }
    return start.isValid();
}

// Starts movement on `mesh` with the configuration file `config`; false, having said why, when
// the file is refused or cannot be read.
bool startMovement(char const* config, Map::NavMeshContainer const* mesh) {
    try {
        if (VeskMove2::Interface::initMovement(config, mesh)) {
            return true;
        }
        std::fprintf(stderr, "the movement configuration %s was refused\n", config);
    } catch (Common::Exceptions::Exception* e) {  // the reader's: XML syntax, unknown words
        std::fprintf(stderr, "the movement configuration %s was refused: %s\n", config, e->mMessage.getCString());
        delete e;
        VeskMove2::Interface::closeMovement();  // the reader leaves movement in place
    }
    return false;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: use_move2 level.navmesh movement.xml\n");
        return 2;
    }
    Common::Interface::initLibrary();
    PrintRecords records;
    Common::Debug::LogManager::getInstance()->addLogListener(&records,
                                                             Common::Debug::LT_WARNING | Common::Debug::LT_ERROR);
    Map::Interface::initLibrary();  // the path searches take their memory from it
    Host* host = new Host();        // the library holds it from here on
    VeskMove2::Interface::initLibrary(Common::SharedPtr<VeskMove2::Callback>(host));
    std::unique_ptr<Map::NavMeshContainer> mesh(Map::NavMeshSerializer::readNavMesh(argv[1], "default", true, 65536));
    Map::GlobalNodeID start, goal;
    int result = 1;
    if (!mesh) {
        std::fprintf(stderr, "cannot read the mesh %s\n", argv[1]);
    } else if (!findEnds(*mesh, start, goal)) {
        std::fprintf(stderr, "the mesh %s holds no node\n", argv[1]);
    } else if (startMovement(argv[2], mesh.get())) {
        host->mPosition = mesh->getNodeMiddlePoint(start);
        VeskMove2::Interface::registerEntity(1, 0);
        VeskMove2::Interface::setCommand(VeskMove2::MoveCommandPosition(mesh->getNodeMiddlePoint(goal), 1, -1.0f));
        unsigned int now = 0;
        for (; now < TIME_LIMIT_MS && !host->mArrived && !host->mGaveUp; now += 33) {
            VeskMove2::Interface::update(now, 33, 1000);  // every frame: time in ms, longest step, path budget
        }
        Vec3<float> const& at = host->mPosition;
        if (host->mArrived) {
            std::printf("arrived at %.1f %.1f %.1f after %.1f s\n", at.mX, at.mY, at.mZ, now / 1000.0);
            result = 0;
        } else if (host->mGaveUp) {
            std::fprintf(stderr, "stopped at %.1f %.1f %.1f: the command ended with MoveStatus %d\n", at.mX, at.mY,
                         at.mZ, host->mEndStatus);
        } else {
            std::fprintf(stderr, "still walking at %.1f %.1f %.1f after %u s\n", at.mX, at.mY, at.mZ,
                         TIME_LIMIT_MS / 1000);
        }
        VeskMove2::Interface::closeMovement();
    }
    VeskMove2::Interface::closeLibrary();
    mesh.reset();  // after the movement that uses it
    Map::Interface::closeLibrary();
    Common::Debug::LogManager::getInstance()->removeLogListener(&records);
    Common::Interface::closeLibrary();
    return result;
}
