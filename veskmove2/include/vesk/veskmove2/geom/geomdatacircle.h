#ifndef VESK_VESKMOVE2_GEOM_GEOMDATACIRCLE_H
#define VESK_VESKMOVE2_GEOM_GEOMDATACIRCLE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/geom/geomdata.h>

namespace VESK {
namespace VeskMove2 {

/// The entity-ID record: a GeomCircle and the entities found inside it, as entries
/// {value, u, v} with (u, v) the horizontal pair of the position given for each (for the
/// record's main up axis).
///
///     GeomDataCircle<int> query(center, 5.0f, mainUpAxis);
///     query.clear();
///     callback->getEntitiesInGeom(&query);     // the host calls insertData per entity
///     for (unsigned int i = 0; i < query.getCount(); ++i) { int id = *query.getData(i); ... }
///
/// insertData appends without testing the position against the circle and without
/// looking for an equal entry; findData finds an entry by its exact horizontal pair,
/// whatever the height. Instantiated and exported for int.
template <class T>
class VESKMOVE2_API GeomDataCircle : public GeomData<T> {
public:
    /// One result: the value (for the entity-ID record, the entity ID) first, so that a
    /// pointer to the entry is a pointer to its value.
    struct Entry {
        T value;
        float u;
        float v;
    };

    /// A record whose shape is a new GeomCircle (`center`, `radius`) from the record's
    /// allocator, for `mainUpAxis`; no entries. Memory::OutOfMemoryException when the
    /// allocator has no room for the circle.
    GeomDataCircle(Common::Math::Vec3<float> const& center, float radius, unsigned char mainUpAxis);
    GeomDataCircle(GeomDataCircle const& other);
    ~GeomDataCircle() override;

    unsigned int getCount() const override;
    unsigned int getNumSamples() const override;
    Common::Math::Vec3<float> getSamplePosition(unsigned int index) const override;
    /// The first entry whose u and v equal the horizontal pair of `position` exactly; null
    /// when none does.
    T* findData(Common::Math::Vec3<float> const& position) override;
    T* getSampleData(unsigned int index) override;
    /// Entry `index`; an index not below getCount() raises the assertion
    /// "index < mEntries.size()" / "entry index out of range" and gives null.
    T* getData(unsigned int index) override;
    /// Appends {value, horizontal pair of `position`}; the new entry's index. std::bad_alloc
    /// when the allocator has no room.
    unsigned int insertData(Common::Math::Vec3<float> const& position, T value) override;
    /// Removes every entry.
    void clear() override;

private:
    Common::Container::Vector<Entry> mEntries;
};

extern template class GeomDataCircle<int>;

}  // namespace VeskMove2
}  // namespace VESK

#endif
