#ifndef VESK_COMMON_PARSER_FORMULA_SCRATCHCLAIM_H
#define VESK_COMMON_PARSER_FORMULA_SCRATCHCLAIM_H

#include <atomic>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

/// One evaluation's hold on the scratch storage of a formula node (a call node's argument
/// list, an untyped operator's operand values). The first evaluation to arrive takes the
/// node's own storage; an evaluation that finds it taken (the same node reached again from a
/// host function the outer evaluation called, or on another thread) takes nothing and works
/// in storage of its own for that one call. Nothing waits, so no lock is held while a host
/// function runs, and an inner evaluation cannot overwrite the values of an outer one.
///
/// `busy` (borrowed, in-out) is the node's flag, false while no evaluation holds the
/// storage; it must outlive the claim. The claim ends with the object. Not copyable.
class ScratchClaim {
public:
    explicit ScratchClaim(std::atomic<bool>& busy)
        : mBusy(busy), mHeld(!busy.exchange(true, std::memory_order_acquire)) {}
    ~ScratchClaim() {
        if (mHeld) {
            mBusy.store(false, std::memory_order_release);
        }
    }
    ScratchClaim(ScratchClaim const&) = delete;
    ScratchClaim& operator=(ScratchClaim const&) = delete;

    /// Whether this evaluation holds the node's own storage.
    bool held() const { return mHeld; }

private:
    std::atomic<bool>& mBusy;
    bool mHeld;
};

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
