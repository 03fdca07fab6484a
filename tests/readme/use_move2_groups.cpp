// veskmove2: a follower and a formation. A walker crosses the mesh and comes back with a
// follower 2 m behind it, which makes way when the walker turns toward it; three members keep
// a rectangle around a virtual leader that crosses the other way. The library's entity store
// keeps every position and answers the sensing questions.
//     use_move2_groups level.navmesh movement.xml
#include <vesk/common/container/vector.h>
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmeshserializer.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/entitymanager/veskentitymanagerinterface.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movecommandfollow.h>
#include <vesk/veskmove2/movecommandposition.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

using namespace VESK;
using Common::Math::Vec3;
using Store = VeskMove2::VESKEntityManagerInterface;
using Move = VeskMove2::Interface;

// Entity types of examples/crowd_demo/movement.xml.
enum Type { WALKER = 0, MEMBER = 3, LEADER = 4, FOLLOWER = 5 };

// The host's side, kept in the library's entity store: bodies of radius 0.4 m kept 0.8 m
// clear of each other (the soft size), the leader a point.
class Host : public VeskMove2::Callback {
public:
    void setEntityPosition(int id, Vec3<float> const& position) override { Store::setEntityPosition(id, position); }
    void setEntityRotation(int id, float rotation) override { Store::setEntityRotation(id, rotation); }
    Vec3<float> getEntityPosition(int id) override {
        Vec3<float> position;
        Store::getEntityPosition(id, position);
        return position;
    }
    float getEntityRotation(int id) override { return Store::getEntityRotation(id); }
    unsigned int getEntitiesInGeom(VeskMove2::GeomData<int>* query) override { return Store::getEntitiesInGeom(query); }
    void commandFinished(int id, VeskMove2::MoveCommand*) override { done.insert(id); }
    void commandEnded(int id, VeskMove2::MoveCommand*, int) override {  // a Warning says why
        done.insert(id);
        failed = true;
    }
    void sendReport(VeskMove2::MoveReport*) override {}
    int getEntityTypeID(int id) override { return types[id]; }
    VeskMove2::Geom* getEntityHardSize(int id) override { return types[id] == LEADER ? &mPoint : &mBody; }
    VeskMove2::Geom* getEntitySoftSize(int id) override { return types[id] == LEADER ? &mPoint : &mClear; }
    int getEntityPriority(int) override { return 1; }
    float getEntityMaxSpeed(int) override { return 2.0f; }  // m/s
    float getEntityMaxRotationSpeed(int) override { return 4.0f; }
    float getEntityMaxAcceleration(int) override { return 2.0f; }
    float getEntityMaxBreak(int) override { return 4.0f; }
    void drawLine(int, Vec3<float> const&, Vec3<float> const&, float, float, float) override {}
    void beginStep() override {}

    // Registers an entity of `type` at `at` in the store and, but for a leader, in movement.
    int add(Type type, Vec3<float> const& at) {
        int const id = Store::registerEntity(at);
        types[id] = type;
        if (type != LEADER) {
            Move::registerEntity(id, type);
        }
        return id;
    }

    std::map<int, int> types;
    std::set<int> done;  // whose command finished or ended this frame
    bool failed = false;

private:
    VeskMove2::GeomCircle mBody{Vec3<float>(), 0.4f};  // the library copies these
    VeskMove2::GeomCircle mClear{Vec3<float>(), 0.8f};
    VeskMove2::GeomCircle mPoint{Vec3<float>(), 0.0f};
};

float apart(int a, int b) {
    Vec3<float> p, q;
    Store::getEntityPosition(a, p);
    Store::getEntityPosition(b, q);
    return (p - q).getLength();
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: use_move2_groups level.navmesh movement.xml\n");
        return 2;
    }
    Common::Interface::initLibrary();
    Map::Interface::initLibrary();
    Host* host = new Host();  // the library holds it from here on
    Move::initLibrary(Common::SharedPtr<VeskMove2::Callback>(host));
    std::unique_ptr<Map::NavMeshContainer> mesh(Map::NavMeshSerializer::readNavMesh(argv[1], "default", true, 65536));
    // The two ends: the first node, and the last one joined to it.
    Map::GlobalNodeID west, east;
    for (uint32_t s = 0; mesh && s < mesh->getNumSectors(); ++s) {
        Map::NavMeshSector const* sector = mesh->getSector(s);  // null when the sector holds nothing
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            Map::GlobalNodeID const node(s, n);
            west = west.isValid() ? west : node;
            east = mesh->isNotConnected(west, node) ? east : node;
        }
    }
    int result = 1;
    if (!west.isValid() || !Move::initMovement(argv[2], mesh.get()) || !Store::init(mesh.get())) {
        std::fprintf(stderr, "no mesh with a node in %s, or the configuration %s was refused\n", argv[1], argv[2]);
    } else {
        Vec3<float> const ends[2] = {mesh->getNodeMiddlePoint(west), mesh->getNodeMiddlePoint(east)};
        int const walker = host->add(WALKER, ends[0]);
        int const follower = host->add(FOLLOWER, ends[0]);  // steps off the walker at once
        Move::setCommand(VeskMove2::MoveCommandFollow(follower, walker, 2.0f));  // 2 m behind
        Common::Container::Vector<int> members(Common::Library::getTempAlloc());
        for (int i = 0; i < 3; ++i) {
            members.push_back(host->add(MEMBER, ends[1]));
        }
        int const leader = host->add(LEADER, ends[1]);
        Move::registerFormation(leader, LEADER, members, "block");  // each member FOLLOWs the leader
        int legs = 0;
        unsigned int now = 0;
        for (int leg = 0; leg < 2 && !host->failed; ++leg) {  // there and back
            Move::setCommand(VeskMove2::MoveCommandPosition(ends[1 - leg], walker, -1.0f));
            Move::setCommand(VeskMove2::MoveCommandPosition(ends[leg], leader, -1.0f));
            std::set<int> arrived;
            for (unsigned int t = 0; t < 120000 && arrived.size() < 2 && !host->failed; t += 33, now += 33) {
                Move::update(now, 33, 1000);
                arrived.insert(host->done.begin(), host->done.end());
                host->done.clear();
            }
            for (int t = 0; t < 5000; t += 33, now += 33) {  // the others catch up
                Move::update(now, 33, 1000);
            }
            float farthest = 0.0f;
            for (int member : members) {
                farthest = std::fmax(farthest, apart(member, leader));
            }
            std::printf("leg %d: follower %.1f m from the walker, members at most %.1f m from their leader\n", leg,
                        apart(follower, walker), farthest);
            legs += arrived.size() == 2 && apart(follower, walker) < 8.0f && farthest < 8.0f ? 1 : 0;
        }
        result = legs == 2 ? 0 : 1;
        Move::closeMovement();
        Store::close();
    }
    Move::closeLibrary();
    mesh.reset();  // after the movement that uses it
    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    return result;
}
