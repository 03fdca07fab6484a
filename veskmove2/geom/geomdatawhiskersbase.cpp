/*
 * Stores one value and one hit flag per whisker, in two parallel lists of mNumber entries. A write
 * comes through insertData, which asks the geom for the whisker at a position, or straight through
 * setWhiskerData with a known ID; both routes set the flag that hitFlag reads. Derived
 * constructors have to supply mGeom, and one that changes mNumber must resize both lists with it.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/utility/fixedtext.h>
#include <vesk/veskmove2/geom/geomdatawhiskersbase.h>
#include <vesk/veskmove2/geom/geomwhiskersbase.h>

namespace VESK {
namespace VeskMove2 {

using Common::fixedText;
using Common::Math::Vec3;

template <class T>
GeomDataWhiskersBase<T>::GeomDataWhiskersBase(unsigned char mainUpAxis, unsigned char number)
    : GeomData<T>(mainUpAxis),
      mNumber(number),
      mValues(number, T(0), this->getAllocatorOrTemp()),
      mHits(number, 0, this->getAllocatorOrTemp()) {}

template <class T>
GeomDataWhiskersBase<T>::GeomDataWhiskersBase(GeomDataWhiskersBase const& other) = default;

template <class T>
GeomDataWhiskersBase<T>::~GeomDataWhiskersBase() = default;

template <class T>
unsigned int GeomDataWhiskersBase<T>::getCount() const {
    return mNumber;
}

template <class T>
unsigned int GeomDataWhiskersBase<T>::getNumSamples() const {
    return 0;
}

template <class T>
Vec3<float> GeomDataWhiskersBase<T>::getSamplePosition(unsigned int) const {
    return Vec3<float>();
}

template <class T>
T* GeomDataWhiskersBase<T>::findData(Vec3<float> const&) {
    return nullptr;
}

template <class T>
T* GeomDataWhiskersBase<T>::getSampleData(unsigned int) {
    return nullptr;
}

template <class T>
T* GeomDataWhiskersBase<T>::getData(unsigned int index) {
    VESK_ASSERT(index < mNumber, "whisker index out of range");
    // The value is handed out whether or not the whisker was hit. An untouched whisker reads 0, so
    // only the hit flag tells it from a stored 0.
    return index < mNumber ? &mValues[index] : nullptr;
}

template <class T>
unsigned int GeomDataWhiskersBase<T>::insertData(Vec3<float> const& position, T value) {
    // The cast is not checked at run time: it relies on the derived class having put a
    // GeomWhiskersBase into mGeom.
    unsigned char const whiskerID = static_cast<GeomWhiskersBase const*>(this->mGeom)->getWhiskerID(position);
    // A miss is caught before anything is written. The exception is thrown as a pointer, so a
    // handler has to catch it as one.
    if (whiskerID == GeomWhiskersBase::NO_WHISKER) {
        throw new Common::Exceptions::ArgumentException(
            "position", "Can't insert data, no whisker hit's point (" + fixedText(position.mX) + " / " +
                            fixedText(position.mY) + " )");
    }
    setWhiskerData(whiskerID, value);
    return whiskerID;
}

template <class T>
void GeomDataWhiskersBase<T>::clear() {
    // Values and flags are reset together and the count stays, so the same whisker IDs remain
    // usable.
    for (unsigned int i = 0; i < mNumber; ++i) {
        mValues[i] = T(0);
        mHits[i] = 0;
    }
}

// An ID at or above mNumber stores nothing and is still returned, so the answer does not tell
// whether a value was written. A second write to the same whisker replaces the first.
template <class T>
unsigned char GeomDataWhiskersBase<T>::setWhiskerData(unsigned char whiskerID, T value) {
    if (whiskerID < mNumber) {
        mValues[whiskerID] = value;
        mHits[whiskerID] = 1;
    }
    return whiskerID;
}

template <class T>
T* GeomDataWhiskersBase<T>::getWhiskerData(unsigned char whiskerID) {
    return whiskerID < mNumber ? &mValues[whiskerID] : nullptr;
}

// A bad ID throws, because false would read as a whisker without a hit. The message comes from the
// derived class.
template <class T>
bool GeomDataWhiskersBase<T>::hitFlag(unsigned char whiskerID, char const* outOfRange) const {
    if (whiskerID >= mNumber) {
        throw new Common::Exceptions::ArgumentOutOfRangeException("whiskerID", outOfRange);
    }
    return mHits[whiskerID] != 0;
}

template class GeomDataWhiskersBase<float>;

}  // namespace VeskMove2
}  // namespace VESK
