#include <vesk/common/platform/endian.h>
#include <vesk/common/platform/time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace VESK::Common::Platform;

TEST(Time, WallTimeAndPerformanceCountFollowARealSleep) {
    MilliSeconds wallBefore = Time::getWallTime();
    MicroSeconds countBefore = Time::getPerformanceCount();
    // Sleeping uses no processor time: a processor clock would not move.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    MilliSeconds wall = Time::getWallTime() - wallBefore;
    MicroSeconds count = Time::getPerformanceCount() - countBefore;

    EXPECT_GE(wall, 60u);
    EXPECT_LT(wall, 10000u);
    EXPECT_GE(count, 60000);
    EXPECT_LT(count, 10000000);
}

TEST(Time, WallTimeCountsFromLibraryLoadAndCalendarClocksAreZero) {
    // The test process loaded the library moments ago: nowhere near a 32-bit wrap.
    EXPECT_LT(Time::getWallTime(), 24u * 3600u * 1000u);
    EXPECT_EQ(0u, Time::getLocalTime());
    EXPECT_EQ(0u, Time::getGMTTime());
}

TEST(Endian, SystemEncodingIsLittleEndianAndSwapsReverseBytes) {
    EXPECT_EQ(1, Endian::getSystemEncoding());
    EXPECT_EQ(2, Endian::ENDIAN_BIG);
    uint32_t probe = 0x01020304u;
    unsigned char bytes[4];
    std::memcpy(bytes, &probe, 4);
    EXPECT_EQ(4, bytes[0]);  // least significant byte first

    EXPECT_EQ(0x3412u, Endian::swap16(0x1234u));
    EXPECT_EQ(0x78563412u, Endian::swap32(0x12345678u));
    EXPECT_EQ(0xEFCDAB8967452301ull, Endian::swap64(0x0123456789ABCDEFull));
}
