#ifndef VESK_VESKMOVE2_GEOM_GEOMWHISKERS_H
#define VESK_VESKMOVE2_GEOM_GEOMWHISKERS_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/geom/geomwhiskersbase.h>

namespace VESK {
namespace VeskMove2 {

/// An even fan of `number` whiskers around a direction (type Geom::WHISKERS): one whisker
/// points along the direction; more spread from direction − half angle to direction + half
/// angle in equal steps, so three with half angle π/4 point at −π/4, 0 and π/4 around it.
///
/// The whisker list is built by the full constructor, setDirection, setHalfAngle and
/// clone(); a fan made from its axis alone (as the configuration makes one) and filled by
/// initFromXML has no whiskers until one of them runs. Building always leaves `number`
/// whiskers; with number 0 it raises the assertion "mNumber>0" / "number of ray's must be
/// positive" and leaves the list as it was.
///
/// A fan does not know which whisker a point lies on: the mesh probe of a GeomDataWhiskers
/// record fills that in. getWhiskerID raises the assertion "false" / "use GeomDataWhiskers"
/// and answers NO_WHISKER, so isInside raises it too and is always false.
///
/// Configuration parameters, in this order: "center" ("x/y/z"), "direction", "halfAngle"
/// (radians), "length", "number" (a count of which only the low 8 bits are kept: 256 gives
/// 0).
class VESKMOVE2_API GeomWhiskers : public GeomWhiskersBase {
public:
    /// A fan for `mainUpAxis` at `center` around the horizontal angle `direction`
    /// (radians), spreading `halfAngle` radians to each side, of `number` whiskers of
    /// `length`; the whiskers are built.
    GeomWhiskers(Common::Math::Vec3<float> const& center, float direction, float halfAngle, unsigned char number,
                 float length, unsigned char mainUpAxis);
    /// A fan for `mainUpAxis` with every value 0 and no whiskers built.
    explicit GeomWhiskers(unsigned char mainUpAxis);
    GeomWhiskers(GeomWhiskers const& other);
    ~GeomWhiskers() override;

    /// A fan made by the full constructor with this one's values: its whiskers are built.
    Geom* clone() const override;
    /// Always false, after the assertion of getWhiskerID.
    bool isInside(Common::Math::Vec3<float> const& point) const override;
    /// rotateAngle by the angle of `direction` in the fan's own horizontal plane.
    bool rotate(Common::Math::Vec3<float> const& direction) override;
    /// The direction becomes the angle of `direction` in the fan's own plane, and the
    /// whiskers are built anew; true.
    bool setDirection(Common::Math::Vec3<float> const& direction) override;
    /// Reads "center", "direction", "halfAngle", "length", "number"; true. Builds nothing.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* element) override;

    /// Adds `angle` to the direction and turns every built whisker by it; true.
    bool rotateAngle(float const& angle) override;
    /// Not supported: the assertion "false" / "use GeomDataWhiskers", NO_WHISKER.
    unsigned char getWhiskerID(Common::Math::Vec3<float> const& point) const override;

    /// Sets the half angle and builds the whiskers anew.
    virtual void setHalfAngle(float const& halfAngle);

    /// The horizontal angle of the fan's middle, radians.
    float getDirection() const { return mDirection; }
    /// The spread to each side, radians.
    float getHalfAngle() const { return mHalfAngle; }
    /// The number of whiskers the fan is to have.
    unsigned char getNumber() const { return mNumber; }

protected:
    /// Builds the `number` whiskers from the direction and the half angle.
    virtual void setupWiskers();

private:
    float mDirection;
    float mHalfAngle;
    unsigned char mNumber;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
