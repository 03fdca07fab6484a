/*
 * Turns a shape's name into a new geom with default values by looking the name up in a table that
 * pairs each word with a function that allocates the shape. The object comes from the resource
 * allocator of the started library: a known name gives null while there are no started resources,
 * and an unknown one throws.
 */
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/veskmove2/geom/creategeomfromname.h>
#include <vesk/veskmove2/geom/geomaabb.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/geom/geomsector.h>
#include <vesk/veskmove2/geom/geomwhiskers.h>
#include <vesk/veskmove2/upaxis.h>

#include "libraryresources.h"

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;
using Common::SharedPtr;
using Common::Memory::Allocator;
using Common::Memory::checkedNew;

namespace {

struct ShapeWord {
    char const* word;
    Geom* (*make)(SharedPtr<Allocator> const& allocator);
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// ShapeWord.
ShapeWord const SHAPE_WORDS[] = {
    {"CIRCLE", [](SharedPtr<Allocator> const& allocator) -> Geom* { return new (allocator) GeomCircle(); }},
    {"AABB", [](SharedPtr<Allocator> const& allocator) -> Geom* { return new (allocator) GeomAABB(); }},
    {"WHISKERS",
     [](SharedPtr<Allocator> const& allocator) -> Geom* { return new (allocator) GeomWhiskers(getMovementUpAxis()); }},
    {"SECTOR", [](SharedPtr<Allocator> const& allocator) -> Geom* { return new (allocator) GeomSector(); }},
};

}  // namespace

Geom* createGeomFromName(BasicString<char> const& name) {
    for (ShapeWord const& entry : SHAPE_WORDS) {
        if (name == entry.word) {
            ResourceInterface* resources = startedResources();
            // The resources are asked for only after a match, so an unknown name throws whether or
            // not the library has started.
            return resources == nullptr ? nullptr : checkedNew(entry.make(resources->getResourceAllocator()));
        }
    }
    throw new Common::Exceptions::ArgumentException("name", "unknown geom : " + name);
}

}  // namespace VeskMove2
}  // namespace VESK
