#ifndef VESK_VESKMOVE2_GEOM_GEOMAABB_H
#define VESK_VESKMOVE2_GEOM_GEOMAABB_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/geom/geom.h>

namespace VESK {
namespace VeskMove2 {

/// An axis-aligned box on whole-number corners (type Geom::AABB). Only x and y matter to
/// isInside: the box reaches from the floor to the ceiling whatever its z corners, and
/// whatever the mesh's up axis. Moves are whole numbers: a float offset or centre is cut
/// toward zero per axis, so translate((1.7, -1.7, 0)) moves by (1, -1, 0); values beyond the
/// int range are held at its ends, NaN counts as 0, and corner arithmetic wraps around as
/// 32-bit numbers.
///
/// rotate, setDirection and initFromXML are not supported: they answer false and change
/// nothing (a box read from the configuration keeps zero corners).
class VESKMOVE2_API GeomAABB : public Geom {
public:
    /// A box with both corners at (0, 0, 0).
    GeomAABB();
    /// A box from `lowerLeft` to `upperRight` (each corner not above the other on any axis
    /// for a meaningful box; nothing is checked).
    GeomAABB(Common::Math::Vec3<int> lowerLeft, Common::Math::Vec3<int> upperRight);
    GeomAABB(GeomAABB const& other);
    ~GeomAABB() override;

    /// A GeomAABB with both corners.
    Geom* clone() const override;
    /// lower ≤ p ≤ upper on x and on y, the corners compared as floats; z plays no part.
    bool isInside(Common::Math::Vec3<float> const& point) const override;
    /// Moves both corners by `offset` cut toward zero per axis; true.
    bool translate(Common::Math::Vec3<float> const& offset) override;
    /// Not supported: false.
    bool rotate(Common::Math::Vec3<float> const& direction) override;
    /// The middle of the corners per axis.
    void getCenter(Common::Math::Vec3<float>& center) const override;
    /// Half the larger of the x and the y size.
    float getRadius() const override;
    /// Keeps the sizes: the lower corner becomes `center` − size / 2 per axis, cut toward
    /// zero, the upper one the lower plus the size.
    void setCenter(Common::Math::Vec3<float> const& center) override;
    /// Not supported: false.
    bool setDirection(Common::Math::Vec3<float> const& direction) override;
    /// Not supported: false, nothing read.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* element) override;

    /// Upper minus lower corner on x (as an unsigned 32-bit difference).
    virtual unsigned int getXSize() const;
    /// The same on y.
    virtual unsigned int getYSize() const;
    /// The same on z.
    virtual unsigned int getZSize() const;
    /// Moves both corners by `offset`; true.
    virtual bool translate(Common::Math::Vec3<int> const& offset);
    /// The lower corner.
    virtual Common::Math::Vec3<int> getLowerLeft() const;
    /// The upper corner.
    virtual Common::Math::Vec3<int> getUpperRight() const;

private:
    Common::Math::Vec3<int> mLowerLeft;
    Common::Math::Vec3<int> mUpperRight;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
