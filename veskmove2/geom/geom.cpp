/*
 * Base part of the shapes: it keeps the type tag that a derived constructor passes in, and copies
 * carry it over.
 */
#include <vesk/veskmove2/geom/geom.h>

namespace VESK {
namespace VeskMove2 {

Geom::Geom(Type type) : mType(type) {}

Geom::Geom(Geom const& other) : Common::Memory::MemoryManaged(other), mType(other.mType) {}

Geom::~Geom() = default;

}  // namespace VeskMove2
}  // namespace VESK
