#ifndef VESK_VOICECLIENT_PIPES_UNAVCLINOUTPIPE_H
#define VESK_VOICECLIENT_PIPES_UNAVCLINOUTPIPE_H

#include "api.h"
#include "platform/eventslot.h"
#include "platform/gate.h"
#include "platform/lockedlist.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

class DumpFile;
class unaDataProxyThread;
class unavclInOutPipe;

/// A chunk of audio or data: `sender` raised the event; `data` holds `len` bytes.
using unavclPipeDataEvent = std::function<void(unavclInOutPipe* sender, void* data, unsigned len)>;
/// A format record is about to be taken by `sender` from `provider` (null when none):
/// `format` holds `len` bytes; setting `allow` to false refuses it.
using unavclPipeBeforeFormatChangeEvent = std::function<void(unavclInOutPipe* sender, unavclInOutPipe* provider,
                                                             void const* format, unsigned len, bool& allow)>;
/// `sender` took the format record in `format` (`len` bytes) from `provider` (null when none).
using unavclPipeAfterFormatChangeEvent =
    std::function<void(unavclInOutPipe* sender, unavclInOutPipe* provider, void const* format, unsigned len)>;

/// A stage of the audio path (a device, a codec, a network stream, a display): it takes chunks
/// from its providers, may change them, and hands what it produces to its consumers. This base
/// keeps the links, distributes chunks, negotiates the stream format along the chain and
/// switches a whole chain on and off; subclasses add a device by overriding the virtual
/// operations. A base pipe is a usable node: it opens and closes, counts, dumps and passes
/// formats on, but writeChunk() takes nothing.
///
///     microphone.addConsumer(&codec);      // links both ways, sends the format, follows state
///     codec.addConsumer(&stream);
///     microphone.setActive(true);          // opens stream, then codec, then microphone
///     ...
///     microphone.setActive(false);         // closes them in the same order
///
/// Linking. addConsumer(c) and c->addProvider(p) make the same two-way link; removal likewise.
/// A new consumer makes the provider send its format (every consumer gets it again when the
/// link forces a new format, none when it does not and the format is unchanged) and, with
/// `autoActivate`, sets every consumer to the provider's state (LINK_ACTIVE_TIMEOUT_MS).
///
/// Data. A producing subclass calls dataProduced(): `onDataDSP` may change the chunk, every open
/// consumer gets it (written at once, or queued to its proxy thread when its `enableDataProxy`
/// is set), each consumer's `inBytes` grows by what it took, then `onDataAvailable` runs.
///
/// Formats. A pipe with `isFormatProvider` sends what formatToSend() gives to its consumers
/// (sendFormat()), only when its CRC-32 differs from the last one sent. A consumer takes it in
/// applyFormat(); the base lets `onFormatChangeBefore` refuse it and passes it on.
///
/// Activation. setActive(V, T) switches the consumers first (with `autoActivate`), then the pipe
/// itself, so a chain's far end is open before data flows into it, and a consumer switches even
/// when its provider's own device fails to open. Concurrent calls, and the settings changes of
/// subclasses that close and reopen the pipe, take one activation lock (ActivationLock) before
/// any lock of the device: a call waits up to T while another thread switches or reformats the
/// pipe, then judges the state anew, so the last call wins. During beginLoad() ... endLoad()
/// the wanted state is only kept.
///
/// Ownership: pipes do not own each other. A pipe's destructor closes it (DESTROY_TIMEOUT_MS)
/// and unlinks it from every provider and consumer; a subclass with a device calls
/// closeAndUnlink() first in its own destructor, while its overrides still exist.
/// Threads: chunks arrive on device, codec, socket and proxy threads, and events are raised on
/// the thread that produced the chunk. Linking, activation and properties may be used from any
/// thread. A pipe must not become its own provider through a chain of links.
/// Failures: operations answer 0 or false; exceptions of subclasses' writeChunk() reach the
/// producer (whose thread reports and drops that chunk), those of openDevice()/closeDevice()
/// are reported to the ErrorLog and swallowed by setActive().
class TOLVARVOICE_API unavclInOutPipe {
public:
    /// setActive()'s time-out when the caller gives none, in real milliseconds.
    static constexpr unsigned DEFAULT_ACTIVE_TIMEOUT_MS = 3000;
    /// Time-out with which linking switches consumers, in real milliseconds.
    static constexpr unsigned LINK_ACTIVE_TIMEOUT_MS = 10000;
    /// Time-out with which the destructor closes the pipe, in real milliseconds.
    static constexpr unsigned DESTROY_TIMEOUT_MS = 3000;

