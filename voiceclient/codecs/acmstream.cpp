/*
 * Cuts input chunks of any size into whole blocks for a derived stream's convertBlocks() and
 * carries the remainder in mPending to the next call. A block left unfinished is completed first,
 * which keeps the bytes in order of arrival.
 */
#include "codecs/acmstream.h"

#include <algorithm>

namespace VESK {
namespace VoiceClient {

AcmStream::AcmStream(unsigned inputBlock, unsigned outputBlock) : mInputBlock(inputBlock), mOutputBlock(outputBlock) {}

AcmStream::~AcmStream() = default;

unsigned AcmStream::convert(void const* data, unsigned len, std::vector<uint8_t>& out) {
    uint8_t const* bytes = static_cast<uint8_t const*>(data);
    if (bytes == nullptr) {
        len = 0;
    }
    std::size_t const start = out.size();
    // First complete the block begun by an earlier chunk.
    if (!mPending.empty()) {
        unsigned const take = std::min(len, mInputBlock - static_cast<unsigned>(mPending.size()));
        mPending.insert(mPending.end(), bytes, bytes + take);
        bytes += take;
        len -= take;
        if (mPending.size() < mInputBlock) {
            return 0;
        }
        // Makes room for the most a block can give, then trims to the bytes written.
        out.resize(start + mOutputBlock);
        out.resize(start + convertBlocks(mPending.data(), 1, out.data() + start));
        mPending.clear();
    }
    unsigned const blocks = len / mInputBlock;
    if (blocks > 0) {
        std::size_t const at = out.size();
        out.resize(at + std::size_t(blocks) * mOutputBlock);
        out.resize(at + convertBlocks(bytes, blocks, out.data() + at));
    }
    unsigned const rest = len - blocks * mInputBlock;
    // mPending is empty by now, so less than a block is kept. With 640-byte blocks, 360 bytes
    // pending and a chunk of 1000, 280 finish the old block, 640 convert directly and 80 stay.
    mPending.insert(mPending.end(), bytes + blocks * mInputBlock, bytes + blocks * mInputBlock + rest);
    return static_cast<unsigned>(out.size() - start);
}

void AcmStream::reset() {
    mPending.clear();
    resetState();
}

}  // namespace VoiceClient
}  // namespace VESK
