#ifndef VESK_VESKMOVE2_GEOM_GEOMWHISKERSINVERSEDIRECTION_H
#define VESK_VESKMOVE2_GEOM_GEOMWHISKERSINVERSEDIRECTION_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/geom/geomwhiskersbase.h>

namespace VESK {
namespace VeskMove2 {

class InverseMotionSlice;

/// One whisker along each cell of an entity's motion slice (type
/// Geom::WHISKERS_INVERSE_DIRECTION), in cell order, so that whisker k probes the mesh in
/// the direction of cell k. The slice is not owned and must outlive the fan; update()
/// takes the cells' directions again after the slice was realigned.
///
/// Turning and the inside test are not supported: isInside raises the assertion "false" /
/// "not impl!", rotate, setDirection and rotateAngle the assertion "false" / "not impl.!",
/// and all answer false. getWhiskerID is meant for the sensing record only: it raises the
/// assertion "false" / "dont use this" and still answers the first whisker whose segment
/// passes within 10.0 of the point (seen from above the movement mesh's main up axis).
///
/// Configuration parameters, in this order: "center" ("x/y/z"), "length".
class VESKMOVE2_API GeomWhiskersInverseDirection : public GeomWhiskersBase {
public:
    /// The largest distance from a whisker's segment at which getWhiskerID still counts a
    /// point as lying on it.
    static constexpr float ON_WHISKER_DISTANCE = 10.0f;

    /// A fan for `mainUpAxis` at `center` with whiskers of `length`, one per cell of
    /// `slice`. A null `slice` raises the assertion "slice != NULL" / "the whiskers need a
    /// motion slice" and gives a fan without whiskers.
    GeomWhiskersInverseDirection(Common::Math::Vec3<float> const& center, float length, InverseMotionSlice const* slice,
                                 unsigned char mainUpAxis);
    GeomWhiskersInverseDirection(GeomWhiskersInverseDirection const& other);
    ~GeomWhiskersInverseDirection() override;

    /// A fan made by the constructor with this one's centre, length, slice and axis: its
    /// whiskers follow the slice as it is now.
    Geom* clone() const override;
    /// Not supported: the assertion "not impl!", false.
    bool isInside(Common::Math::Vec3<float> const& point) const override;
    /// Not supported: the assertion "not impl.!", false.
    bool rotate(Common::Math::Vec3<float> const& direction) override;
    /// Not supported: the assertion "not impl.!", false.
    bool setDirection(Common::Math::Vec3<float> const& direction) override;
    /// Reads "center", "length"; true.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* element) override;

    /// Not supported: the assertion "not impl.!", false.
    bool rotateAngle(float const& angle) override;
    /// The assertion "dont use this", then the first whisker i whose segment from the
    /// centre to centre + whisker i × length passes within ON_WHISKER_DISTANCE of `point`,
    /// seen from above; NO_WHISKER for none.
    unsigned char getWhiskerID(Common::Math::Vec3<float> const& point) const override;

    /// Takes the directions of the slice's cells again.
    void update();

    /// The number of whiskers: the slice's cell count.
    unsigned char getNumber() const { return mNumber; }
    /// The slice the whiskers follow.
    InverseMotionSlice const* getSlice() const { return mSlice; }

protected:
    /// Empties the list and appends the direction of each slice cell in order.
    virtual void setupWiskers();

private:
    unsigned char mNumber;
    InverseMotionSlice const* mSlice;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
