#ifndef VESK_VESKMOVE2_GEOM_GEOMWHISKERSBASE_H
#define VESK_VESKMOVE2_GEOM_GEOMWHISKERSBASE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/geom/geom.h>

namespace VESK {
namespace VeskMove2 {

/// A fan of whiskers: rays of one length from a centre in horizontal directions, numbered
/// from 0, with which the library probes the mesh around an entity (GeomDataWhiskers,
/// GeomDataWhiskersInverseDirection). The subclasses are GeomWhiskers (an even fan around a
/// direction) and GeomWhiskersInverseDirection (one whisker per cell of a motion slice),
/// which build the list of whiskers; the base keeps the centre, the length and that list.
/// The radius of a fan is its whiskers' length.
///
/// The fan keeps the main up axis it was made for; its whiskers lie in that axis's
/// horizontal plane.
class VESKMOVE2_API GeomWhiskersBase : public Geom {
public:
    /// The whisker ID that stands for no whisker.
    static constexpr unsigned char NO_WHISKER = 255;

    /// A fan of class `type` for main up axis `mainUpAxis` (0 x, 1 y, 2 z) at `center`
    /// with whiskers of `length`, none built yet.
    GeomWhiskersBase(Type type, Common::Math::Vec3<float> const& center, float length, unsigned char mainUpAxis);
    GeomWhiskersBase(GeomWhiskersBase const& other);
    ~GeomWhiskersBase() override;

    /// Moves the centre by `offset`; true.
    bool translate(Common::Math::Vec3<float> const& offset) override;
    void getCenter(Common::Math::Vec3<float>& center) const override;
    /// The whiskers' length.
    float getRadius() const override;
    void setCenter(Common::Math::Vec3<float> const& center) override;

    /// Turns every whisker by `angle` radians counter-clockwise; whether the class can.
    virtual bool rotateAngle(float const& angle) = 0;
    /// The whiskers' length.
    virtual float getLength() const;
    /// Sets the whiskers' length.
    virtual void setLength(float length);
    /// Whisker `whiskerID` as a unit 3D vector in the horizontal plane of the fan's main up
    /// axis. An ID not below the number of whiskers built raises the assertion
    /// "whiskerID < mWhiskers.size()" / "no such whisker" and gives (0, 0, 0).
    virtual Common::Math::Vec3<float> getWhiskerDirection(unsigned char const& whiskerID) const;
    /// The whisker that `point` lies on; NO_WHISKER for none.
    virtual unsigned char getWhiskerID(Common::Math::Vec3<float> const& point) const = 0;

    /// The main up axis the fan was made for.
    unsigned char getMainUpAxis() const { return mMainUpAxis; }
    /// The whiskers built, as unit horizontal directions.
    Common::Container::Vector<Common::Math::Vec2<float>> const& getWhiskers() const { return mWhiskers; }

protected:
    unsigned char mMainUpAxis;
    Common::Math::Vec3<float> mCenter;
    float mLength;
    /// The whiskers built, in ID order.
    Common::Container::Vector<Common::Math::Vec2<float>> mWhiskers;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