    /// A closed pipe with no links; `autoActivate` on, every other flag off, no dumps.
    unavclInOutPipe();
    /// Closes and unlinks (see closeAndUnlink()).
    virtual ~unavclInOutPipe();

    unavclInOutPipe(unavclInOutPipe const&) = delete;
    unavclInOutPipe& operator=(unavclInOutPipe const&) = delete;

    // ---- properties

    /// True while the pipe is open; during loading, the state that endLoad() will set.
    bool getActive();
    /// Opens (`value` true) or closes the pipe, switching its consumers first when
    /// `autoActivate` is set. Waits up to `timeoutMs` real milliseconds (WAIT_FOREVER for no
    /// limit) while another thread switches the pipe. During loading or destruction the value is
    /// only kept. Returns whether the pipe is open afterwards.
    bool setActive(bool value, unsigned timeoutMs = DEFAULT_ACTIVE_TIMEOUT_MS);

    /// The first consumer; null when there is none.
    unavclInOutPipe* getConsumer();
    /// Replaces the first consumer: unlinks it (when it is not `consumer`) and links `consumer`
    /// (null: none) with a forced new format.
    void setConsumer(unavclInOutPipe* consumer);

    std::string getDumpInput();
    /// File to which every chunk this pipe receives is appended while it is open; made anew
    /// (mode 0600) at open. Blank: no dump. Takes effect at the next open.
    void setDumpInput(std::string const& fileName);
    std::string getDumpOutput();
    /// File to which every chunk this pipe produces is appended; as setDumpInput().
    void setDumpOutput(std::string const& fileName);

    bool getIsFormatProvider() const { return mIsFormatProvider.load(); }
    /// Whether the pipe sends its format to its consumers. Off by default.
    void setIsFormatProvider(bool value) { mIsFormatProvider = value; }
    bool getAutoActivate() const { return mAutoActivate.load(); }
    /// Whether consumers follow this pipe's state. On by default.
    void setAutoActivate(bool value) { mAutoActivate = value; }
    bool getEnableDataProxy() const { return mEnableDataProxy.load(); }
    /// Whether chunks sent to this pipe are queued to its proxy thread (see unaDataProxyThread)
    /// instead of being written on the provider's thread. Off by default.
    void setEnableDataProxy(bool value) { mEnableDataProxy = value; }
    bool getEnableDataProcessing() const { return mEnableDataProcessing.load(); }

    unavclPipeDataEvent getOnDataAvailable() const { return mOnDataAvailable.value(); }
    /// Raised after each produced chunk was distributed, with the chunk as distributed; the
    /// handler must not change it.
    void setOnDataAvailable(unavclPipeDataEvent handler) { mOnDataAvailable.set(std::move(handler)); }
    unavclPipeDataEvent getOnDataDSP() const { return mOnDataDSP.value(); }
    /// Raised with a copy of each produced chunk before distribution; what the handler leaves in
    /// it is what the consumers get.
    void setOnDataDSP(unavclPipeDataEvent handler) { mOnDataDSP.set(std::move(handler)); }
    unavclPipeBeforeFormatChangeEvent getOnFormatChangeBefore() const { return mOnFormatChangeBefore.value(); }
    /// Raised before a format record is taken; may refuse it.
    void setOnFormatChangeBefore(unavclPipeBeforeFormatChangeEvent handler) {
        mOnFormatChangeBefore.set(std::move(handler));
    }
    unavclPipeAfterFormatChangeEvent getOnFormatChangeAfter() const { return mOnFormatChangeAfter.value(); }
    /// Raised after a format record was taken.
    void setOnFormatChangeAfter(unavclPipeAfterFormatChangeEvent handler) {
        mOnFormatChangeAfter.set(std::move(handler));
    }

    /// Bytes of its providers' chunks that this pipe took (or queued) since it last opened.
    uint64_t getInBytes() const { return mInBytes.load(); }
    /// Bytes this pipe produced since it last opened.
    uint64_t getOutBytes() const { return mOutBytes.load(); }
    /// Whether the input dump, the output dump is being written (a dump that failed is off).
    bool isDumpingInput() const;
    bool isDumpingOutput() const;

