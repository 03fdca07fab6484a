#ifndef VESK_MAP_PATH_CHARACTERCONFIG_H
#define VESK_MAP_PATH_CHARACTERCONFIG_H

#include <vesk/common/memory/stlallocator.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>
#include <vesk/map/mapmemorypool.h>

#include <functional>
#include <map>
#include <utility>

namespace VESK {
namespace Map {
namespace Path {

/// One character that moves over a mesh, as a search sees it: the name of one of the mesh's
/// characters (which gives the step heights and the height class) and how expensive each
/// surface type is for it. Factors multiply distances; a factor below 1.0 cannot make a
/// surface cheaper than plain ground, and surfaces the map does not name cost the default
/// factor.
///
/// A plain value: copies are deep. It and its map live in the map allocator, so the map
/// library must be started while one is made, changed or destroyed. One thread at a time.
class VESKMAP_API CharacterConfig : public MapMemoryManaged {
public:
    typedef std::pair<Common::BasicString<char> const, float> SurfaceCostFactor;
    /// Surface type name -> factor, in name order.
    typedef std::map<Common::BasicString<char>, float, std::less<Common::BasicString<char>>,
                     Common::Memory::STLAllocator<SurfaceCostFactor>>
        SurfaceCostFactorMap;

    /// The character called `name` in the mesh (matched byte for byte), with no factors of
    /// its own and `defaultFactor` for every surface type.
    explicit CharacterConfig(Common::BasicString<char> const& name, float defaultFactor = 1.0f);
    ~CharacterConfig() override;

    Common::BasicString<char> const& getName() const { return mName; }
    float getDefaultFactor() const { return mDefaultFactor; }

    /// Sets the factor of the surface type called `surfaceTypeName`, replacing an earlier one.
    void setSurfaceCostFactor(Common::BasicString<char> const& surfaceTypeName, float factor);
    /// The factor of the surface type called `surfaceTypeName`: the one set, else the
    /// default factor.
    float getSurfaceCostFactor(Common::BasicString<char> const& surfaceTypeName) const;
    SurfaceCostFactorMap const& getSurfaceCostFactors() const { return mSurfaceCostFactors; }

private:
    Common::BasicString<char> mName;
    SurfaceCostFactorMap mSurfaceCostFactors;
    float mDefaultFactor;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
