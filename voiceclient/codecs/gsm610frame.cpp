/*
 * Moves codec parameters in and out of the WAV49 block, and holds the fixed-point decoding steps
 * shared by encoder and decoder. Packing and unpacking each run one bit cursor over both frames,
 * because 260 bits end in the middle of a byte and the second frame starts there. The Gsm610
 * functions keep no state: decodeLar's output goes into reflectionCoefficients, and decodePulses
 * gets its scale from amplitudeExponent.
 */
#include "codecs/gsm610frame.h"
#include "codecs/gsm610math.h"


namespace VESK {
namespace VoiceClient {

namespace {

// These add up to 36 bits; four subframes of 56 bits bring a frame to 260.
constexpr unsigned LARC_BITS[8] = {6, 6, 5, 5, 4, 4, 3, 3};

/// Writes fields least significant bit first, byte after byte.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : mOut(out) {}
    void put(int16_t value, unsigned bits) {
        // The mask keeps a negative or oversized value out of its neighbours' bits. At most 7 bits
        // are pending here, so the widest field (7) makes 14.
        mPending |= (static_cast<uint32_t>(value) & ((1u << bits) - 1)) << mPendingBits;
        mPendingBits += bits;
        while (mPendingBits >= 8) {
            *mOut++ = static_cast<uint8_t>(mPending);
            mPending >>= 8;
            mPendingBits -= 8;
        }
    }
    /// Writes the bits of a last, partial byte.
    void flush() {
        // Two whole frames are 520 bits, exactly 65 bytes, so after packWav49 nothing is pending
        // and no 66th byte is written.
        if (mPendingBits > 0) {
            *mOut = static_cast<uint8_t>(mPending);
        }
    }

private:
    uint8_t* mOut;
    uint32_t mPending = 0;
    unsigned mPendingBits = 0;
};

class BitReader {
public:
    explicit BitReader(uint8_t const* in) : mIn(in) {}
    int16_t get(unsigned bits) {
        // Bytes are fetched only when a field needs them, so two frames read exactly 65 bytes.
        while (mPendingBits < bits) {
            mPending |= uint32_t(*mIn++) << mPendingBits;
            mPendingBits += 8;
        }
        int16_t const field = static_cast<int16_t>(mPending & ((1u << bits) - 1));
        mPending >>= bits;
        mPendingBits -= bits;
        return field;
    }

private:
    uint8_t const* mIn;
    uint32_t mPending = 0;
    unsigned mPendingBits = 0;
};

void packFrame(Gsm610Frame const& frame, BitWriter& out) {
    for (unsigned i = 0; i < 8; ++i) {
        out.put(frame.LARc[i], LARC_BITS[i]);
    }
    for (unsigned j = 0; j < 4; ++j) {
        out.put(frame.Nc[j], 7);
        out.put(frame.bc[j], 2);
        out.put(frame.Mc[j], 2);
        out.put(frame.xmaxc[j], 6);
        for (unsigned i = 0; i < 13; ++i) {
            out.put(frame.xMc[j][i], 3);
        }
    }
}

void unpackFrame(BitReader& in, Gsm610Frame& frame) {
    for (unsigned i = 0; i < 8; ++i) {
        frame.LARc[i] = in.get(LARC_BITS[i]);
    }
    for (unsigned j = 0; j < 4; ++j) {
        frame.Nc[j] = in.get(7);
        frame.bc[j] = in.get(2);
        frame.Mc[j] = in.get(2);
        frame.xmaxc[j] = in.get(6);
        for (unsigned i = 0; i < 13; ++i) {
            frame.xMc[j][i] = in.get(3);
        }
    }
}

}  // namespace

void Gsm610Frame::packWav49(Gsm610Frame const& first, Gsm610Frame const& second, uint8_t* block) {
    BitWriter out(block);
    packFrame(first, out);
    packFrame(second, out);
    out.flush();
}

void Gsm610Frame::unpackWav49(uint8_t const* block, Gsm610Frame& first, Gsm610Frame& second) {
    BitReader in(block);
    unpackFrame(in, first);
    unpackFrame(in, second);
}

namespace Gsm610 {

void decodeLar(int16_t const* LARc, int16_t* LARpp) {
    for (unsigned i = 0; i < 8; ++i) {
        // Adding LAR_MIC undoes the code's offset. For i = 0, code 42 gives 10, shifted to 10240;
        // multR by 13107 gives 4096, doubled to 8192.
        int16_t temp1 = static_cast<int16_t>(shiftLeft(add(LARc[i], LAR_MIC[i]), 10));
        int16_t const temp2 = static_cast<int16_t>(LAR_B[i] * 2);
        temp1 = sub(temp1, temp2);
        temp1 = multR(LAR_INVA[i], temp1);
        LARpp[i] = add(temp1, temp1);
    }
}

void reflectionCoefficients(int16_t const* LARppPrev, int16_t const* LARpp, unsigned start, int16_t* rp) {
    for (unsigned i = 0; i < 8; ++i) {
        int16_t LARp;
        // Each share is shifted before it is added; summing first would round differently and
        // break bit-exactness. With 4000 before and 8000 now, start 0 gives 1000 + 2000 + 2000 =
        // 5000.
        switch (start) {
        case 0:  // three quarters of the previous frame's
            LARp = add(static_cast<int16_t>(LARppPrev[i] >> 2), static_cast<int16_t>(LARpp[i] >> 2));
            LARp = add(LARp, static_cast<int16_t>(LARppPrev[i] >> 1));
            break;
        case 13:  // half and half
            LARp = add(static_cast<int16_t>(LARppPrev[i] >> 1), static_cast<int16_t>(LARpp[i] >> 1));
            break;
        case 27:  // three quarters of this frame's
            LARp = add(static_cast<int16_t>(LARppPrev[i] >> 2), static_cast<int16_t>(LARpp[i] >> 2));
            LARp = add(LARp, static_cast<int16_t>(LARpp[i] >> 1));
            break;
        default:
            LARp = LARpp[i];
            break;
        }
        // The curve has slopes 2, 1 and 1/4, and its pieces meet: 22118 at 11059 and 31129 at
        // 20070. Near the top, add() saturates at 32767. It works on the magnitude; the sign
        // returns afterwards.
        int16_t temp = absW(LARp);
        if (temp < 11059) {
            temp = static_cast<int16_t>(temp << 1);
        } else if (temp < 20070) {
            temp = add(temp, 11059);
        } else {
            temp = add(static_cast<int16_t>(temp >> 2), 26112);
        }
        rp[i] = LARp < 0 ? sub(0, temp) : temp;
    }
}

void amplitudeExponent(int16_t xmaxc, int16_t& exp, int16_t& mant) {
    exp = 0;
    if (xmaxc > 15) {
        exp = static_cast<int16_t>((xmaxc >> 3) - 1);
    }
    mant = static_cast<int16_t>(xmaxc - (exp << 3));
    // Only code 0 gets here with a zero mantissa. Other small codes are normalised below: 5
    // becomes 11 with exp -1, giving mant 3.
    if (mant == 0) {
        exp = -4;
        mant = 7;
        return;
    }
    while (mant <= 7) {
        mant = static_cast<int16_t>(mant << 1 | 1);
        --exp;
    }
    mant = static_cast<int16_t>(mant - 8);
}

void decodePulses(int16_t xmaxc, int16_t Mc, int16_t const* xMc, int16_t* ep) {
    int16_t exp;
    int16_t mant;
    amplitudeExponent(xmaxc, exp, mant);
    int16_t const temp1 = FAC[mant];
    int16_t const temp2 = sub(6, exp);  // 0..10
    // Half of the final shift's divisor, so that the shift rounds; a shift by 0 needs none.
    int16_t const temp3 = temp2 > 0 ? static_cast<int16_t>(1 << (temp2 - 1)) : 0;
    for (unsigned k = 0; k < 40; ++k) {
        ep[k] = 0;
    }
    for (unsigned i = 0; i < 13; ++i) {
        // Codes 0..7 become the odd values -7..7. With xmaxc 40 (exp 4, mant 0), code 7 gives
        // 28672, scaled to 16127, then (16127 + 2) >> 2 = 4032.
        int16_t temp = static_cast<int16_t>((xMc[i] & 7) * 2 - 7);
        temp = static_cast<int16_t>(temp * 4096);
        temp = multR(temp1, temp);
        temp = add(temp, temp3);
        // Masking Mc keeps the highest index at 3 + 36 = 39, inside the 40 samples.
        ep[(Mc & 3) + 3 * i] = static_cast<int16_t>(temp >> temp2);
    }
}

}  // namespace Gsm610

}  // namespace VoiceClient
}  // namespace VESK
