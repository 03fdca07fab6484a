#ifndef VESK_MAP_BUILD_HEIGHTCLASSIFIER_H
#define VESK_MAP_BUILD_HEIGHTCLASSIFIER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/stlallocator.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/characterinfo.h>

#include <cstdint>
#include <functional>
#include <map>

namespace VESK {
namespace Map {
namespace Build {

/// The height classes of a build: the distinct physical heights of its characters in
/// ascending order, numbered 0, 1, 2 ..., and the largest physical, jump and fall heights
/// (each at least 0). A mesh built with it stores one clearance height per class.
class VESKMAP_API HeightClassifier : public Common::Memory::MemoryManaged {
public:
    typedef std::map<float, uint32_t, std::less<float>,
                     Common::Memory::STLAllocator<std::pair<float const, uint32_t>>>
        HeightClassMap;

    /// Classifies `characters`; the map lives in `allocator`.
    HeightClassifier(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                     Common::Container::Vector<CharacterInfo> const& characters);
    ~HeightClassifier() override;

    /// Physical height -> height class id.
    HeightClassMap const& getHeightClasses() const { return mHeightClasses; }
    float getMaxPhysicalHeight() const { return mMaxPhysicalHeight; }
    float getMaxJumpHeight() const { return mMaxJumpHeight; }
    float getMaxFallHeight() const { return mMaxFallHeight; }

private:
    HeightClassMap mHeightClasses;
    float mMaxPhysicalHeight;
    float mMaxJumpHeight;
    float mMaxFallHeight;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
