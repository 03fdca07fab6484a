/*
 * Joins pipes into a chain and moves three things down it: chunks, format records and the open or
 * closed state. dataProduced() hands a chunk to the open consumers, directly or through their
 * proxy threads; sendFormat() starts a record that applyFormat() repeats stage by stage;
 * setActive() recurses through switchConsumers(). All three walk mConsumers while holding its
 * lock, so the list cannot change under the walk. Links are kept on both sides, and the add and
 * remove methods call their counterparts to keep the two lists in step. closeAndUnlink() undoes it
 * all in a fixed order.
 */
#include "pipes/dumpfile.h"
#include "pipes/unadataproxythread.h"
#include "pipes/unavclinoutpipe.h"
#include "platform/crc32.h"
#include "platform/errorlog.h"

#include <chrono>
#include <thread>

namespace VESK {
namespace VoiceClient {

namespace {

/// Holds a LockedList's gate for a scope.
template <typename T>
class ListLock {
public:
    // The wait has no limit, so there is no failed entry to check and the destructor can unlock
    // unconditionally.
    explicit ListLock(LockedList<T>& list) : mList(list) { mList.lock(WAIT_FOREVER); }
    ~ListLock() { mList.unlock(); }
    // A copy would unlock the same list a second time.
    ListLock(ListLock const&) = delete;
    ListLock& operator=(ListLock const&) = delete;

private:
    LockedList<T>& mList;
};

}  // namespace

unavclInOutPipe::unavclInOutPipe()
    : mProxy(new unaDataProxyThread(*this)), mDumpInputFile(new DumpFile()), mDumpOutputFile(new DumpFile()) {}

unavclInOutPipe::~unavclInOutPipe() {
    closeAndUnlink();
}

void unavclInOutPipe::closeAndUnlink() {
    // The exchange lets one call through: when a subclass destructor has already run this, the
    // call from the base destructor returns here.
    if (mUnlinked.exchange(true)) {
        return;
    }
    mLoading = false;  // a pipe destroyed while loading closes all the same
    // Must come before mDestroying is set, because from then on setActive() only stores the wanted
    // value and would leave the device open.
    setActive(false, DESTROY_TIMEOUT_MS);
    mDestroying = true;
    mProxy->refuseChunks();
    // Each pass removes entry 0 from the list, so the loop ends when get(0) answers null.
    // Unlinking from providers first cuts off incoming chunks.
    while (unavclInOutPipe* provider = mProviders.get(0)) {
        removeProvider(provider);
    }
    while (unavclInOutPipe* consumer = mConsumers.get(0)) {
        removeConsumer(consumer);
    }
    // Needed even after the close above: setActive() returns without reaching closeDevice() when
    // the pipe is already closed or the activation lock times out.
    mProxy->stopAndDrop();
}

// ---- properties

bool unavclInOutPipe::getActive() {
    return mLoading.load() ? mLoadedActive.load() : isDeviceOpen();
}

bool unavclInOutPipe::setActive(bool value, unsigned timeoutMs) {
    if (mLoading.load() || mDestroying.load()) {
        mLoadedActive = value;
        return isDeviceOpen();
    }
    // The state is judged under the activation lock: a close that comes while another thread
    // opens waits for that open and then closes, rather than finding the pipe "still closed".
    ActivationLock const lock(*this, timeoutMs);
    // A pipe already in the wanted state returns here without touching its consumers, so repeating
    // setActive(true) does not reopen a consumer that was closed separately.
    if (!lock || isDeviceOpen() == value) {
        return isDeviceOpen();
    }
    // Consumers get the format while they are still closed, so they can open with it already
    // applied.
    if (value) {
        sendFormat();
    }
    if (mAutoActivate.load()) {
        switchConsumers(value, timeoutMs);
    }
    if (isDeviceOpen() != value) {
        // A device that throws stays as it is; the chain goes on.
        ErrorLog::runGuarded(value ? "opening a pipe" : "closing a pipe", [this, value] {
            if (value) {
                openDevice();
            } else {
                closeDevice();
                mClosing = false;
            }
        });
    }
    return isDeviceOpen();
}

unavclInOutPipe* unavclInOutPipe::getConsumer() {
    return mConsumers.get(0);
}

void unavclInOutPipe::setConsumer(unavclInOutPipe* consumer) {
    unavclInOutPipe* const first = getConsumer();
    // Only the first link is replaced; further consumers stay linked. Passing null just drops the
    // first one.
    if (first != nullptr && first != consumer) {
        removeConsumer(first);
    }
    if (consumer != nullptr) {
        addConsumer(consumer, true);
    }
}

std::string unavclInOutPipe::getDumpInput() {
    std::lock_guard<std::mutex> guard(mNamesLock);
    return mDumpInput;
}

void unavclInOutPipe::setDumpInput(std::string const& fileName) {
    std::lock_guard<std::mutex> guard(mNamesLock);
    mDumpInput = fileName;
}

std::string unavclInOutPipe::getDumpOutput() {
    std::lock_guard<std::mutex> guard(mNamesLock);
    return mDumpOutput;
}

void unavclInOutPipe::setDumpOutput(std::string const& fileName) {
    std::lock_guard<std::mutex> guard(mNamesLock);
    mDumpOutput = fileName;
}

bool unavclInOutPipe::isDumpingInput() const {
    return mDumpInputFile->isOn();
}

bool unavclInOutPipe::isDumpingOutput() const {
    return mDumpOutputFile->isOn();
}

// ---- formats and loading

bool unavclInOutPipe::sendFormat() {
    if (!mIsFormatProvider.load() || mConsumers.count() == 0) {
        return false;
    }
    std::vector<unsigned char> const format = formatToSend();
    if (format.empty()) {
        return false;
    }
    uint32_t const crc = crc32(format.data(), format.size());
    ListLock<unavclInOutPipe*> lock(mConsumers);
    // Swapping the CRC under the list lock means that two threads with the same record send it
    // once. The new value is stored before the consumers answer, so an unchanged record that was
    // refused is not offered again until a forced link resets the CRC.
    if (mFormatCrc.exchange(crc) == crc) {
        return false;
    }
    return applyToConsumersLocked(format.data(), static_cast<unsigned>(format.size()), true);
}

void unavclInOutPipe::beginLoad() {
    // Cleared before the flag is raised, so getActive() cannot report a wanted state left from an
    // earlier load.
    mLoadedActive = false;
    mLoading = true;
}

void unavclInOutPipe::endLoad() {
    // Loading must be off before setActive() is called below, or that call would only store the
    // value again. Without a matching beginLoad() nothing happens.
    if (!mLoading.exchange(false)) {
        return;
    }
    if (mLoadedActive.load()) {
        setActive(true);
    }
}

bool unavclInOutPipe::applyToConsumersLocked(void const* format, unsigned len, bool restoreActive) {
    bool all = true;
    for (std::size_t i = 0; i < mConsumers.count(); ++i) {
        if (unavclInOutPipe* consumer = mConsumers.get(i)) {
            // The call stands left of && so that a refusal does not stop the walk: if the first of
            // two consumers refuses and the second accepts, both are asked and the result is
            // false.
            all = consumer->applyFormat(format, len, this, restoreActive) && all;
        }
    }
    return all;
}

// ---- virtual operations

unsigned unavclInOutPipe::writeChunk(void const*, unsigned, unavclInOutPipe*) {
    return 0;
}

unsigned unavclInOutPipe::readChunk(void*, unsigned) {
    return 0;
}

unsigned unavclInOutPipe::bytesWaiting(bool) {
    return 0;
}

bool unavclInOutPipe::openDevice() {
    // Closing first ends the previous dumps and stops the proxy thread. It also sets mClosing,
    // which is why that flag is cleared afterwards.
    closeDevice();
    mInBytes = 0;
    mOutBytes = 0;
    mClosing = false;
    mDumpInputFile->open(getDumpInput());
    mDumpOutputFile->open(getDumpOutput());
    // Set last, since distributeToConsumers() skips a pipe that is not open: chunks start to
    // arrive once the counters are reset and the dumps are ready.
    mOpen = true;
    return true;
}

void unavclInOutPipe::closeDevice() {
    mProxy->stopAndDrop();
    mClosing = true;
    mOpen = false;
    mDumpInputFile->close();
    mDumpOutputFile->close();
}

bool unavclInOutPipe::isDeviceOpen() {
    return mOpen.load();
}

bool unavclInOutPipe::enterDevice(unsigned timeoutMs) {
    return mDeviceGate.enter(timeoutMs);
}

void unavclInOutPipe::leaveDevice() {
    mDeviceGate.leave();
}

void unavclInOutPipe::dataProduced(void const* data, unsigned len, unavclInOutPipe*) {
    if (data == nullptr || len == 0) {
        return;
    }
    unsigned char const* chunk = static_cast<unsigned char const*>(data);
    // The handler changes a copy: the producer's buffer may be read-only. The pipe's scratch
    // serves unless another thread distributes through this pipe at the same moment.
    std::vector<unsigned char> ownCopy;
    std::unique_lock<std::mutex> scratch(mScratchLock, std::defer_lock);
    // The shared pointer keeps the handler alive during the call even if another thread replaces
    // it.
    if (std::shared_ptr<unavclPipeDataEvent const> const dsp = mOnDataDSP.get()) {
        std::vector<unsigned char>& copy = scratch.try_lock() ? mScratch : ownCopy;
        copy.assign(chunk, chunk + len);
        (*dsp)(this, copy.data(), len);
        // From here on the consumers, the dump and onDataAvailable all see the changed copy. The
        // scratch lock is held until the method returns, so the copy stays valid throughout.
        chunk = copy.data();
    }
    distributeToConsumers(chunk, len);
    mDumpOutputFile->append(chunk, len);
    mOutBytes += len;
    if (std::shared_ptr<unavclPipeDataEvent const> const available = mOnDataAvailable.get()) {
        (*available)(this, const_cast<unsigned char*>(chunk), len);
    }
}

void unavclInOutPipe::distributeToConsumers(unsigned char const* chunk, unsigned len) {
    // Held for the whole walk, consumers' writeChunk() included, so a slow consumer delays both
    // the others and any unlinking.
    ListLock<unavclInOutPipe*> lock(mConsumers);
    for (std::size_t i = 0; i < mConsumers.count(); ++i) {
        unavclInOutPipe* const consumer = mConsumers.get(i);
        if (consumer == nullptr || !consumer->isDeviceOpen()) {
            continue;
        }
        unsigned taken;
        if (consumer->getEnableDataProxy()) {
            taken = consumer->mProxy->write(chunk, len, this);
        } else {
            taken = consumer->writeChunk(chunk, len, this);
            // The dump records the whole chunk whatever was taken: for a 320-byte chunk sent to a
            // base pipe, writeChunk() answers 0, so mInBytes stays put while the dump grows by
            // 320. A proxied chunk is dumped later, in writeProxiedChunk().
            consumer->mDumpInputFile->append(chunk, len);
        }
        consumer->mInBytes += taken;
    }
}

void unavclInOutPipe::writeProxiedChunk(void const* data, unsigned len, unavclInOutPipe* provider) {
    // The result is dropped because distributeToConsumers() already counted the bytes when the
    // chunk was queued.
    writeChunk(data, len, provider);
    mDumpInputFile->append(data, len);
}

bool unavclInOutPipe::applyFormat(void const* format, unsigned len, unavclInOutPipe* provider, bool restoreActive) {
    bool allow = true;
    if (std::shared_ptr<unavclPipeBeforeFormatChangeEvent const> const before = mOnFormatChangeBefore.get()) {
        (*before)(this, provider, format, len, allow);
    }
    if (!allow) {
        return false;
    }
    bool taken;
    {
        ListLock<unavclInOutPipe*> lock(mConsumers);
        // Each consumer's applyFormat() does the same for its own consumers, so the record reaches
        // the end of the chain before this returns. The after event follows even when a consumer
        // further down refused.
        taken = applyToConsumersLocked(format, len, restoreActive);
    }
    if (std::shared_ptr<unavclPipeAfterFormatChangeEvent const> const after = mOnFormatChangeAfter.get()) {
        (*after)(this, provider, format, len);
    }
    return taken;
}

std::vector<unsigned char> unavclInOutPipe::formatToSend() {
    return {};
}

int64_t unavclInOutPipe::deviceFigure() {
    return 0;
}

void unavclInOutPipe::addProvider(unavclInOutPipe* provider) {
    if (provider == nullptr || provider == this) {
        return;
    }
    {
        ListLock<unavclInOutPipe*> lock(mProviders);
        if (mProviders.indexOf(provider) < 0) {
            mProviders.add(provider);
        }
    }
    // The own list is filled before the other side is asked, which ends the mutual recursion. For
    // c.addProvider(p), c lists p, p.addConsumer(c) lists c, finds itself already among c's
    // providers and does not call back.
    if (provider->mConsumers.indexOf(this) < 0) {
        provider->addConsumer(this, true);
    }
}

void unavclInOutPipe::removeProvider(unavclInOutPipe* provider) {
    if (provider == nullptr) {
        return;
    }
    // Removing here first means that the call back from removeConsumer() no longer finds the link
    // and stops.
    mProviders.remove(provider);
    if (provider->mConsumers.indexOf(this) >= 0) {
        provider->removeConsumer(this);
    }
}

void unavclInOutPipe::addConsumer(unavclInOutPipe* consumer, bool forceNewFormat) {
    if (consumer == nullptr || consumer == this) {
        return;
    }
    bool added = false;
    {
        ListLock<unavclInOutPipe*> lock(mConsumers);
        if (mConsumers.indexOf(consumer) < 0) {
            added = mConsumers.add(consumer) >= 0;
        }
    }
    if (consumer->mProviders.indexOf(this) < 0) {
        consumer->addProvider(this);
    }
    if (!added) {
        return;
    }
    if (forceNewFormat) {
        // Zero makes the next record look new, so earlier consumers receive it again too. Without
        // this, a newcomer gets nothing when the format is unchanged.
        mFormatCrc = 0;
    }
    sendFormat();
    if (mAutoActivate.load()) {
        // Works in both directions: linking to a closed pipe closes a consumer that was open.
        switchConsumers(getActive(), LINK_ACTIVE_TIMEOUT_MS);
    }
}

void unavclInOutPipe::removeConsumer(unavclInOutPipe* consumer) {
    if (consumer == nullptr) {
        return;
    }
    mConsumers.remove(consumer);
    if (consumer->mProviders.indexOf(this) >= 0) {
        consumer->removeProvider(this);
    }
}

void unavclInOutPipe::setEnableDataProcessing(bool value) {
    mEnableDataProcessing = value;
}

void unavclInOutPipe::switchConsumers(bool value, unsigned timeoutMs) {
    ListLock<unavclInOutPipe*> lock(mConsumers);
    for (std::size_t i = 0; i < mConsumers.count(); ++i) {
        if (unavclInOutPipe* consumer = mConsumers.get(i)) {
            // Each consumer gets the full time-out for its own activation lock, so a long chain
            // may wait longer in total than timeoutMs.
            consumer->setActive(value, timeoutMs);
        }
    }
}

}  // namespace VoiceClient
}  // namespace VESK
