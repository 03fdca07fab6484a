#ifndef VESK_VESKMOVE2_ENTITYMANAGER_IDITERATOR_H
#define VESK_VESKMOVE2_ENTITYMANAGER_IDITERATOR_H

#include <vesk/common/container/idvector.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/entitymanager/entityrecord.h>

namespace VESK {
namespace VeskMove2 {

/// Walks the live entity IDs of the built-in entity store in ascending order:
///
///     for (IDIterator it = VESKEntityManagerInterface::beginEntities();
///          it != VESKEntityManagerInterface::endEntities(); ++it) {
///         int entityID = *it;
///     }
///
/// It holds an ID and the table it walks, and reads the table afresh at each step, so the
/// entity it stands on may be removed before it steps on. It must not outlive the store
/// (VESKEntityManagerInterface::close). Two iterators are equal when both the ID and the table
/// are; at the end the ID is the table's capacity.
class VESKMOVE2_API IDIterator {
public:
    /// An iterator at `id` of `table` (null: the iterator of no store, which never moves).
    IDIterator(int id, Common::Container::IDVector<EntityRecord> const* table) : mID(id), mTable(table) {}

    /// The entity ID it stands on.
    int operator*() const { return mID; }
    /// Steps to the next live ID, or to the end.
    IDIterator& operator++() {
        if (mTable != nullptr) {
            mID = static_cast<int>(mTable->nextValidID(static_cast<uint32_t>(mID)));
        }
        return *this;
    }
    bool operator==(IDIterator const& other) const { return mID == other.mID && mTable == other.mTable; }
    bool operator!=(IDIterator const& other) const { return !(*this == other); }

private:
    int mID;
    Common::Container::IDVector<EntityRecord> const* mTable;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
