// veskmove2: one entity walks over a navigation mesh to a goal, answered by a host callback.
//     use_move2 level.navmesh movement.xml
#include <vesk/common/interface.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmeshserializer.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movecommandposition.h>

#include <cstdio>
#include <memory>

using namespace VESK;
using Common::Math::Vec3;

// The host's side: where its one entity is, what it is, and what became of its command.
class Host : public VeskMove2::Callback {
public:
    void setEntityPosition(int, Vec3<float> const& position) override { mPosition = position; }
    void setEntityRotation(int, float rotation) override { mRotation = rotation; }
    Vec3<float> getEntityPosition(int) override { return mPosition; }
    float getEntityRotation(int) override { return mRotation; }
    unsigned int getEntitiesInGeom(VeskMove2::GeomData<int>*) override { return 0; }  // no others
    void commandFinished(int, VeskMove2::MoveCommand*) override { mArrived = true; }
    void commandEnded(int, VeskMove2::MoveCommand*, int) override { mGaveUp = true; }
    void sendReport(VeskMove2::MoveReport*) override {}
    int getEntityTypeID(int) override { return 0; }  // a type of the configuration
    VeskMove2::Geom* getEntityHardSize(int) override { return &mBody; }  // the library copies it
    VeskMove2::Geom* getEntitySoftSize(int) override { return &mBody; }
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
    VeskMove2::GeomCircle mBody{Vec3<float>(), 0.4f};
};

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    Common::Interface::initLibrary();
    Map::Interface::initLibrary();  // the path searches take their memory from it
    Host* host = new Host();        // the library holds it from here on
    VeskMove2::Interface::initLibrary(Common::SharedPtr<VeskMove2::Callback>(host));
    std::unique_ptr<Map::NavMeshContainer> mesh(Map::NavMeshSerializer::readNavMesh(argv[1], "default", true, 65536));
    int result = 1;
    if (mesh && VeskMove2::Interface::initMovement(argv[2], mesh.get())) {
        Map::NavMeshSector const* first = mesh->getSector(0);
        Map::NavMeshSector const* last = mesh->getSector(mesh->getNumSectors() - 1);
        host->mPosition = first->getNodeMiddlePoint(0);
        VeskMove2::Interface::registerEntity(1, 0);
        VeskMove2::Interface::setCommand(VeskMove2::MoveCommandPosition(last->getNodeMiddlePoint(0), 1, -1.0f));
        for (unsigned int now = 0; now < 60000 && !host->mArrived && !host->mGaveUp; now += 33) {
            VeskMove2::Interface::update(now, 33, 1000);  // every frame: time in ms, longest step, path budget
        }
        std::printf("%s at %.1f %.1f %.1f\n", host->mArrived ? "arrived" : "stopped", host->mPosition.mX,
                    host->mPosition.mY, host->mPosition.mZ);
        result = host->mArrived ? 0 : 1;
        VeskMove2::Interface::closeMovement();
    }
    VeskMove2::Interface::closeLibrary();
    mesh.reset();  // after the movement that uses it
    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    return result;
}
