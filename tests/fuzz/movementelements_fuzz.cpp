// Reads arbitrary bytes as XML and hands each child of the root to the movement
// configuration's element readers by its name: "entity_type" to TypeInfo, "formation" to
// each formation kind (registered with the manager under its "name" and "id" attributes),
// "parameters" to each shape, "behaviour" to each behaviour and actuator, the steering ones
// included. Whatever a reader accepted is then used: slot tables built, shapes queried,
// turned and cloned, behaviours cloned and their parameters copied.

#include "fuzzsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/map/callback/fileiocallbackwin32.h>
#include <vesk/veskmove2/actuator/actuatorinverse.h>
#include <vesk/veskmove2/formation/formation.h>
#include <vesk/veskmove2/formation/formationmanager.h>
#include <vesk/veskmove2/geom/geomaabb.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/geom/geomsector.h>
#include <vesk/veskmove2/geom/geomwhiskers.h>
#include <vesk/veskmove2/movebehaviour/movebehaviouridle.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidblockedland.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidblockedlandformation.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidentity.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpath.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpathandwait.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourturn.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourwait.h>
#include <vesk/veskmove2/resourceinterface.h>
#include <vesk/veskmove2/typeinfo.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace VESK::Common;
using VESK::Common::Parser::XML::XMLNode;
using VESK::Common::Parser::XML::XMLNodeElements;
using VESK::Common::Parser::XML::XMLParser;
using VESK::VeskMove2::Formation;
using VESK::VeskMove2::FormationManager;
using VESK::VeskMove2::FormationSlot;
using VESK::VeskMove2::GeomAABB;
using VESK::VeskMove2::GeomCircle;
using VESK::VeskMove2::GeomSector;
using VESK::VeskMove2::GeomWhiskers;
using VESK::VeskMove2::MoveBehaviour;
using VESK::VeskMove2::ResourceInterface;
using VESK::VeskMove2::TypeInfo;
// VESK::Common, opened by the using directive above, has a namespace Geom of its own, so the
// movement library's shape class goes by another name here.
typedef VESK::VeskMove2::Geom Shape;

namespace {

// Runs one shape through queries, then changes, then a copy. The centre is read first because
// setCenter needs it at the end to undo the translate. The clone is taken last, so it copies a
// shape that has already been turned and moved, and it belongs to the caller, who deletes it.
// Results are discarded: the calls only have to complete.
void use(Shape& shape) {
    Math::Vec3<float> center;
    shape.getCenter(center);
    shape.isInside(center + Math::Vec3<float>(1.0f, 0.5f, 0.0f));
    shape.getRadius();
    shape.setDirection(Math::Vec3<float>(0.0f, 1.0f, 0.0f));
    shape.rotate(Math::Vec3<float>(1.0f, 1.0f, 0.0f));
    shape.translate(Math::Vec3<float>(1.5f, -2.5f, 0.0f));
    shape.setCenter(center);
    delete shape.clone();
}

// Gives the same element to four different shapes, so each reader also meets parameters written
// for another kind. The shapes live on the stack and start fresh for every element.
void readShapes(XMLNodeElements* parameters) {
    GeomCircle circle;
    GeomSector sector;
    GeomAABB box;
    GeomWhiskers whiskers(2);
    Shape* shapes[] = {&circle, &sector, &box, &whiskers};
    for (Shape* shape : shapes) {
        // The search position is kept in the element, so it is reset before each reader; otherwise
        // a shape would start where the previous one stopped.
        parameters->initSearch();
        shape->initFromXML(parameters);
        // Nothing is checked in between: a shape has to stay usable whatever its reader made of
        // the parameters.
        use(*shape);
    }
    // Sends the angle that was read back through the setter, which must cope with its own getter's
    // value.
    whiskers.setHalfAngle(whiskers.getHalfAngle());
    // The bound is inclusive: with a count of 2 the indices asked for are 0, 1 and 2. The counter
    // is wider than the index it is cast to, since an unsigned char could never pass a count of
    // 255 and the loop would not end.
    for (unsigned int i = 0; i <= whiskers.getNumber(); ++i) {
        whiskers.getWhiskerDirection(static_cast<unsigned char>(i));
    }
}

// Works like readShapes, with every behaviour reading the same element through the common base
// class.
void readBehaviour(XMLNodeElements* parameters) {
    VESK::VeskMove2::MoveBehaviourIdle idle;
    VESK::VeskMove2::MoveBehaviourWait wait;
    VESK::VeskMove2::MoveBehaviourTurn turn;
    VESK::VeskMove2::ActuatorInverse inverse;
    VESK::VeskMove2::MoveBehaviourInverseFollowPath followPath;
    VESK::VeskMove2::MoveBehaviourInverseFollowPathAndWait followPathAndWait;
    VESK::VeskMove2::MoveBehaviourInverseAvoidBlockedLand avoidLand;
    VESK::VeskMove2::MoveBehaviourInverseAvoidBlockedLandFormation avoidLandFormation;
    VESK::VeskMove2::MoveBehaviourInverseAvoidEntity avoidEntity;
    MoveBehaviour* behaviours[] = {&idle,     &wait,       &turn, &inverse, &followPath, &followPathAndWait,
                                   &avoidLand, &avoidLandFormation, &avoidEntity};
    for (MoveBehaviour* behaviour : behaviours) {
        parameters->initSearch();
        behaviour->initFromXML(parameters);
        MoveBehaviour* copy = behaviour->clone();
        // A clone may be null; the copy is then skipped and the delete below does nothing.
        if (copy != nullptr) {
            // The configuration hands a mapping's parameters on to the other clones.
            copy->copyParameters(*behaviour);
        }
        delete copy;
    }
}

// Builds one formation of each kind from the element. A formation belongs to this function until
// registerFormationName succeeds, so each earlier exit from the loop body deletes it.
void readFormation(FormationManager& manager, XMLNodeElements* element) {
    for (char const* kind : {"FILLED_RECTANGLE", "CIRCLE", "USER_DEFINED"}) {
        Formation* formation = manager.createFormation(kind);
        element->initSearch();
        formation->initFromXML(element);
        Container::Vector<FormationSlot> slots(Library::getTempAlloc());
        Math::Vec2<float> out;
        // One vector serves all the counts: 0 asks for an empty formation, and 3 after 5 builds a
        // smaller table where a larger one was.
        for (unsigned int count : {0u, 1u, 5u, 3u, 40u}) {
            formation->buildSlots(slots, count);
            formation->getCenter(count, out);
        }
        char const* name = element->getAttributeString("name");
        unsigned int id = 0;
        if (name == nullptr || !element->getAttributeUInt32(id, "id")) {
            delete formation;
            continue;
        }
        // Registered under the name, the formation is the manager's whatever the ID does.
        try {
            // The kind is appended so that one element's formations do not collide: "a" gives
            // "aFILLED_RECTANGLE", "aCIRCLE" and "aUSER_DEFINED". A second element with the same
            // name repeats all three.
            manager.registerFormationName(BasicString<char>(name) + kind, formation);
        } catch (Exceptions::Exception* refused) {
            // Exceptions are thrown as pointers, so the handler frees the object as well as the
            // formation that was not taken.
            delete refused;
            delete formation;
            continue;
        }
        // All three kinds pass the same ID. An exception here leaves the loop, so the remaining
        // kinds are not tried.
        manager.registerFormationID(formation, id);
    }
}

}  // namespace

