/*
 * Common base of the data holders: it owns the geom that a derived constructor puts into mGeom,
 * deletes it in the destructor and copies it through clone, so two holders do not share one shape.
 */
#include <vesk/veskmove2/geom/geom.h>
#include <vesk/veskmove2/geom/geomdata.h>

namespace VESK {
namespace VeskMove2 {

template <class T>
GeomData<T>::GeomData(unsigned char mainUpAxis) : mGeom(nullptr), mMainUpAxis(mainUpAxis) {}

template <class T>
GeomData<T>::GeomData(GeomData const& other)
    : Common::Memory::MemoryManaged(other),
      mGeom(other.mGeom == nullptr ? nullptr : other.mGeom->clone()),
      mMainUpAxis(other.mMainUpAxis) {}

template <class T>
GeomData<T>::~GeomData() {
    delete mGeom;
}

template class GeomData<int>;
template class GeomData<float>;

}  // namespace VeskMove2
}  // namespace VESK
