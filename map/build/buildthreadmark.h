#ifndef VESK_MAP_BUILD_BUILDTHREADMARK_H
#define VESK_MAP_BUILD_BUILDTHREADMARK_H

namespace VESK {
namespace Map {
namespace Build {

class NavMeshBuild;

/// Marks the calling thread, while the mark lives, as one of a build's own threads: the
/// thread that runs NavMeshBuild::build, and a thread while it runs one of the build's
/// sector tasks. The host's progress handler and classifiers run there, so the builder
/// recognises their calls by the mark and refuses to wait for the build from inside it.
/// Marks nest: the previous one comes back when a mark ends.
class BuildThreadMark {
public:
    explicit BuildThreadMark(NavMeshBuild const* build);
    ~BuildThreadMark();

    BuildThreadMark(BuildThreadMark const&) = delete;
    BuildThreadMark& operator=(BuildThreadMark const&) = delete;

    /// Whether the calling thread is marked for `build`.
    static bool isMarked(NavMeshBuild const* build);

private:
    NavMeshBuild const* mPrevious;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