// Runs once before the first input. The library has to be started before its temporary allocator
// is fetched, and the resource instance then serves every input until exit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    SharedPtr<Memory::Allocator> allocator = Library::getTempAlloc();
    ResourceInterface::createInstance(allocator, allocator,
                                      SharedPtr<VESK::Common::Callback::FileIOCallback>(new VESK::Common::Callback::FileIOCallbackWin32()));
    std::atexit([] { ResourceInterface::destroyInstance(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    // Exactly the input's bytes, nothing behind them: a read past the end is a finding.
    std::vector<char> buffer(data, data + size);
    XMLParser* parser = new (Library::getTempAlloc()) XMLParser();
    // A new manager for each input keeps names registered by one input from affecting the next.
    FormationManager* manager = new (Library::getTempAlloc()) FormationManager();
    try {
        XMLNodeElements* root = parser->parseBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
        root->initSearch();
        while (XMLNode* child = root->getNextNode()) {
            // The cast below is unchecked, so text nodes, which are no elements, must be passed
            // over first.
            if (child->type == XMLNode::NODETYPE_TEXT) {
                continue;
            }
            XMLNodeElements* element = static_cast<XMLNodeElements*>(child);
            // Each child has its own try, so one that throws does not keep its later siblings from
            // being read.
            try {
                if (std::strcmp(element->name, "entity_type") == 0) {
                    TypeInfo type;
                    // An accepted type may still have no hard size, hence the second test.
                    if (type.initFromXML(element) && type.mHardSize != nullptr) {
                        use(*type.mHardSize);
                    }
                } else if (std::strcmp(element->name, "formation") == 0) {
                    readFormation(*manager, element);
                } else if (std::strcmp(element->name, "parameters") == 0) {
                    readShapes(element);
                } else if (std::strcmp(element->name, "behaviour") == 0) {
                    readBehaviour(element);
                }
            }
            VESK_FUZZ_CATCH
        }
    }
    VESK_FUZZ_CATCH
    delete manager;
    // Freed outside the try, so a failed parse gets here too, and only after the loop has finished
    // with the nodes.
    delete parser;
    return 0;
}
