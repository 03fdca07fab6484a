/*
 * Gathers the characters' physical heights as map keys and numbers them from 0 in ascending order,
 * taking the largest physical, jump and fall heights in the same pass. With no characters the map
 * is empty and the maxima stay 0.
 */
#include <vesk/map/build/heightclassifier.h>

namespace VESK {
namespace Map {
namespace Build {

HeightClassifier::HeightClassifier(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                                   Common::Container::Vector<CharacterInfo> const& characters)
    : mHeightClasses(std::less<float>(), HeightClassMap::allocator_type(allocator)),
      mMaxPhysicalHeight(0.0f),
      mMaxJumpHeight(0.0f),
      mMaxFallHeight(0.0f) {
    for (CharacterInfo const& character : characters) {
        mHeightClasses.insert(HeightClassMap::value_type(character.mPhysicalHeight, 0));
        mMaxPhysicalHeight = character.mPhysicalHeight > mMaxPhysicalHeight ? character.mPhysicalHeight : mMaxPhysicalHeight;
        mMaxJumpHeight = character.mJumpHeight > mMaxJumpHeight ? character.mJumpHeight : mMaxJumpHeight;
        mMaxFallHeight = character.mFallHeight > mMaxFallHeight ? character.mFallHeight : mMaxFallHeight;
    }
    uint32_t next = 0;
    // Numbered only once all heights are in: 1.8 followed by 0.9 must give 0.9 class 0 and 1.8
    // class 1.
    for (HeightClassMap::value_type& entry : mHeightClasses) {
        entry.second = next++;
    }
}

HeightClassifier::~HeightClassifier() = default;

}  // namespace Build
}  // namespace Map
}  // namespace VESK
