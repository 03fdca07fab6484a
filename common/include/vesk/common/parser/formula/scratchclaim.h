#ifndef VESK_COMMON_PARSER_FORMULA_SCRATCHCLAIM_H
#define VESK_COMMON_PARSER_FORMULA_SCRATCHCLAIM_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/threading/threadserial.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// A second set of scratch storage of a formula node, for evaluations on threads other than
/// the node's owner (ScratchOwnership). Made from the node's allocator the first time one is
/// needed, deleted with the node. Concrete kinds derive from it.
class VESKCOMMON_API ScratchSpare : public Memory::MemoryManaged {
public:
    ScratchSpare() = default;
    ~ScratchSpare() override;
    ScratchSpare(ScratchSpare const&) = delete;
    ScratchSpare& operator=(ScratchSpare const&) = delete;
};

/// Who may use the scratch storage of one formula node (a call node's argument list, an
/// untyped operator's operand values, a command's value buffer), which its evaluations write.
///
/// The first thread to evaluate the node becomes its owner, with one compare-and-swap, and
/// keeps the node's own storage from then on: each later evaluation on that thread compares
/// the thread's serial with the owner's and marks the storage in use, with plain loads and
/// stores, no atomic read-modify-write (ScratchClaim). Two threads cannot both pass as the
/// owner, so no other thread ever touches that storage. An evaluation on another thread, or
/// one that finds the storage in use on the owner's (a host function of the outer evaluation
/// reaching the node again), claims the node's spare with one exchange, made on first need
/// (SpareClaim); when that is in use too, it works in storage of its own for that call.
/// Nobody waits, so no lock is held while a host function runs, and an inner evaluation never
/// overwrites an outer one's values. A thread that ended keeps its nodes: evaluations on other
/// threads then use the spare.
///
/// Part of the node; deletes the spare with it. Not copyable: a clone has an ownership of its
/// own.
class ScratchOwnership {
public:
    ScratchOwnership() = default;
    ~ScratchOwnership() { delete mSpare; }
    ScratchOwnership(ScratchOwnership const&) = delete;
    ScratchOwnership& operator=(ScratchOwnership const&) = delete;

private:
    friend class ScratchClaim;
    friend class SpareClaim;

    /// Added to the owner's serial in mState while an evaluation on the owner holds the
    /// storage; thread serials stay far below it.
    static constexpr uint64_t IN_USE = uint64_t(1) << 63;

    /// 0 until the first evaluation, then the owning thread's serial, plus IN_USE while an
    /// evaluation on the owner holds the storage. After its claim only the owner writes it, so
    /// one compare with the caller's serial tells whether the storage is the caller's and free.
    std::atomic<uint64_t> mState{0};
    std::atomic<bool> mSpareBusy{false};
    ScratchSpare* mSpare = nullptr;  ///< made and read only while mSpareBusy is held
};

/// One evaluation's hold on a node's own scratch storage (ScratchOwnership), ended with the
/// object; an evaluation that does not get it goes on with a SpareClaim:
///
///     ScratchClaim claim(mScratch);
///     if (claim.held()) { ...use the node's own storage...; return; }
///     evaluateAside(...);   // out of line: a SpareClaim, or storage of the call's own
///
/// `ownership` (borrowed, in-out) must outlive the claim. Not copyable.
class ScratchClaim {
public:
    explicit ScratchClaim(ScratchOwnership& ownership)
        : mOwnership(ownership), mSelf(Threading::currentThreadSerial()) {
        // A relaxed load is enough: only the owner's own compare-and-swap and stores ever
        // wrote its serial there, so the thread that finds it is the one whose writes those were.
        uint64_t const state = ownership.mState.load(std::memory_order_relaxed);
        mHeld = state == mSelf || (state == 0 && becomeOwner(ownership, mSelf));
        if (mHeld) {
            ownership.mState.store(mSelf | ScratchOwnership::IN_USE, std::memory_order_relaxed);
        }
    }
    ~ScratchClaim() {
        if (mHeld) {
            mOwnership.mState.store(mSelf, std::memory_order_relaxed);
        }
    }
    ScratchClaim(ScratchClaim const&) = delete;
    ScratchClaim& operator=(ScratchClaim const&) = delete;

    /// Whether this evaluation holds the node's own storage.
    bool held() const { return mHeld; }

private:
    /// The first evaluation of a node: its thread becomes the owner unless another thread
    /// just did. Out of line, so that the inline path stays a compare and a branch.
    __attribute__((noinline)) static bool becomeOwner(ScratchOwnership& ownership, uint64_t self) {
        uint64_t none = 0;
        return ownership.mState.compare_exchange_strong(none, self, std::memory_order_acquire,
                                                        std::memory_order_relaxed);
    }

    ScratchOwnership& mOwnership;
    uint64_t const mSelf;
    bool mHeld;
};

/// The hold of an evaluation that did not get the node's own storage (ScratchClaim) on the
/// node's spare, taken with one exchange and ended with the object. `ownership` (borrowed,
/// in-out) must outlive the claim. Not copyable.
class SpareClaim {
public:
    explicit SpareClaim(ScratchOwnership& ownership)
        : mOwnership(ownership), mHeld(!ownership.mSpareBusy.exchange(true, std::memory_order_acquire)) {}
    ~SpareClaim() {
        if (mHeld) {
            mOwnership.mSpareBusy.store(false, std::memory_order_release);
        }
    }
    SpareClaim(SpareClaim const&) = delete;
    SpareClaim& operator=(SpareClaim const&) = delete;

    /// The node's spare, or null when another evaluation holds it or none could be made.
    /// `make` (called without arguments, the first time the spare is needed) answers a new
    /// Spare from the node's allocator, or null; an exception it throws reaches the caller.
    /// Every call on one node must name the same Spare class.
    template <class Spare, class Make>
    Spare* get(Make const& make) {
        if (!mHeld) {
            return nullptr;
        }
        if (mOwnership.mSpare == nullptr) {
            mOwnership.mSpare = make();
        }
        return static_cast<Spare*>(mOwnership.mSpare);
    }

private:
    ScratchOwnership& mOwnership;
    bool mHeld;
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
