/*
 * Checks MD5 digests against published values and against each other when the same bytes arrive
 * whole, in pieces, from a copied builder or through a stream. digestOf() feeds a message in one
 * call and serves as the reference for the other ways of feeding. StringStream stands in for a
 * real stream: it limits the size of each read, logs the requests and can throw, which shows how
 * addStream() sizes its reads and what it does with its buffer on failure.
 */
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/interface.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/io/stream.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace VESK::Common;
using Crypto::MD5Builder;
using Crypto::MD5Sum;

namespace {

std::string hex(MD5Sum const& sum) {
    std::string text;
    // Two hex digits and the terminating null that snprintf writes.
    char digits[3];
    for (uint8_t byte : sum.mDigest) {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        text += digits;
    }
    return text;
}

// A read-only stream over a string that hands out at most `chunk` bytes per read and
// records what it was asked for; it can be told to fail.
class StringStream : public IO::Stream {
public:
    StringStream(std::string data, uint64_t chunk) : mData(std::move(data)), mChunk(chunk) {}

    bool canRead() const override { return true; }
    bool canWrite() const override { return false; }
    bool canSeek() const override { return false; }
    bool isClosed() const override { return false; }
    uint64_t getLength() const override { return mData.size(); }
    uint64_t getPosition() const override { return mPosition; }
    BasicString<char> const& getName() const override { return mName; }
    uint64_t read(void* buffer, uint64_t numBytes) override {
        // Logged before the failure check, so a read that throws is recorded as well.
        mRequests.push_back(numBytes);
        // The old value is compared: with 3, three reads succeed and the fourth throws. A negative
        // start counts away from zero and so does not trigger.
        if (mFailAfter-- == 0) {
            // Thrown as a pointer, so whoever catches it has to delete it.
            throw new IO::IOException("read failed");
        }
        // The smallest of request, chunk and remainder; at the end this is 0. With a chunk of 3,
        // the 14 bytes of "message digest" come as 3, 3, 3, 3 and 2. mPosition must not pass the
        // size, or the unsigned subtraction wraps.
        uint64_t n = std::min(std::min(numBytes, mChunk), mData.size() - mPosition);
        std::memcpy(buffer, mData.data() + mPosition, n);
        mPosition += n;
        return n;
    }
    void write(void const*, uint64_t) override {}
    uint64_t seek(int64_t, SeekOrigin) override { return mPosition; }
    void flush() override {}
    void close() override {}

