#ifndef VESK_MAP_BUILD_NAVMESHBUILDCONFIG_H
#define VESK_MAP_BUILD_NAVMESHBUILDCONFIG_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/api.h>
#include <vesk/map/build/heightclassifier.h>
#include <vesk/map/navmesh/characterinfo.h>
#include <vesk/map/navmesh/surfacetype.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// The parameters of a navigation mesh build, as far as the finished mesh keeps them: the
/// characters, the surface types, the cube size and the values derived from them (the
/// height classes and the mesh's axes). NavMeshContainer's build constructor copies them.
///
/// Fields are public: the host and the build read and write them directly between builds.
class VESKMAP_API NavMeshBuildConfig : public Common::Memory::MemoryManaged {
public:
    /// The six directions a mesh's up axis can take, by index (mMainAxis).
    static Common::Math::Vec3<float> const MAIN_AXES[6];

    /// No characters and surface types, cube size 0.25, no height classes, main axis 0 and
    /// zero plane axes until the derived values are set.
    NavMeshBuildConfig();
    /// Deletes the height classifier.
    ~NavMeshBuildConfig() override;

    NavMeshBuildConfig(NavMeshBuildConfig const&) = delete;
    NavMeshBuildConfig& operator=(NavMeshBuildConfig const&) = delete;

    Common::Container::Vector<CharacterInfo> mCharacters;
    Common::Container::Vector<SurfaceType> mSurfaceTypes;
    /// Edge length of the build's voxels.
    float mCubeSize;

    // Derived from the above and the up direction.
    HeightClassifier* mHeightClassifier;  ///< owned; null until the height classes are made
    int32_t mMainAxis;                    ///< 0 to 5: index into MAIN_AXES of the up direction
    Common::Math::Vec3<float> mXAxis;     ///< first axis of the mesh plane
    Common::Math::Vec3<float> mYAxis;     ///< second axis of the mesh plane
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
