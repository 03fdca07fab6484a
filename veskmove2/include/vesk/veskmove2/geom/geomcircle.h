#ifndef VESK_VESKMOVE2_GEOM_GEOMCIRCLE_H
#define VESK_VESKMOVE2_GEOM_GEOMCIRCLE_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/geom/geom.h>

namespace VESK {
namespace VeskMove2 {

/// A ball around a centre (type Geom::CIRCLE): the shape of the entity queries (the
/// GeomDataCircle record) and the usual hard and soft size of an entity type. Inside means
/// within the radius in 3D. Turning has no effect on it.
///
/// Configuration parameters, in this order: "radius" (a number), "center" ("x/y/z").
class VESKMOVE2_API GeomCircle : public Geom {
public:
    /// Centre (0, 0, 0), radius 0.
    GeomCircle();
    /// Around `center` with `radius` (not negative for a meaningful circle).
    GeomCircle(Common::Math::Vec3<float> const& center, float radius);
    GeomCircle(GeomCircle const& other);
    ~GeomCircle() override;

    /// A GeomCircle with the same centre and radius.
    Geom* clone() const override;
    /// The squared 3D distance from the centre to `point` is not above radius².
    bool isInside(Common::Math::Vec3<float> const& point) const override;
    /// Moves the centre by `offset`; true.
    bool translate(Common::Math::Vec3<float> const& offset) override;
    /// No effect; true.
    bool rotate(Common::Math::Vec3<float> const& direction) override;
    void getCenter(Common::Math::Vec3<float>& center) const override;
    float getRadius() const override;
    void setCenter(Common::Math::Vec3<float> const& center) override;
    /// No effect; true.
    bool setDirection(Common::Math::Vec3<float> const& direction) override;
    /// Reads "radius", then "center"; true.
    bool initFromXML(Common::Parser::XML::XMLNodeElements* element) override;

    /// Sets the radius.
    virtual void setRadius(float radius);

private:
    Common::Math::Vec3<float> mCenter;
    float mRadius;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
