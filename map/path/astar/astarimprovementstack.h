#ifndef VESK_MAP_PATH_ASTAR_ASTARIMPROVEMENTSTACK_H
#define VESK_MAP_PATH_ASTAR_ASTARIMPROVEMENTSTACK_H

#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {

/// The keys of closed records whose cost a search has lowered and whose successors must
/// hear of it. A stack that grows to floor(capacity x 1.5) + 1 entries when full and never
/// shrinks, so a storage reused from search to search stops allocating.
///
/// Memory from the allocator given at construction. Not locked.
template <class Key>
class AStarImprovementStack {
public:
    explicit AStarImprovementStack(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mKeys(allocator), mTop(-1) {}

    void push(Key const& key) {
        if (static_cast<uint32_t>(mTop + 1) >= mKeys.size()) {
            mKeys.resize(static_cast<uint32_t>(mKeys.size() * 1.5) + 1);
        }
        mKeys[static_cast<uint32_t>(++mTop)] = key;
    }
    /// The key on top, which leaves the stack. An empty stack raises an assertion and
    /// answers a default key.
    Key pop() {
        VESK_ASSERT(mTop >= 0, "The improvement stack is empty");
        return mTop >= 0 ? mKeys[static_cast<uint32_t>(mTop--)] : Key();
    }
    bool empty() const { return mTop < 0; }
    void clear() { mTop = -1; }

private:
    Common::Container::Vector<Key> mKeys;
    int32_t mTop;  ///< index of the top key; -1 when empty
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
