/*
 * Data holder for a single whisker: the base is given a count of one and the geom is a fan with
 * one ray, so the only valid ID is 0. The value and its hit flag live in the base, and this class
 * adds the geom and the hit query.
 */
#include <vesk/common/memory/checkednew.h>
#include <vesk/veskmove2/geom/geomdatawhiskers.h>
#include <vesk/veskmove2/geom/geomwhiskers.h>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec3;

template <class T>
GeomDataWhiskers<T>::GeomDataWhiskers(Vec3<float> const& center, float direction, float halfAngle, float length,
                                      unsigned char mainUpAxis)
    : GeomDataWhiskersBase<T>(mainUpAxis, 1) {
    // The ray count of 1 has to agree with the count passed to the base. With one ray the fan
    // points straight along direction, and halfAngle has no effect on it.
    this->mGeom = Common::Memory::checkedNew(new (this->getAllocatorOrTemp())
                                                 GeomWhiskers(center, direction, halfAngle, 1, length, mainUpAxis));
}

template <class T>
GeomDataWhiskers<T>::GeomDataWhiskers(GeomDataWhiskers const& other) = default;

template <class T>
GeomDataWhiskers<T>::~GeomDataWhiskers() = default;

template <class T>
bool GeomDataWhiskers<T>::isWhiskerHit(unsigned char whiskerID) const {
    return this->hitFlag(whiskerID,
                         "out of bounds access.\nProbably the id you've passed is greater or equal the number of "
                         "whiskers");
}

template class GeomDataWhiskers<float>;

}  // namespace VeskMove2
}  // namespace VESK
