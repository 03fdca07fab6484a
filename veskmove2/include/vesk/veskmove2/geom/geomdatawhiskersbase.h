#ifndef VESK_VESKMOVE2_GEOM_GEOMDATAWHISKERSBASE_H
#define VESK_VESKMOVE2_GEOM_GEOMDATAWHISKERSBASE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/geom/geomdata.h>

namespace VESK {
namespace VeskMove2 {

/// A whisker record: a whisker fan (a GeomWhiskersBase) and one value and one hit flag per
/// whisker, all 0 and false after construction and clear(). The mesh probe stores a
/// blocked whisker's distance with setWhiskerData, which also raises its flag; the
/// avoidance behaviours read them with isWhiskerHit and getWhiskerData.
///
/// The subclasses (GeomDataWhiskers, GeomDataWhiskersInverseDirection) make the fan and
/// name the failure of isWhiskerHit. Entries are found by whisker ID only: findData is not
/// supported. Instantiated and exported for float.
template <class T>
class VESKMOVE2_API GeomDataWhiskersBase : public GeomData<T> {
public:
    ~GeomDataWhiskersBase() override;

    /// The number of whiskers.
    unsigned int getCount() const override;
    unsigned int getNumSamples() const override;
    Common::Math::Vec3<float> getSamplePosition(unsigned int index) const override;
    /// Not supported: null.
    T* findData(Common::Math::Vec3<float> const& position) override;
    T* getSampleData(unsigned int index) override;
    /// The value of whisker `index`; an index not below the number raises the assertion
    /// "index < mNumber" / "whisker index out of range" and gives null.
    T* getData(unsigned int index) override;
    /// Asks the fan which whisker `position` lies on (GeomWhiskersBase::getWhiskerID) and,
    /// when that whisker exists, stores `value` as setWhiskerData does; the whisker ID. When
    /// the fan names no whisker, throws Exceptions::ArgumentException "Can't insert data,
    /// no whisker hit's point (" x " / " y " )", the position's x and y written as "%f",
    /// argument "position", and stores nothing.
    unsigned int insertData(Common::Math::Vec3<float> const& position, T value) override;
    /// Every value 0, every flag down; the number of whiskers stays.
    void clear() override;

    /// When `whiskerID` is below the number, the whisker's value becomes `value` and its
    /// flag goes up; an ID beyond changes nothing. `whiskerID` in every case.
    virtual unsigned char setWhiskerData(unsigned char whiskerID, T value);
    /// The whisker's value; null for an ID not below the number.
    virtual T* getWhiskerData(unsigned char whiskerID);
    /// The whisker's hit flag. An ID not below the number throws
    /// Exceptions::ArgumentOutOfRangeException, argument "whiskerID", with the subclass's
    /// message.
    virtual bool isWhiskerHit(unsigned char whiskerID) const = 0;

protected:
    /// A record of `number` whiskers for `mainUpAxis`, without a shape.
    GeomDataWhiskersBase(unsigned char mainUpAxis, unsigned char number);
    GeomDataWhiskersBase(GeomDataWhiskersBase const& other);

    /// isWhiskerHit with `outOfRange` as the exception's message.
    bool hitFlag(unsigned char whiskerID, char const* outOfRange) const;

    unsigned char mNumber;
    Common::Container::Vector<T> mValues;
    Common::Container::Vector<unsigned char> mHits;
};

extern template class GeomDataWhiskersBase<float>;

}  // namespace VeskMove2
}  // namespace VESK

#endif
