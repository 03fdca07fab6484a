#ifndef VESK_TESTS_VOICECLIENT_SUPPORT_LIBGSMREFERENCE_H
#define VESK_TESTS_VOICECLIENT_SUPPORT_LIBGSMREFERENCE_H

// libgsm (when the tests were built with it) as the reference of the GSM 6.10 tests, called
// the way its WAV49 mode wants: a 65-byte block is two calls, the first writing 33 bytes at
// offset 0 whose last byte the second, made at offset 32, completes; decoding reads the halves
// at offsets 0 and 33.

#ifdef VESK_TEST_WITH_LIBGSM

#include <gsm.h>

#include <cstdint>
#include <stdexcept>

namespace VoiceTest {

class LibGsm {
public:
    LibGsm() : mGsm(gsm_create()) {
        int one = 1;
        if (mGsm == nullptr || gsm_option(mGsm, GSM_OPT_WAV49, &one) < 0) {
            throw std::runtime_error("libgsm does not start");
        }
    }
    ~LibGsm() { gsm_destroy(mGsm); }
    LibGsm(LibGsm const&) = delete;
    LibGsm& operator=(LibGsm const&) = delete;

    /// 320 samples to one 65-byte block.
    void encodeBlock(int16_t const* samples, uint8_t* block) {
        gsm_signal frame[160];
        for (int half = 0; half < 2; ++half) {
            for (int i = 0; i < 160; ++i) {
                frame[i] = samples[160 * half + i];
            }
            gsm_encode(mGsm, frame, block + 32 * half);
        }
    }
    /// One 65-byte block to 320 samples.
    void decodeBlock(uint8_t const* block, int16_t* samples) {
        uint8_t copy[65];
        for (int i = 0; i < 65; ++i) {
            copy[i] = block[i];
        }
        gsm_signal frame[160];
        for (int half = 0; half < 2; ++half) {
            gsm_decode(mGsm, copy + 33 * half, frame);
            for (int i = 0; i < 160; ++i) {
                samples[160 * half + i] = frame[i];
            }
        }
    }

private:
    gsm mGsm;
};

}  // namespace VoiceTest

#endif

#endif
