/*
 * Holds one character's cost factors by surface type name, with a default factor for names that
 * were never set.
 */
#include <vesk/map/path/characterconfig.h>

namespace VESK {
namespace Map {
namespace Path {

CharacterConfig::CharacterConfig(Common::BasicString<char> const& name, float defaultFactor)
    : mName(name),
      mSurfaceCostFactors(std::less<Common::BasicString<char>>(),
                          Common::Memory::STLAllocator<SurfaceCostFactor>(MapMemoryPool::getLowAllocThreadSafeAllocator())),
      mDefaultFactor(defaultFactor) {}

CharacterConfig::~CharacterConfig() {}

void CharacterConfig::setSurfaceCostFactor(Common::BasicString<char> const& surfaceTypeName, float factor) {
    // A name set again takes the new factor; a new name gets an entry.
    mSurfaceCostFactors[surfaceTypeName] = factor;
}

// Uses find because operator[] would add an entry for an unset name.
float CharacterConfig::getSurfaceCostFactor(Common::BasicString<char> const& surfaceTypeName) const {
    SurfaceCostFactorMap::const_iterator found = mSurfaceCostFactors.find(surfaceTypeName);
    return found != mSurfaceCostFactors.end() ? found->second : mDefaultFactor;
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
