#ifndef VESK_VESKMOVE2_GEOM_GEOMDATAWHISKERSINVERSEDIRECTION_H
#define VESK_VESKMOVE2_GEOM_GEOMDATAWHISKERSINVERSEDIRECTION_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/geom/geomdatawhiskersbase.h>

namespace VESK {
namespace VeskMove2 {

class InverseMotionSlice;

/// A whisker record over a GeomWhiskersInverseDirection: one entry per cell of an entity's
/// motion slice, so that the avoidance behaviours learn which cells' directions are blocked
/// and how far away. insertData finds the whisker through the fan's getWhiskerID (which
/// raises its assertion "dont use this"); the probe stores with setWhiskerData. The slice
/// is not owned and must outlive the record. Instantiated and exported for float.
template <class T>
class VESKMOVE2_API GeomDataWhiskersInverseDirection : public GeomDataWhiskersBase<T> {
public:
    /// A record whose shape is a new GeomWhiskersInverseDirection (`center`, `length`,
    /// `slice`, `mainUpAxis`) from the record's allocator, with one whisker per slice cell,
    /// values 0, flags down. Memory::OutOfMemoryException when the allocator has no room
    /// for the fan.
    GeomDataWhiskersInverseDirection(Common::Math::Vec3<float> const& center, float length,
                                     InverseMotionSlice const* slice, unsigned char mainUpAxis);
    GeomDataWhiskersInverseDirection(GeomDataWhiskersInverseDirection const& other);
    ~GeomDataWhiskersInverseDirection() override;

    /// The whisker's flag; an ID not below the number throws ArgumentOutOfRangeException
    /// "Probably the id you've passed is greater or equal the number of whiskers", argument
    /// "whiskerID".
    bool isWhiskerHit(unsigned char whiskerID) const override;
};

extern template class GeomDataWhiskersInverseDirection<float>;

}  // namespace VeskMove2
}  // namespace VESK

#endif
