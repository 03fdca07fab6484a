/*
 * Holds one build pointer per thread, so marks must end on their own thread, in reverse order.
 */
#include "build/buildthreadmark.h"

namespace VESK {
namespace Map {
namespace Build {

namespace {
thread_local NavMeshBuild const* tMarkedBuild = nullptr;
}

BuildThreadMark::BuildThreadMark(NavMeshBuild const* build) : mPrevious(tMarkedBuild) { tMarkedBuild = build; }

BuildThreadMark::~BuildThreadMark() { tMarkedBuild = mPrevious; }

// Null would match an unmarked thread.
bool BuildThreadMark::isMarked(NavMeshBuild const* build) { return build != nullptr && tMarkedBuild == build; }

}  // namespace Build
}  // namespace Map
}  // namespace VESK
