#ifndef VESK_VESKMOVE2_GEOM_GEOM_H
#define VESK_VESKMOVE2_GEOM_GEOM_H

#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/veskmove2/api.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
class XMLNodeElements;
}
}  // namespace Parser
}  // namespace Common

namespace VeskMove2 {

/// A small shape in space: an entity type's hard and soft size, the area in which a
/// behaviour looks for other entities, the whisker fan that probes the mesh around an
/// entity. The subclasses are GeomAABB, GeomCircle, GeomSector, GeomWhiskers and
/// GeomWhiskersInverseDirection; getType() tells which one an object is.
///
/// Shapes are plain objects that hosts may make and hand to the library (an entity's size
/// through its Callback) and receive in queries (GeomData::getGeom). A shape made with
/// `new (allocator)` keeps that allocator, and clone() makes its copy from it (from the
/// library's temporary allocator for a shape on the stack); whoever holds a shape deletes it
/// with `delete`.
///
/// Positions and directions are 3D; where a shape works in the horizontal plane it takes the
/// horizontal pair of the movement mesh's main up axis (getMovementUpAxis), and the angle of
/// a direction is getDirectionAngle (π/2 for a zero or vertical one). Angles are radians.
///
/// Operations a shape does not support answer false (getWhiskerID: 255), some after an
/// assertion named at the subclass; nothing here throws except Memory::OutOfMemoryException
/// from clone(). Used on the host's thread only.
class VESKMOVE2_API Geom : public Common::Memory::MemoryManaged {
public:
    /// The shape classes.
    enum Type {
        AABB = 1,                        ///< GeomAABB
        CIRCLE = 2,                      ///< GeomCircle
        WHISKERS = 3,                    ///< GeomWhiskers
        WHISKERS_INVERSE_DIRECTION = 4,  ///< GeomWhiskersInverseDirection
        SECTOR = 5                       ///< GeomSector
    };

    /// A shape of class `type`.
    explicit Geom(Type type);
    /// Copies the type; the copy keeps no allocator of the original's.
    Geom(Geom const& other);
    ~Geom() override;

    Geom& operator=(Geom const&) = delete;

    /// Which class the shape is.
    Type getType() const { return mType; }

    /// A new shape of the same class and values, from this shape's allocator; the caller
    /// owns it. Memory::OutOfMemoryException when the allocator has no room.
    virtual Geom* clone() const = 0;
    /// Whether `point` lies inside the shape, its border included.
    virtual bool isInside(Common::Math::Vec3<float> const& point) const = 0;
    /// Moves the shape by `offset`; whether it could.
    virtual bool translate(Common::Math::Vec3<float> const& offset) = 0;
    /// Turns the shape by the angle of `direction`; whether it could.
    virtual bool rotate(Common::Math::Vec3<float> const& direction) = 0;
    /// `center`, out: the shape's centre.
    virtual void getCenter(Common::Math::Vec3<float>& center) const = 0;
    /// The shape's radius: the distance around its centre that it reaches.
    virtual float getRadius() const = 0;
    /// Moves the shape so that its centre lies at `center`.
    virtual void setCenter(Common::Math::Vec3<float> const& center) = 0;
    /// Turns the shape to the angle of `direction`; whether it could.
    virtual bool setDirection(Common::Math::Vec3<float> const& direction) = 0;
    /// Reads the shape's parameters from the children of `element` (a "parameters" element
    /// of the configuration), strictly in the order the subclass names, from the element's
    /// cursor on: a child that is missing or out of order leaves its value unchanged and the
    /// reading goes on. Whether the class reads parameters at all.
    virtual bool initFromXML(Common::Parser::XML::XMLNodeElements* element) = 0;

private:
    Type mType;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
