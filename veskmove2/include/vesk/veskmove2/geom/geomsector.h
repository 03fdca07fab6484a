#ifndef VESK_VESKMOVE2_GEOM_GEOMSECTOR_H
#define VESK_VESKMOVE2_GEOM_GEOMSECTOR_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/geom/geom.h>

namespace VESK {
namespace VeskMove2 {

/// A wedge of a ball (type Geom::SECTOR): within the radius in 3D, and seen from above
/// (the movement mesh's main up axis, asked at each call) between the two rays at
/// direction − half angle and direction + half angle. The inside test is the intersection
/// of the two half-planes that those rays bound: d (the normalised horizontal offset of a
/// point from the centre) lies clockwise of, or on, the ray at direction + half angle and
/// anticlockwise of, or on, the ray at direction − half angle. So up to a half angle of π/2
/// it is the usual wedge; above π/2 the half-planes leave the wedge of half angle π minus
/// it (3π/4 covers ±π/4 around the direction). The centre itself is inside.
///
/// Configuration parameters, in this order: "center" ("x/y/z"), "radius", "half_angle"
/// and "direction" (radians).
class VESKMOVE2_API GeomSector : public Geom {
public:
    /// Centre (0, 0, 0), radius, half angle and direction 0.
    GeomSector();
    /// Around `center` with `radius`, opening `halfAngle` radians to each side of the
    /// horizontal angle `direction` (radians, counter-clockwise from the first horizontal
    /// axis).
    GeomSector(Common::Math::Vec3<float> const& center, float radius, float halfAngle, float direction);
    GeomSector(GeomSector const& other);
    ~GeomSector() override;

    /// A GeomSector with the same values.
    Geom* clone() const override;
    /// Within the radius and between the two rays (see the class).
    bool isInside(Common::Math::Vec3<float> const& point) const override;
    /// Moves the centre by `offset`; true.
    bool translate(Common::Math::Vec3<float> const& offset) override;
    /// Adds the angle of `direction` to the sector's direction; true.
    bool rotate(Common::Math::Vec3<float> const& direction) override;
    void getCenter(Common::Math::Vec3<float>& center) const override;
    float getRadius() const override;
    void setCenter(Common::Math::Vec3<float> const& center) override;
    /// The sector's direction becomes the angle of `direction`; true.
    bool setDirection(Common::Math::Vec3<float> const& direction) override;
    /// Reads "center", "radius", "half_angle", "direction"; true.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* element) override;

    /// The opening to each side of the direction, radians.
    float getHalfAngle() const { return mHalfAngle; }
    /// The horizontal angle of the sector's axis, radians.
    float getDirection() const { return mDirection; }

private:
    Common::Math::Vec3<float> mCenter;
    float mRadius;
    float mHalfAngle;
    float mDirection;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