    // ---- links (pointers may go stale when another thread unlinks)

    std::size_t getConsumerCount() { return mConsumers.count(); }
    /// The consumer at `index`; null when `index` is not below getConsumerCount().
    unavclInOutPipe* getConsumerAt(std::size_t index) { return mConsumers.get(index); }
    std::size_t getProviderCount() { return mProviders.count(); }
    /// The provider at `index`; null when `index` is not below getProviderCount().
    unavclInOutPipe* getProviderAt(std::size_t index) { return mProviders.get(index); }

    /// Sends formatToSend()'s record to every consumer when the pipe is a format provider with
    /// consumers and the record's CRC-32 differs from the last one sent (which it then
    /// becomes). Returns true when it was sent and every consumer took it; false when it was not
    /// sent or a consumer refused it.
    bool sendFormat();

    /// Begins loading the pipe's settings: setActive() only keeps the wanted state.
    void beginLoad();
    /// Ends loading: opens the pipe when setActive(true) was called meanwhile.
    void endLoad();

    // ---- virtual operations

    /// Takes `len` bytes of `data` from `provider` (may be null) into the device. Returns the
    /// bytes taken: 0 in the base, which has no device.
    virtual unsigned writeChunk(void const* data, unsigned len, unavclInOutPipe* provider);
    /// Reads up to `len` bytes from the device into `data`. Returns the bytes read: 0 in the base.
    virtual unsigned readChunk(void* data, unsigned len);
    /// Bytes waiting in the device's input (`inputStream` true) or output stream: 0 in the base.
    virtual unsigned bytesWaiting(bool inputStream);
    /// Opens the device. The base closes first, clears the counters and the closing flag, starts
    /// the dumps whose names are not blank and whose files can be made, and counts as open.
    /// Subclasses call it first. Returns true when open. Use setActive() rather than this.
    virtual bool openDevice();
    /// Closes the device. The base stops the proxy thread (waiting for it, dropping the chunks
    /// that wait), sets the closing flag, ends the dumps and counts as closed.
    virtual void closeDevice();
    /// True while the device is open; in the base, between openDevice() and closeDevice().
    virtual bool isDeviceOpen();
    /// Enters the device's lock within `timeoutMs` real milliseconds; false on time-out.
    virtual bool enterDevice(unsigned timeoutMs);
    virtual void leaveDevice();
    /// Distributes a chunk that this pipe produced: nothing for null `data` or `len` 0;
    /// `onDataDSP`, every open consumer, the output dump and `outBytes`, `onDataAvailable`.
    /// `provider`: the pipe whose chunk this came from, if any; the base does not use it.
    virtual void dataProduced(void const* data, unsigned len, unavclInOutPipe* provider);
    /// Takes the format record `format` (`len` bytes) from `provider` (may be null). The base
    /// raises `onFormatChangeBefore` (a refusal answers false and changes nothing), passes the
    /// record on to its consumers with itself as provider and `restoreActive` unchanged, and
    /// raises `onFormatChangeAfter`. Returns true when the record was taken here and by every
    /// consumer. `restoreActive`: an open device that must close for the change reopens.
    virtual bool applyFormat(void const* format, unsigned len, unavclInOutPipe* provider, bool restoreActive);
    /// The format record this pipe sends to its consumers; empty (the base): none.
    virtual std::vector<unsigned char> formatToSend();
    /// A figure of the device that this client does not use: 0 in the base.
    virtual int64_t deviceFigure();
    /// Links `provider` as a provider of this pipe, and this pipe as its consumer with a forced
    /// new format. Nothing for null, this pipe or an existing provider.
    virtual void addProvider(unavclInOutPipe* provider);
    /// Unlinks `provider` both ways; waits while it distributes a chunk to this pipe.
    virtual void removeProvider(unavclInOutPipe* provider);
    /// Links `consumer` as a consumer of this pipe, and this pipe as its provider. For a new
    /// consumer, forgets the last format sent when `forceNewFormat` is set, sends the format and,
    /// with `autoActivate`, sets every consumer's state to this pipe's. Nothing for null, this
    /// pipe, or an existing consumer.
    virtual void addConsumer(unavclInOutPipe* consumer, bool forceNewFormat = true);
    /// Unlinks `consumer` both ways; waits while a chunk is being distributed.
    virtual void removeConsumer(unavclInOutPipe* consumer);
    /// Whether the pipe processes the chunks it passes (devices decide what that means); the base
    /// only keeps the value. On by default.
    virtual void setEnableDataProcessing(bool value);

protected:
    /// For subclass destructors (the base destructor calls it too; only the first call acts):
    /// closes the pipe within DESTROY_TIMEOUT_MS, refuses further setActive() and proxied
    /// chunks, unlinks every provider and consumer and stops the proxy thread.
    void closeAndUnlink();
    /// Set by closeDevice(), cleared by openDevice() and after setActive() closed the pipe: a
    /// device pipe counts as closed from the moment its close begins.
    bool isClosing() const { return mClosing.load(); }

