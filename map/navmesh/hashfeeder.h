#ifndef VESK_MAP_NAVMESH_HASHFEEDER_H
#define VESK_MAP_NAVMESH_HASHFEEDER_H

#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/math/vec3.h>

#include <cstdint>
#include <cstring>

namespace VESK {
namespace Map {

/// Feeds values to an MD5 builder as their little-endian bytes, one field at a time and a
/// block at a time, so that digests never depend on struct layout or the machine's byte
/// order. Everything fed reaches the builder at flush() or destruction.
class HashFeeder {
public:
    explicit HashFeeder(Common::Crypto::MD5Builder& builder) : mBuilder(builder), mUsed(0) {}
    ~HashFeeder() { flush(); }

    HashFeeder(HashFeeder const&) = delete;
    HashFeeder& operator=(HashFeeder const&) = delete;

    void addByte(uint8_t value) {
        if (mUsed + 1 > sizeof(mBlock)) {
            flush();
        }
        mBlock[mUsed++] = value;
    }
    void add(uint32_t value) {
        if (mUsed + 4 > sizeof(mBlock)) {
            flush();
        }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // The value's memory is already its little-endian bytes: one word store, where the
        // byte loop below stores and reloads mUsed per byte (a byte store may alias it).
        std::memcpy(mBlock + mUsed, &value, sizeof(value));
        mUsed += 4;
#else
        for (int i = 0; i < 4; ++i) {
            mBlock[mUsed++] = static_cast<uint8_t>(value >> (8 * i));
        }
#endif
    }
    void add(int32_t value) { add(static_cast<uint32_t>(value)); }
    void add(uint16_t value) {
        if (mUsed + 2 > sizeof(mBlock)) {
            flush();
        }
        mBlock[mUsed++] = static_cast<uint8_t>(value);
        mBlock[mUsed++] = static_cast<uint8_t>(value >> 8);
    }
    void add(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        add(bits);
    }
    /// x, y and z only.
    void addXYZ(Common::Math::Vec3<float> const& v) {
        add(v.mX);
        add(v.mY);
        add(v.mZ);
    }
    /// All four components, the padding included (the stored sector identity hashes it).
    void add(Common::Math::Vec3<float> const& v) {
        addXYZ(v);
        add(v.mW);
    }
    void flush() {
        mBuilder.add(mBlock, mUsed);
        mUsed = 0;
    }

private:
    Common::Crypto::MD5Builder& mBuilder;
    uint8_t mBlock[4096];
    unsigned int mUsed;
};

}  // namespace Map
}  // namespace VESK

#endif
