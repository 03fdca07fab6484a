#ifndef VESK_COMMON_PARSER_VRML2_MEMBERDESCRIPTION_H
#define VESK_COMMON_PARSER_VRML2_MEMBERDESCRIPTION_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// The kinds of field values a node body may hold, with what the target of a member entry
/// must be. Single values replace the target; lists append to it.
enum FieldType {
    FIELD_SFBOOL = 1,           ///< TRUE or FALSE; bool
    FIELD_SFVEC3F = 2,          ///< three floats; Math::Vec3<float>
    FIELD_MFVEC3F = 3,          ///< list of three-float groups; Container::Vector<Math::Vec3<float>>
    FIELD_SFVEC3F_ALT = 6,      ///< as FIELD_SFVEC3F
    FIELD_MFVEC3F_ALT = 7,      ///< as FIELD_MFVEC3F
    FIELD_SFROTATION = 8,       ///< axis x y z, then the angle in radians; Rotation
    FIELD_SFVEC4F = 10,         ///< four floats; float[4]
    FIELD_SFINT32 = 12,         ///< one integer; int
    FIELD_MFINT32 = 13,         ///< list of integers; Container::Vector<int>
    FIELD_SFFLOAT = 14,         ///< one float; float
    FIELD_SFSTRING = 15,        ///< one quoted string; BasicString<char>
    FIELD_MFSTRING = 16,        ///< list of quoted strings; Container::Vector<BasicString<char>>
    FIELD_SFSCENENODE = 17,     ///< one scene-node statement; SceneNode* (owned by the node)
    FIELD_MFSCENENODE = 18,     ///< list of scene-node statements; Container::Vector<SceneNode*>
    FIELD_SFGEOMETRYNODE = 19,  ///< one geometry-node statement; GeometryNode*
    FIELD_MFGEOMETRYNODE = 20,  ///< list of geometry-node statements; Container::Vector<GeometryNode*>
    FIELD_SFPROPERTYNODE = 21   ///< one property-node statement; GeometricProperty*
};

/// The stored form of a FIELD_SFROTATION value: the right-handed rotation by mAngle
/// radians about mAxis (not normalised).
struct Rotation {
    Math::Vec3<float> mAxis;
    float mAngle;
};

/// Where a field's value goes and what kind of value it is.
struct MemberEntry {
    void* mTarget;
    FieldType mType;
};

/// The fields of one node class for reading one node body: field name (compared byte by
/// byte, case-sensitive) to member entry. A node builds one in its parseFields, hands it to
/// ParseInterface::parseMemberDescription and drops it afterwards. The names are not
/// copied: they must outlive the description (string literals, as a rule).
class VESKCOMMON_API MemberDescription {
public:
    /// `allocator`: where the table's memory comes from (the node's allocator).
    explicit MemberDescription(SharedPtr<Memory::Allocator> const& allocator);

    /// Adds the field `name` (not null) whose value of kind `type` is stored at `target`.
    /// A name already present keeps its first entry.
    void addMember(char const* name, void* target, FieldType type);
    /// The entry of `name`, or null when the node has no such field.
    MemberEntry const* findMember(char const* name) const;

private:
    struct NamedEntry {
        char const* mName;
        MemberEntry mEntry;
    };
    Container::Vector<NamedEntry> mEntries;  ///< sorted by name
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
