#ifndef VESK_COMMON_DEBUGGER_MUTEXGATE_H
#define VESK_COMMON_DEBUGGER_MUTEXGATE_H

#include <vesk/common/api.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace VESK {
namespace Common {
namespace Debugger {

/// A gate at which one "public" thread waits until a controlling thread lets it pass. The
/// debugger server holds a breakpoint's host thread at one; a thread that sleeps until it has
/// work, or until data it asked for has arrived, waits at another. Embedded by value in its
/// owner.
///
///     gate.activate();                     // controller: from now on enterPublic waits
///     ...                                  // public thread: gate.enterPublic(ownerLock);
///     gate.allowOnePublicPass();           // controller: exactly that thread goes on
///     gate.close();                        // controller, at the end: releases a waiter, opens
///
/// An inactive gate lets every public thread through at once. An active one keeps a public
/// thread until allowOnePublicPass or close lets it through; each allowOnePublicPass lets one
/// thread pass once, and the gate stays closed behind it while it is active. deactivate opens
/// the gate for later threads but keeps a thread that is already waiting.
///
/// No pass is lost: a thread counts as waiting from the moment it is announced. A public
/// thread whose controller decides under a lock of the owner enters with that lock held
/// (enterPublic(ownerLock)); the gate announces it before it releases the lock, so a pass that
/// the controller grants between the release and the thread's actual wait is kept for it.
///
/// Threads: any thread may control the gate; one public thread at a time may wait at it. A
/// released thread touches the gate until it has left it, which the destructor waits for.
///
/// Failures are assertions (source `common/debugger/mutexgate`), after which the operation goes
/// on as each function states: "Public gate is already occupied", "Tried to activate MutexGate
/// for second time", "Tried to deactivate MutexGate that wasn't active", "A public thread has to
/// be waiting at the gate to allow a secure public pass".
class VESKCOMMON_API MutexGate {
public:
    /// Inactive, nobody waiting.
    MutexGate();
    /// Lets a thread that still waits pass (as close) and waits until every thread that was let
    /// through has left the gate.
    ~MutexGate();

    MutexGate(MutexGate const&) = delete;
    MutexGate& operator=(MutexGate const&) = delete;

    /// Closes the gate: later public threads wait. An active gate raises "Tried to activate
    /// MutexGate for second time" and stays active.
    void activate();
    /// Opens the gate for later public threads; a thread that waits already keeps waiting until
    /// allowOnePublicPass or close. An inactive gate raises "Tried to deactivate MutexGate that
    /// wasn't active".
    void deactivate();
    /// Lets the one waiting (or announced) public thread pass: true. Without exactly one, raises
    /// "A public thread has to be waiting at the gate to allow a secure public pass" and answers
    /// false; nothing changes.
    bool allowOnePublicPass();
    /// Opens the gate and lets every waiting public thread pass.
    void close();

    /// Public thread: returns at once when the gate is inactive; otherwise waits until
    /// allowOnePublicPass or close lets it through. A second thread while one waits raises
    /// "Public gate is already occupied" and waits as well.
    void enterPublic();
    /// As enterPublic, for a thread that holds `ownerLock` ([in, out]; any type with lock() and
    /// unlock(), held once by the caller), the lock under which its controller decides to let
    /// it pass. When the gate is active the thread is announced, `ownerLock` is unlocked for the
    /// wait and locked again before the call returns; an inactive gate leaves it untouched.
    template <class Lock>
    void enterPublic(Lock& ownerLock);

    /// Whether the gate is active.
    bool isActivated() const;

private:
    /// Counts the calling thread in as waiting when the gate is active: true. False when it is
    /// inactive and the thread may go on.
    bool announcePublic();
    /// Waits for the pass of a thread that announcePublic counted in, and takes it.
    void waitForPass();

    mutable std::mutex mLock;             ///< guards every field below
    std::condition_variable mChanged;     ///< signalled when a pass is granted or taken
    uint8_t mPublicCount;                 ///< threads announced and not yet let through
    uint8_t mPasses;                      ///< passes granted and not yet taken
    bool mActive;
};

template <class Lock>
void MutexGate::enterPublic(Lock& ownerLock) {
    if (!announcePublic()) {
        return;
    }
    ownerLock.unlock();
    waitForPass();
    ownerLock.lock();
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