    /// Holds the pipe's activation lock for a scope. setActive() takes it, and so does a
    /// subclass's settings change that closes and reopens the pipe, always before the device's
    /// own lock: one order, so that a close and a settings change never wait on each other, and
    /// a reopen after a change cannot undo a close that came meanwhile. Re-entrant: setActive()
    /// may be called under it.
    class ActivationLock {
    public:
        /// Enters the lock of `pipe`, waiting up to `timeoutMs` real milliseconds (WAIT_FOREVER:
        /// no limit).
        ActivationLock(unavclInOutPipe& pipe, unsigned timeoutMs) : mEntry(pipe.mStateGate, timeoutMs) {}
        ActivationLock(ActivationLock const&) = delete;
        ActivationLock& operator=(ActivationLock const&) = delete;
        /// False when the lock was not entered in time.
        explicit operator bool() const { return static_cast<bool>(mEntry); }

    private:
        GateEntry mEntry;
    };

private:
    friend class unaDataProxyThread;

    /// Writes a chunk that the proxy thread took from its ring.
    void writeProxiedChunk(void const* data, unsigned len, unavclInOutPipe* provider);
    /// Step 3 of dataProduced(): every open consumer gets the chunk.
    void distributeToConsumers(unsigned char const* chunk, unsigned len);
    /// Sets every consumer's state.
    void switchConsumers(bool value, unsigned timeoutMs);
    /// Under mConsumers' lock: applies `format` to every consumer. True when all took it.
    bool applyToConsumersLocked(void const* format, unsigned len, bool restoreActive);

    LockedList<unavclInOutPipe*> mConsumers;
    LockedList<unavclInOutPipe*> mProviders;
    std::unique_ptr<unaDataProxyThread> mProxy;
    std::unique_ptr<DumpFile> mDumpInputFile;
    std::unique_ptr<DumpFile> mDumpOutputFile;

    std::mutex mNamesLock;
    std::string mDumpInput;   ///< guarded by mNamesLock
    std::string mDumpOutput;  ///< guarded by mNamesLock

    std::atomic<bool> mIsFormatProvider{false};
    std::atomic<bool> mAutoActivate{true};
    std::atomic<bool> mEnableDataProxy{false};
    std::atomic<bool> mEnableDataProcessing{true};
    EventSlot<unavclPipeDataEvent> mOnDataAvailable;
    EventSlot<unavclPipeDataEvent> mOnDataDSP;
    EventSlot<unavclPipeBeforeFormatChangeEvent> mOnFormatChangeBefore;
    EventSlot<unavclPipeAfterFormatChangeEvent> mOnFormatChangeAfter;

    std::atomic<uint64_t> mInBytes{0};
    std::atomic<uint64_t> mOutBytes{0};
    std::atomic<uint32_t> mFormatCrc{0};  ///< of the last format sent; 0: none
    Gate mStateGate;                      ///< the activation lock (ActivationLock)
    Gate mDeviceGate;
    std::atomic<bool> mOpen{false};       ///< the base's own open state
    std::atomic<bool> mClosing{false};
    std::atomic<bool> mLoading{false};
    std::atomic<bool> mLoadedActive{false};  ///< the state wanted during loading or destruction
    std::atomic<bool> mDestroying{false};
    std::atomic<bool> mUnlinked{false};      ///< closeAndUnlink() ran

    std::mutex mScratchLock;
    std::vector<unsigned char> mScratch;  ///< onDataDSP's copy of a chunk; guarded by mScratchLock
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
