/*
 * Data holder for a fan whose whiskers come from a motion slice. The number of whiskers is known
 * only once the fan exists, so the base starts with zero entries, and the constructor then takes
 * the count from the fan and grows both lists to it.
 */
#include <vesk/common/memory/checkednew.h>
#include <vesk/veskmove2/geom/geomdatawhiskersinversedirection.h>
#include <vesk/veskmove2/geom/geomwhiskersinversedirection.h>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec3;

template <class T>
GeomDataWhiskersInverseDirection<T>::GeomDataWhiskersInverseDirection(Vec3<float> const& center, float length,
                                                                      InverseMotionSlice const* slice,
                                                                      unsigned char mainUpAxis)
    : GeomDataWhiskersBase<T>(mainUpAxis, 0) {
    // The local pointer keeps the concrete type for the getNumber call below; mGeom takes
    // ownership, and the base destructor deletes the fan.
    GeomWhiskersInverseDirection* fan = Common::Memory::checkedNew(
        new (this->getAllocatorOrTemp()) GeomWhiskersInverseDirection(center, length, slice, mainUpAxis));
    this->mGeom = fan;
    // One entry per whisker the fan has: one per slice cell.
    this->mNumber = fan->getNumber();
    // Both lists must be as long as mNumber, since the base checks IDs against mNumber and not
    // against the list sizes. A fan without a slice has number 0, which leaves both lists empty.
    this->mValues.resize(this->mNumber, T(0));
    this->mHits.resize(this->mNumber, 0);
}

template <class T>
GeomDataWhiskersInverseDirection<T>::GeomDataWhiskersInverseDirection(GeomDataWhiskersInverseDirection const& other) =
    default;

template <class T>
GeomDataWhiskersInverseDirection<T>::~GeomDataWhiskersInverseDirection() = default;

template <class T>
bool GeomDataWhiskersInverseDirection<T>::isWhiskerHit(unsigned char whiskerID) const {
    return this->hitFlag(whiskerID, "Probably the id you've passed is greater or equal the number of whiskers");
}

template class GeomDataWhiskersInverseDirection<float>;

}  // namespace VeskMove2
}  // namespace VESK
