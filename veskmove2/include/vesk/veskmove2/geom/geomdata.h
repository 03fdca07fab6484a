#ifndef VESK_VESKMOVE2_GEOM_GEOMDATA_H
#define VESK_VESKMOVE2_GEOM_GEOMDATA_H

#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/veskmove2/api.h>

namespace VESK {
namespace VeskMove2 {

class Geom;

/// A sensing record: a query shape and the results gathered for it, one value of type T
/// per entry. Two kinds exist:
///
/// - GeomDataCircle<int> collects the IDs and positions of the entities inside a circle.
///   A behaviour places the record's circle, clears the record and hands it to the host's
///   Callback::getEntitiesInGeom (or the entity store), which fills it with
///   insertData(position, entityID) for every entity inside; the behaviour then reads
///   getCount() entries with getData.
/// - GeomDataWhiskers<float> and GeomDataWhiskersInverseDirection<float> hold one value and
///   one hit flag per whisker of a whisker fan: the mesh probe stores, for each blocked
///   whisker, the distance at which it is blocked.
///
/// The record owns its shape (getGeom) and deletes it with itself; a copy gets a clone of
/// the source's shape, so that each deletes its own. The main up axis given at construction
/// (0 x, 1 y, 2 z) says how positions are reduced to their horizontal pair (u, v).
///
/// Records keep no samples: getNumSamples is 0, and getSamplePosition and getSampleData have
/// no valid index. Instantiated and exported for int and float. Used on the host's thread
/// during one query.
template <class T>
class VESKMOVE2_API GeomData : public Common::Memory::MemoryManaged {
public:
    /// A record for main up axis `mainUpAxis` without a shape (the subclass makes it).
    explicit GeomData(unsigned char mainUpAxis);
    /// The source's main up axis and a clone of its shape (none when it has none); the copy's
    /// memory is wherever the copy was made. Memory::OutOfMemoryException when the shape's
    /// allocator has no room for the clone.
    GeomData(GeomData const& other);
    /// Deletes the shape.
    ~GeomData() override;

    GeomData& operator=(GeomData const&) = delete;

    /// The number of entries.
    virtual unsigned int getCount() const = 0;
    /// The number of samples: 0.
    virtual unsigned int getNumSamples() const = 0;
    /// Sample `index` (below getNumSamples, so never valid): (0, 0, 0).
    virtual Common::Math::Vec3<float> getSamplePosition(unsigned int index) const = 0;
    /// The entry stored for `position`; null when there is none or the class does not look
    /// entries up.
    virtual T* findData(Common::Math::Vec3<float> const& position) = 0;
    /// The value of sample `index` (below getNumSamples, so never valid): null.
    virtual T* getSampleData(unsigned int index) = 0;
    /// The value of entry `index`, which must be below getCount(): an index beyond raises
    /// an assertion and gives null.
    virtual T* getData(unsigned int index) = 0;
    /// Stores `value` for `position`; the index of the entry written.
    virtual unsigned int insertData(Common::Math::Vec3<float> const& position, T value) = 0;
    /// Forgets the results; the shape stays.
    virtual void clear() = 0;

    /// The record's query shape, owned by the record; place and turn it before a query.
    Geom* getGeom() const { return mGeom; }
    /// The main up axis the record was made for.
    unsigned char getMainUpAxis() const { return mMainUpAxis; }

protected:
    /// The query shape, owned; null until the subclass makes it.
    Geom* mGeom;
    unsigned char mMainUpAxis;
};

extern template class GeomData<int>;
extern template class GeomData<float>;

}  // namespace VeskMove2
}  // namespace VESK

#endif
