#ifndef VESK_VESKMOVE2_TYPEINFO_H
#define VESK_VESKMOVE2_TYPEINFO_H

#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/path/compiledsearchconfigptr.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/pathmanager/pathsearchtype.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
class XMLNodeElements;
}
}  // namespace Parser
}  // namespace Common

namespace VeskMove2 {

class Geom;

/// An entity type: the physical limits and shapes that steering uses for every entity of
/// the type, and the type's path search settings. Types come from the "entity_type"
/// elements of the movement configuration (initFromXML) or, for a type the configuration
/// does not define, from the host's Callback when the first entity of the type registers.
/// The EntityManager keeps the records by type ID and owns them; an entity's record points
/// at its type.
///
/// A new record holds zero numbers, no shapes, move type 0, no search configuration (the
/// path manager's default), search type 0 (the path manager's default) and subdivision
/// length FLT_MAX. The fields are public: the configuration reader and the movement core
/// fill them, steering reads them. Used on the host's thread only.
class VESKMOVE2_API TypeInfo : public Common::Memory::MemoryManaged {
public:
    /// The move types.
    enum MoveType {
        MOVE_TYPE_GROUND = 1,  ///< "GROUND"
        MOVE_TYPE_AIR = 2      ///< "AIR"
    };

    /// A record with the values above.
    TypeInfo();
    /// Deletes both shapes and releases the search configuration.
    ~TypeInfo() override;

    TypeInfo(TypeInfo const&) = delete;
    TypeInfo& operator=(TypeInfo const&) = delete;

    /// Reads one "entity_type" element, its children strictly in this order from the
    /// element's cursor on:
    ///
    ///     <id>, <hard_size><geom>CIRCLE</geom><parameters>...</parameters></hard_size>,
    ///     <soft_size> (as hard_size), <priority>, <max_speed>, <max_roation_speed>,
    ///     <max_acceleration>, <max_break>, <move_type>GROUND or AIR</move_type>
    ///
    /// (numbers read as atoi and atof do; "parameters" is optional and handed to the new
    /// shape's Geom::initFromXML, whose answer is ignored; the rotation speed's key is
    /// spelt so in the files). Each size's shape comes from createGeomFromName and replaces
    /// (deletes) one read before.
    ///
    /// True after "move_type". A child missing or out of place stops the reading with the
    /// tree reader's assertion "In <place> the tag '<name>' is required !" (for "geom" on
    /// its "hard_size" or "soft_size" element) and false; what was read so far, shapes
    /// included, stays. A shape word createGeomFromName does not know throws its
    /// ArgumentException ("unknown geom : "); a "move_type" other than "GROUND" or "AIR"
    /// (case-sensitive) throws Exceptions::ArgumentOutOfRangeException "unknown move type"
    /// with the text as the argument name. Without a started library the shapes cannot be
    /// made: createGeomFromName's assertion and false.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* entityTypeElement);

    /// The type's ID, the key of the registry's type table.
    int mTypeID;
    /// The hard size: the space the entity takes; owned, null until given.
    Geom* mHardSize;
    /// The soft size: the room around the body that entity avoidance keeps clear of others
    /// (two entities steer apart before their soft sizes meet); owned, null until given.
    Geom* mSoftSize;
    /// The type's priority.
    int mPriority;
    /// The speed clamp of the motion step, per second.
    float mMaxSpeed;
    /// The turning limit, radians per second.
    float mMaxRotationSpeed;
    /// The inertia actuator's limit while speeding up, per second squared.
    float mMaxAcceleration;
    /// The inertia actuator's limit while slowing down, per second squared.
    float mMaxBreak;
    /// A MoveType; 0 until given.
    int mMoveType;
    /// The type's compiled search configuration; empty means the path manager's default.
    /// Entities copy it when they are initialised.
    Map::Path::CompiledSearchConfigPtr mSearchConfig;
    /// The type's path search strategy; 0 means the path manager's default.
    PathSearchType mPathSearchType;
    /// The subdivision strategy's length; FLT_MAX until set.
    float mSubdivisionLength;

private:
    /// Reads the required size element `name` ("hard_size" or "soft_size") into `size`.
    bool readSize(Common::Parser::XML::XMLNodeElements* entityTypeElement, char const* name, Geom*& size);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
