#ifndef VESK_MAP_PATH_COMPILEDSEARCHCONFIGPTR_H
#define VESK_MAP_PATH_COMPILEDSEARCHCONFIGPTR_H

#include <vesk/common/memory/sharedptr.h>

namespace VESK {
namespace Map {
namespace Path {

class CompiledSearchConfig;

/// How compiled configurations are shared between requests, searches, ray traces and the
/// movement library: a count in a separate block, not locked, so all holders of one
/// configuration live on one thread at a time.
typedef Common::SharedPtr<CompiledSearchConfig, Common::SimpleReferenceCount, Common::StandartObjectPolicy>
    CompiledSearchConfigPtr;

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