    std::string mData;
    uint64_t mChunk;
    uint64_t mPosition = 0;
    int mFailAfter = -1;  // reads before one throws; negative: never
    std::vector<uint64_t> mRequests;
    BasicString<char> mName;
};

SharedPtr<Memory::Allocator> const& heap() {
    return Interface::getGlobalAllocator();
}

std::string digestOf(std::string const& message) {
    MD5Builder builder(heap());
    builder.add(message.data(), static_cast<unsigned int>(message.size()));
    return hex(builder.computeSum());
}

struct RfcCase {
    char const* message;
    char const* digest;
};

// The test suite of RFC 1321.
RfcCase const RFC_SUITE[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

}  // namespace

TEST(MD5Builder, RfcSuiteFedWholeByteByByteAndThroughAStream) {
    for (RfcCase const& v : RFC_SUITE) {
        std::string const message = v.message;
        SCOPED_TRACE(message);
        EXPECT_EQ(v.digest, digestOf(message));

        MD5Builder bytewise(heap());
        for (char c : message) {
            bytewise.add(&c, 1);
        }
        EXPECT_EQ(v.digest, hex(bytewise.computeSum()));

        // Three bytes per read makes the builder cope with short reads that do not line up with
        // its 64-byte blocks.
        StringStream stream(message, 3);
        MD5Builder streamed(heap());
        EXPECT_TRUE(streamed.addStream(&stream, -1));
        EXPECT_EQ(v.digest, hex(streamed.computeSum()));
    }
}

TEST(MD5Builder, AnySplitGivesTheDigestOfTheWhole) {
    // A million 'a's: a well-known digest over many blocks.
    std::string const million(1000000, 'a');
    EXPECT_EQ("7707d6ae4e027c70eea2a935c2296f21", digestOf(million));

    std::string message;
    for (int i = 0; i < 1000; ++i) {
        // The i / 13 term keeps the bytes from repeating every 256: index 0 gives 0, index 256
        // gives 1811, which is 19 as a byte. A block that is lost or taken twice therefore changes
        // the digest.
        message += static_cast<char>(i * 7 + i / 13);
    }
    std::string const whole = digestOf(message);
    // Piece sizes around the 64-byte block and the 56-byte padding boundary.
    unsigned int const pieces[] = {1, 55, 56, 57, 63, 64, 65, 127, 128, 200};
    for (unsigned int piece : pieces) {
        MD5Builder builder(heap());
        // Adding nothing from a null pointer must leave the digest unchanged.
        builder.add(nullptr, 0);
        for (size_t at = 0; at < message.size(); at += piece) {
            // The last piece may be shorter: with 127, seven full pieces cover 889 bytes and 111
            // remain.
            unsigned int n = static_cast<unsigned int>(std::min<size_t>(piece, message.size() - at));
            builder.add(message.data() + at, n);
        }
        EXPECT_EQ(whole, hex(builder.computeSum())) << "pieces of " << piece;
    }
    // Every length through two padding blocks, against a byte-by-byte feed.
    for (size_t length = 0; length <= 130; ++length) {
        MD5Builder bytewise(heap());
        for (size_t i = 0; i < length; ++i) {
            bytewise.add(&message[i], 1);
        }
        EXPECT_EQ(digestOf(message.substr(0, length)), hex(bytewise.computeSum())) << length;
    }
}

TEST(MD5Builder, CopiesGoOnIndependentlyAndResetStartsAgain) {
    MD5Builder original(heap());
    original.add("message ", 8);
    // Copied after 8 bytes, in the middle of a block, so the bytes still waiting for a full block
    // have to be carried over too.
    MD5Builder copy(original);
    copy.add("of the copy", 11);
    original.add("digest", 6);
    EXPECT_EQ("f96b697d7cb7938d525a2f31aaf161d0", hex(original.computeSum()));
    EXPECT_EQ(digestOf("message of the copy"), hex(copy.computeSum()));

    // Summing leaves the running digest usable.
    EXPECT_EQ("f96b697d7cb7938d525a2f31aaf161d0", hex(original.computeSum()));
    original.reset();
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", hex(original.computeSum()));
    EXPECT_EQ(MD5Sum(), MD5Sum());
    // A computed sum must differ from a default one, or the equality above would prove little.
    EXPECT_NE(MD5Sum(), original.computeSum());
}

TEST(MD5Builder, StreamLengthsDecideHowMuchIsReadAndTheAnswer) {
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // A period of 251 does not divide the 65535-byte read size, so a skipped or repeated
        // buffer would shift the pattern and show up in the digest.
        data[i] = static_cast<char>(i % 251);
    }
    struct Case {
        uint64_t start;
        int64_t length;
        bool expected;
        size_t digested;  // bytes from `start`
    } const cases[] = {
        {0, -1, true, 200000},           // to the end
        {1000, -1, true, 199000},        // from the current position
        {0, 150000, true, 150000},       // exactly that many
        {199990, 10, true, 10},
        {199990, 11, false, 10},         // longer than what is left
        {0, 0, true, 0},
    };
    for (Case const& c : cases) {
        StringStream stream(data, 1 << 20);
        // Set directly, since seek() of this stream does not move.
        stream.mPosition = c.start;
        MD5Builder builder(heap());
        EXPECT_EQ(c.expected, builder.addStream(&stream, c.length)) << c.start << " + " << c.length;
        EXPECT_EQ(digestOf(data.substr(c.start, c.digested)), hex(builder.computeSum()));
        // The stream must stop right behind the digested bytes, not at the end of a full buffer.
        EXPECT_EQ(c.start + c.digested, stream.mPosition);
        for (uint64_t request : stream.mRequests) {
            EXPECT_LE(request, 65535u);
        }
    }

    StringStream stream(data, 1 << 20);
    MD5Builder builder(heap());
    builder.addStream(&stream, 150000);
    // The last request is cut to what is still wanted: 150000 - 131070 = 18930 bytes.
    EXPECT_EQ((std::vector<uint64_t>{65535, 65535, 150000 - 2 * 65535}), stream.mRequests);
}

TEST(MD5Builder, StreamBufferComesFromTheBuilderAllocatorAndAlwaysGoesBack) {
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    MD5Builder builder(allocator);
    EXPECT_TRUE(counting->mAllocSizes.empty());  // feeding memory needs none

    StringStream stream(std::string(100000, 'x'), 4096);
    // Three reads deliver 12288 bytes and the fourth throws, at a time when addStream() holds its
    // buffer.
    stream.mFailAfter = 3;
    Exceptions::Exception* caught = nullptr;
    try {
        builder.addStream(&stream, -1);
    } catch (Exceptions::Exception* e) {
        caught = e;
    }
    ASSERT_NE(nullptr, caught);
    delete caught;
    // A single buffer served all the reads, and it went back although the exception left
    // addStream() early.
    EXPECT_EQ(std::vector<unsigned int>{65535u}, counting->mAllocSizes);
    EXPECT_EQ(0u, counting->liveBlocks());

    // Now the buffer itself cannot be had, which must surface as an exception with a fixed
    // message.
    counting->mFailNext = true;
    caught = nullptr;
    try {
        builder.addStream(&stream, -1);
    } catch (Exceptions::Exception* e) {
        caught = e;
    }
    ASSERT_NE(nullptr, caught);
    EXPECT_EQ(BasicString<char>("No Memory available"), caught->mMessage);
    delete caught;

    EXPECT_FALSE(builder.addStream(nullptr, -1));
    EXPECT_EQ("stream != nullptr\nError Message: no stream to digest", VeskTest::takeSingleAssertion());
}
