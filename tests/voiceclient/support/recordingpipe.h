/*
 * Gives pipe tests a pipe they can watch and stall. A RecordingPipe notes what reaches it, partly
 * in its own buffers and partly in a Journal that several pipes can share, which shows the order
 * of events across them. To stop a pipe midway, a test sets a hold flag, waits on the matching
 * "entered" latch, does its checks while the other thread is blocked, and then opens the "release"
 * latch. Without that last step the held thread stays blocked.
 */
#ifndef VESK_TESTS_VOICECLIENT_SUPPORT_RECORDINGPIPE_H
#define VESK_TESTS_VOICECLIENT_SUPPORT_RECORDINGPIPE_H

#include "pipes/unavclinoutpipe.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VoiceTest {

/// What several pipes did, in order, as one text ("open B, open A").
class Journal {
public:
    void add(std::string const& entry) {
        std::lock_guard<std::mutex> guard(mLock);
        mEntries.push_back(entry);
    }
    std::string text() {
        std::lock_guard<std::mutex> guard(mLock);
        std::string joined;
        for (std::string const& entry : mEntries) {
            joined += (joined.empty() ? "" : ", ") + entry;
        }
        return joined;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mLock);
        mEntries.clear();
    }

private:
    std::mutex mLock;
    std::vector<std::string> mEntries;
};

/// A one-way door that threads wait at until a test opens it.
class Latch {
public:
    void open() {
        std::lock_guard<std::mutex> guard(mLock);
        mOpen = true;
        mChanged.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mLock);
        // The predicate makes a wait after open() return at once, so it doesn't matter which side
        // comes first.
        mChanged.wait(lock, [this] { return mOpen; });
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mOpen = false;
};

/// A pipe with a pretend device: it journals its opens, closes, writes and formats, takes up
/// to `takeAtMost` bytes of each chunk, can fail to open, and can be held inside its open or its
/// first write until a latch opens.
class RecordingPipe : public VESK::VoiceClient::unavclInOutPipe {
public:
    using unavclInOutPipe = VESK::VoiceClient::unavclInOutPipe;

    RecordingPipe(std::string name, Journal& journal) : mName(std::move(name)), mJournal(journal) {}
    // Closing here, not in the base destructor, lets virtual calls still reach this class's
    // closeDevice while its members exist.
    ~RecordingPipe() override { closeAndUnlink(); }

    /// Distributes `bytes` as this pipe's produce.
    void produce(std::vector<unsigned char> const& bytes) {
        dataProduced(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr);
    }

    unsigned writeChunk(void const* data, unsigned len, unavclInOutPipe* provider) override {
        // The counter moves only while holdFirstWrite is set, and being atomic it lets just one of
        // several concurrent writers see 0 and be held. The wait comes before mLock is taken, so
        // the getters stay usable meanwhile, but the held chunk isn't in received() yet.
        if (holdFirstWrite && mWrites.fetch_add(1) == 0) {
            firstWriteEntered.open();
            releaseFirstWrite.wait();
        }
        unsigned char const* bytes = static_cast<unsigned char const*>(data);
        {
            std::lock_guard<std::mutex> guard(mLock);
            // The whole chunk is recorded even if less is accepted: with takeAtMost 4, a chunk of
            // 10 adds 10 bytes here and returns 4. chunkSizes() and writerThreads() gain one entry
            // per write, so their indexes match.
            mReceived.insert(mReceived.end(), bytes, bytes + len);
            mChunkSizes.push_back(len);
            mWriterThreads.push_back(std::this_thread::get_id());
            mLastProvider = provider;
        }
        if (journalWrites) {
            mJournal.add("write " + mName);
        }
        return std::min(len, takeAtMost);
    }

    bool openDevice() override {
        // Journalled before the hold and the failure, so the entry means an attempt and appears
        // for a refused open too.
        mJournal.add("open " + mName);
        if (holdOpen) {
            openEntered.open();
            releaseOpen.wait();
        }
        if (failOpen) {
            return false;
        }
        return unavclInOutPipe::openDevice();
    }

    void closeDevice() override {
        // Must be asked before the base class closes the device; closing a pipe that isn't open
        // leaves no entry.
        if (isDeviceOpen()) {
            mJournal.add("close " + mName);
        }
        unavclInOutPipe::closeDevice();
    }

    bool applyFormat(void const* format, unsigned len, unavclInOutPipe* provider, bool restoreActive) override {
        unsigned char const* bytes = static_cast<unsigned char const*>(format);
        // The format bytes go into the journal as text, before the base class decides whether it
        // accepts them.
        mJournal.add("format " + mName + " " + std::string(bytes, bytes + len));
        return unavclInOutPipe::applyFormat(format, len, provider, restoreActive);
    }

    std::vector<unsigned char> formatToSend() override {
        std::lock_guard<std::mutex> guard(mLock);
        return mFormat;
    }

    void setFormat(std::string const& text) {
        std::lock_guard<std::mutex> guard(mLock);
        mFormat.assign(text.begin(), text.end());
    }
    std::vector<unsigned char> received() {
        std::lock_guard<std::mutex> guard(mLock);
        return mReceived;
    }
    std::vector<unsigned> chunkSizes() {
        std::lock_guard<std::mutex> guard(mLock);
        return mChunkSizes;
    }
    std::vector<std::thread::id> writerThreads() {
        std::lock_guard<std::mutex> guard(mLock);
        return mWriterThreads;
    }
    unavclInOutPipe* lastProvider() {
        std::lock_guard<std::mutex> guard(mLock);
        return mLastProvider;
    }

    // These switches are neither atomic nor guarded by mLock, so set them before other threads use
    // the pipe. The default of takeAtMost, the largest unsigned, accepts chunks whole.
    unsigned takeAtMost = ~0u;
    bool failOpen = false;
    bool journalWrites = false;
    bool holdOpen = false;
    Latch openEntered;
    // Stays open once opened, so later opens pass straight through even with holdOpen still set.
    Latch releaseOpen;
    bool holdFirstWrite = false;
    Latch firstWriteEntered;
    Latch releaseFirstWrite;

private:
    std::string const mName;
    // Held by reference, so the Journal must outlive the pipe, including the close in its
    // destructor.
    Journal& mJournal;
    std::mutex mLock;
    std::vector<unsigned char> mFormat;
    std::vector<unsigned char> mReceived;
    std::vector<unsigned> mChunkSizes;
    std::vector<std::thread::id> mWriterThreads;
    unavclInOutPipe* mLastProvider = nullptr;
    std::atomic<unsigned> mWrites{0};
};

inline std::vector<unsigned char> bytesOf(std::string const& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

inline std::string textOf(std::vector<unsigned char> const& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace VoiceTest

#endif
