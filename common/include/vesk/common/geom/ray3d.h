#ifndef VESK_COMMON_GEOM_RAY3D_H
#define VESK_COMMON_GEOM_RAY3D_H

#include <vesk/common/math/vec3.h>

namespace VESK {
namespace Common {
namespace Geom {

/// A segment query that remembers its nearest hit: the segment from mStart to mEnd, the
/// fraction of it searched so far (1 covers the whole segment; a hit shortens it to the
/// hit's fraction) and the id of the object hit there. Intersection routines take the ray
/// by reference and update mFraction and mID only on a nearer hit, so one ray can be tested
/// against many objects and ends with the nearest.
template <class ID, class T>
struct Ray3D {
    Math::Vec3<T> mStart;
    Math::Vec3<T> mEnd;
    T mFraction;
    ID mID;

    /// A ray that searches the whole segment; `id` stands for "nothing hit yet".
    Ray3D(Math::Vec3<T> const& start, Math::Vec3<T> const& end, ID id)
        : mStart(start), mEnd(end), mFraction(1), mID(id) {}
};

}  // namespace Geom
}  // namespace Common
}  // namespace VESK

#endif
