#ifndef VESK_VESKMOVE2_GEOM_GEOMDATAWHISKERS_H
#define VESK_VESKMOVE2_GEOM_GEOMDATAWHISKERS_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/geom/geomdatawhiskersbase.h>

namespace VESK {
namespace VeskMove2 {

/// A whisker record over a GeomWhiskers of one whisker: the probe towards one point (a
/// formation leader's look at a slot). The fan names no whisker for a position, so
/// insertData always throws after the fan's assertion "use GeomDataWhiskers": store with
/// setWhiskerData. Instantiated and exported for float.
template <class T>
class VESKMOVE2_API GeomDataWhiskers : public GeomDataWhiskersBase<T> {
public:
    /// A record whose shape is a new GeomWhiskers (`center`, `direction`, `halfAngle`, one
    /// whisker, `length`, `mainUpAxis`) from the record's allocator; one whisker, value 0,
    /// flag down. Memory::OutOfMemoryException when the allocator has no room for the fan.
    GeomDataWhiskers(Common::Math::Vec3<float> const& center, float direction, float halfAngle, float length,
                     unsigned char mainUpAxis);
    GeomDataWhiskers(GeomDataWhiskers const& other);
    ~GeomDataWhiskers() override;

    /// The whisker's flag; an ID not below the number throws ArgumentOutOfRangeException
    /// "out of bounds access.\nProbably the id you've passed is greater or equal the number
    /// of whiskers", argument "whiskerID".
    bool isWhiskerHit(unsigned char whiskerID) const override;
};

extern template class GeomDataWhiskers<float>;

}  // namespace VeskMove2
}  // namespace VESK

#endif
