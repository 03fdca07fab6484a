#ifndef VESK_VOICECLIENT_PLATFORM_LOCKEDLIST_H
#define VESK_VOICECLIENT_PLATFORM_LOCKEDLIST_H

#include "platform/gate.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// An ordered list of items behind a Gate, with a bound on its length. Every operation takes the
/// gate for itself; a caller that visits the items, or combines several calls, holds it with
/// lock() around them:
///
///     if (list.lock(100)) {
///         for (std::size_t i = 0; i < list.count(); ++i) { use(list.get(i)); }
///         list.unlock();
///     }
///
/// The gate is re-entrant, so code called during such a visit on the same thread may change the
/// list; a visit by index re-reads count() each step for that reason.
///
/// Threads: every operation may be called from any thread.
template <typename T>
class LockedList {
public:
    /// A capacity with no bound.
    static constexpr std::size_t UNBOUNDED = SIZE_MAX;

    /// `capacity`: in, the most items the list holds; add() refuses more.
    explicit LockedList(std::size_t capacity = UNBOUNDED) : mCapacity(capacity) {}
    virtual ~LockedList() = default;

    LockedList(LockedList const&) = delete;
    LockedList& operator=(LockedList const&) = delete;

    /// Takes the list's gate for the caller. Returns false when `timeoutMs` real milliseconds
    /// (WAIT_FOREVER for no limit) passed first. Each true answer needs one unlock().
    bool lock(unsigned timeoutMs) { return mGate.enter(timeoutMs); }
    void unlock() { mGate.leave(); }

    /// Appends `item`. Returns its index, or -1 when the list is full (the item is then
    /// destroyed with the argument).
    int add(T item) {
        GateEntry entry(mGate, WAIT_FOREVER);
        if (mItems.size() >= mCapacity) {
            return -1;
        }
        mItems.push_back(std::move(item));
        return static_cast<int>(mItems.size() - 1);
    }

    /// Index of the first item equal to `item` (for a list of owning pointers: holding it), -1
    /// when none is.
    template <typename U>
    int indexOf(U const& item) {
        GateEntry entry(mGate, WAIT_FOREVER);
        for (std::size_t i = 0; i < mItems.size(); ++i) {
            if (same(mItems[i], item)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    /// Removes the first item equal to `item`. Returns false when there was none.
    template <typename U>
    bool remove(U const& item) {
        GateEntry entry(mGate, WAIT_FOREVER);
        int const index = indexOf(item);
        return index >= 0 && removeAt(static_cast<std::size_t>(index));
    }

    /// Removes the item at `index`. Returns false when `index` is not below count().
    bool removeAt(std::size_t index) {
        std::optional<T> removed;  // an owned item is freed outside the gate
        {
            GateEntry entry(mGate, WAIT_FOREVER);
            if (index >= mItems.size()) {
                return false;
            }
            removed.emplace(std::move(mItems[index]));
            mItems.erase(mItems.begin() + static_cast<std::ptrdiff_t>(index));
        }
        return true;
    }

    std::size_t count() {
        GateEntry entry(mGate, WAIT_FOREVER);
        return mItems.size();
    }

    std::size_t getCapacity() const { return mCapacity; }

    /// A copy of the item at `index`; a value-initialised T when `index` is not below count().
    T get(std::size_t index) {
        GateEntry entry(mGate, WAIT_FOREVER);
        return index < mItems.size() ? mItems[index] : T();
    }

    /// Removes every item.
    void clear() {
        std::vector<T> removed;
        {
            GateEntry entry(mGate, WAIT_FOREVER);
            removed.swap(mItems);
        }
    }

protected:
    /// The items, for subclasses; touched only while the gate is held.
    std::vector<T>& items() { return mItems; }
    Gate& gate() { return mGate; }

private:
    template <typename A, typename B>
    static bool same(A const& a, B const& b) {
        return a == b;
    }
    template <typename R>
    static bool same(std::unique_ptr<R> const& a, R const* b) {
        return a.get() == b;
    }
    template <typename R>
    static bool same(std::unique_ptr<R> const& a, R* b) {
        return a.get() == b;
    }

    Gate mGate;
    std::vector<T> mItems;
    std::size_t const mCapacity;
};

/// A LockedList that owns its items: removing an item, clearing the list and destroying the
/// list free them. Items are found by their address.
///
/// Threads: as LockedList. A pointer from get() stays valid while the caller holds lock() and
/// does not remove the item.
template <typename R>
class RecordList : public LockedList<std::unique_ptr<R>> {
public:
    using Base = LockedList<std::unique_ptr<R>>;

    explicit RecordList(std::size_t capacity = Base::UNBOUNDED) : Base(capacity) {}

    /// The item at `index`, still owned by the list; null when `index` is not below count().
    R* get(std::size_t index) {
        GateEntry entry(this->gate(), WAIT_FOREVER);
        return index < this->items().size() ? this->items()[index].get() : nullptr;
    }
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
