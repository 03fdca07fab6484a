/*
 * Keeps a growing list of values, each tagged with the two coordinates left when the up axis is
 * dropped from its position. insertData appends and answers the index that getData takes, while
 * findData searches by coordinates. The circle made in the constructor belongs to the base class
 * and is not consulted when data is stored or looked up.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/geom/geomdatacircle.h>
#include <vesk/veskmove2/upaxis.h>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

template <class T>
GeomDataCircle<T>::GeomDataCircle(Vec3<float> const& center, float radius, unsigned char mainUpAxis)
    : GeomData<T>(mainUpAxis), mEntries(this->getAllocatorOrTemp()) {
    this->mGeom = Common::Memory::checkedNew(new (this->getAllocatorOrTemp()) GeomCircle(center, radius));
}

template <class T>
GeomDataCircle<T>::GeomDataCircle(GeomDataCircle const& other) = default;

template <class T>
GeomDataCircle<T>::~GeomDataCircle() = default;

template <class T>
unsigned int GeomDataCircle<T>::getCount() const {
    return static_cast<unsigned int>(mEntries.size());
}

template <class T>
unsigned int GeomDataCircle<T>::getNumSamples() const {
    return 0;
}

template <class T>
Vec3<float> GeomDataCircle<T>::getSamplePosition(unsigned int) const {
    return Vec3<float>();
}

template <class T>
T* GeomDataCircle<T>::findData(Vec3<float> const& position) {
    Vec2<float> const pair = dropUpAxis(position, this->mMainUpAxis);
    // The first match in insertion order wins, so a position inserted twice gives the older value.
    // The comparison is exact, without tolerance, and positions that differ only along the up axis
    // find the same entry.
    for (Entry& entry : mEntries) {
        if (entry.u == pair.mX && entry.v == pair.mY) {
            return &entry.value;
        }
    }
    return nullptr;
}

template <class T>
T* GeomDataCircle<T>::getSampleData(unsigned int) {
    return nullptr;
}

template <class T>
T* GeomDataCircle<T>::getData(unsigned int index) {
    VESK_ASSERT(index < mEntries.size(), "entry index out of range");
    // The index is tested again so that null comes back if the assertion lets execution go on.
    return index < mEntries.size() ? &mEntries[index].value : nullptr;
}

template <class T>
unsigned int GeomDataCircle<T>::insertData(Vec3<float> const& position, T value) {
    Vec2<float> const pair = dropUpAxis(position, this->mMainUpAxis);
    // Growing the list can move its entries, so pointers from findData or getData should not be
    // kept across an insert.
    mEntries.push_back(Entry{value, pair.mX, pair.mY});
    // Indices count up from 0 in insertion order and hold until clear.
    return static_cast<unsigned int>(mEntries.size() - 1);
}

template <class T>
void GeomDataCircle<T>::clear() {
    mEntries.clear();
}

template class GeomDataCircle<int>;

}  // namespace VeskMove2
}  // namespace VESK
