/*
 * Checks the containers that pair a geometric shape with data: a circle that collects any number
 * of entries, and two whisker probes with a fixed slot per whisker. The circle appends whatever it
 * is given and later finds it by horizontal position, while the probes are filled by whisker id
 * and keep a hit flag beside each value. Inserting by position is discouraged on the probes, so it
 * raises an assertion that the test has to take after the call. Copies are checked for having a
 * shape of their own.
 */
#include "support/kitexception.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/library.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/geom/geomdatacircle.h>
#include <vesk/veskmove2/geom/geomdatawhiskers.h>
#include <vesk/veskmove2/geom/geomdatawhiskersinversedirection.h>
#include <vesk/veskmove2/geom/geomwhiskers.h>
#include <vesk/veskmove2/geom/geomwhiskersinversedirection.h>
#include <vesk/veskmove2/inversemotionslice.h>

#include <gtest/gtest.h>

#include <string>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Exceptions::ArgumentOutOfRangeException;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::VeskMove2::Geom;
using VESK::VeskMove2::GeomDataCircle;
using VESK::VeskMove2::GeomDataWhiskers;
using VESK::VeskMove2::GeomDataWhiskersInverseDirection;
using VESK::VeskMove2::InverseMotionSlice;
using VeskTest::takeSingleAssertion;
using VeskTest::thrownMessage;

namespace {

// The two probes word the same range error differently, so each text has its own constant.
char const* const WHISKERS_OUT_OF_RANGE =
    "whiskerID: out of bounds access.\nProbably the id you've passed is greater or equal the number of whiskers";
char const* const INVERSE_OUT_OF_RANGE =
    "whiskerID: Probably the id you've passed is greater or equal the number of whiskers";

}  // namespace

TEST(GeomDataCircle, CollectsEveryInsertedEntryInOrder) {
    GeomDataCircle<int> query(Vec3<float>(1, 2, 3), 5.0f, 2);
    ASSERT_NE(nullptr, query.getGeom());
    EXPECT_EQ(Geom::CIRCLE, query.getGeom()->getType());
    EXPECT_EQ(5.0f, query.getGeom()->getRadius());
    EXPECT_EQ(0u, query.getCount());

    // No test against the circle and no look for an equal entry.
    EXPECT_EQ(0u, query.insertData(Vec3<float>(100, 0, 0), 7));
    // The return value is the index of the new entry, and getData takes that same index.
    EXPECT_EQ(1u, query.insertData(Vec3<float>(1, 2, 0), 8));
    EXPECT_EQ(2u, query.insertData(Vec3<float>(1, 2, 0), 9));
    EXPECT_EQ(3u, query.getCount());
    EXPECT_EQ(8, *query.getData(1));
    EXPECT_EQ(9, *query.getData(2));

    // Found by the exact horizontal pair, whatever the height: the first match.
    EXPECT_EQ(query.getData(1), query.findData(Vec3<float>(1, 2, 50)));
    // The comparison has no tolerance: 2.0001 against the stored 2 is already a miss.
    EXPECT_EQ(nullptr, query.findData(Vec3<float>(1, 2.0001f, 0)));

    // With three entries the valid indexes are 0 to 2, so 3 is the first one beyond. It raises an
    // assertion and yields null instead of throwing.
    EXPECT_EQ(nullptr, query.getData(3));
    EXPECT_EQ("index < mEntries.size()\nError Message: entry index out of range", takeSingleAssertion());

    // Kept for comparison, because clear drops the entries but must leave the same shape object in
    // place.
    Geom* shape = query.getGeom();
    query.clear();
    EXPECT_EQ(0u, query.getCount());
    EXPECT_EQ(shape, query.getGeom());
    EXPECT_EQ(0u, query.getNumSamples());
    EXPECT_EQ(nullptr, query.getSampleData(0));
}

TEST(GeomDataCircle, ReducesPositionsForItsUpAxis) {
    // With up axis 1 the y value is dropped, so (1, 2, 3) is stored as the pair (1, 3). A lookup
    // at (1, 99, 3) reduces to the same pair, while (1, 2, 99) becomes (1, 99) and misses.
    GeomDataCircle<int> yUp(Vec3<float>(), 5.0f, 1);
    yUp.insertData(Vec3<float>(1, 2, 3), 4);
    EXPECT_NE(nullptr, yUp.findData(Vec3<float>(1, 99, 3)));  // (x, z)
    EXPECT_EQ(nullptr, yUp.findData(Vec3<float>(1, 2, 99)));
    EXPECT_EQ(1, yUp.getMainUpAxis());
}

TEST(GeomDataCircle, ACopyHasItsOwnShapeAndEntries) {
    // Created on the heap so that it can be destroyed while the copy is still in use.
    auto* original = new (VESK::Common::Library::getTempAlloc()) GeomDataCircle<int>(Vec3<float>(1, 1, 1), 2.0f, 2);
    original->insertData(Vec3<float>(1, 1, 0), 5);
    GeomDataCircle<int> copy(*original);
    ASSERT_NE(nullptr, copy.getGeom());
    EXPECT_NE(original->getGeom(), copy.getGeom());
    EXPECT_EQ(2.0f, copy.getGeom()->getRadius());
    EXPECT_EQ(1u, copy.getCount());

    // Changing the original after the copy shows any sharing: its centre moves to (11, 1, 1) and
    // its count becomes 2, while the copy must stay at (1, 1, 1) with one entry.
    original->getGeom()->translate(Vec3<float>(10, 0, 0));
    original->insertData(Vec3<float>(2, 2, 0), 6);
    delete original;  // deletes only its own shape
    Vec3<float> center;
    copy.getGeom()->getCenter(center);
    EXPECT_EQ(Vec3<float>(1, 1, 1), center);
    EXPECT_EQ(1u, copy.getCount());
    EXPECT_EQ(5, *copy.getData(0));
}

TEST(GeomDataWhiskers, HoldsOneWhiskerThatOnlyTheProbeFills) {
    GeomDataWhiskers<float> probe(Vec3<float>(), 0.0f, 0.0f, 3.0f, 2);
    ASSERT_NE(nullptr, probe.getGeom());
    EXPECT_EQ(Geom::WHISKERS, probe.getGeom()->getType());
    EXPECT_EQ(1, static_cast<VESK::VeskMove2::GeomWhiskers*>(probe.getGeom())->getNumber());
    EXPECT_EQ(3.0f, probe.getGeom()->getRadius());
    // The count is the number of whiskers, not of hits, so it is 1 before any data is set.
    EXPECT_EQ(1u, probe.getCount());
    EXPECT_FALSE(probe.isWhiskerHit(0));
    EXPECT_EQ(WHISKERS_OUT_OF_RANGE,
              thrownMessage<ArgumentOutOfRangeException>([&] { probe.isWhiskerHit(1); }));

    EXPECT_EQ("position: Can't insert data, no whisker hit's point (1.500000 / -2.000000 )",
              thrownMessage<ArgumentException>([&] { probe.insertData(Vec3<float>(1.5f, -2.0f, 9.0f), 1.0f); }));
    // The call both asserts and throws, so the assertion is still waiting here after the exception
    // was caught.
    EXPECT_EQ("false\nError Message: use GeomDataWhiskers", takeSingleAssertion());
    EXPECT_FALSE(probe.isWhiskerHit(0));

    EXPECT_EQ(0, probe.setWhiskerData(0, 1.25f));
    EXPECT_TRUE(probe.isWhiskerHit(0));
    EXPECT_EQ(1.25f, *probe.getData(0));
    // The id comes back even when it is out of range, so the return value does not tell whether
    // the data was stored.
    EXPECT_EQ(7, probe.setWhiskerData(7, 2.0f));  // beyond: nothing stored
    EXPECT_EQ(nullptr, probe.getWhiskerData(7));
    EXPECT_EQ(nullptr, probe.findData(Vec3<float>()));
}

TEST(GeomDataWhiskersInverseDirection, HoldsOneEntryPerSliceCell) {
    // Declared before the probe, which receives its address, so the slice is destroyed after it.
    InverseMotionSlice slice(Vec2<float>(1.0f, 0.0f));
    GeomDataWhiskersInverseDirection<float> probe(Vec3<float>(0, 0, 0), 20.0f, &slice, 2);
    ASSERT_NE(nullptr, probe.getGeom());
    EXPECT_EQ(Geom::WHISKERS_INVERSE_DIRECTION, probe.getGeom()->getType());
    EXPECT_EQ(16u, probe.getCount());
    EXPECT_EQ(0u, probe.getNumSamples());

    EXPECT_EQ(3, probe.setWhiskerData(3, 2.5f));
    EXPECT_TRUE(probe.isWhiskerHit(3));
    EXPECT_FALSE(probe.isWhiskerHit(2));
    ASSERT_NE(nullptr, probe.getWhiskerData(3));
    EXPECT_EQ(2.5f, *probe.getWhiskerData(3));
    EXPECT_EQ(nullptr, probe.getWhiskerData(200));
    // Ids run from 0 to 15. Asking for the hit flag beyond them throws, whereas asking for the
    // data at 200 above gives null.
    EXPECT_EQ(INVERSE_OUT_OF_RANGE, thrownMessage<ArgumentOutOfRangeException>([&] { probe.isWhiskerHit(16); }));

    // Clearing resets flags and values but keeps the 16 slots. A value of 0 therefore does not
    // mean a hit at 0; the flag has to be asked.
    probe.clear();
    EXPECT_EQ(16u, probe.getCount());
    EXPECT_FALSE(probe.isWhiskerHit(3));
    EXPECT_EQ(0.0f, *probe.getWhiskerData(3));

    // A position fills the first whisker whose segment passes within 10 of it, after the
    // fan's assertion: (0, 28) lies 10.7 from whisker 3 and on whisker 4.
    EXPECT_EQ(4u, probe.insertData(Vec3<float>(0.0f, 28.0f, 0.0f), 8.0f));
    EXPECT_EQ("false\nError Message: dont use this", takeSingleAssertion());
    EXPECT_TRUE(probe.isWhiskerHit(4));
    EXPECT_EQ(8.0f, *probe.getData(4));
    EXPECT_EQ("position: Can't insert data, no whisker hit's point (0.000000 / 100.000000 )",
              thrownMessage<ArgumentException>([&] { probe.insertData(Vec3<float>(0.0f, 100.0f, 0.0f), 1.0f); }));
    EXPECT_EQ("false\nError Message: dont use this", takeSingleAssertion());

    // The copy is taken while whisker 4 is still marked, so the flag must come along although the
    // shape is a separate object.
    GeomDataWhiskersInverseDirection<float> copy(probe);
    EXPECT_NE(probe.getGeom(), copy.getGeom());
    EXPECT_EQ(16u, copy.getCount());
    EXPECT_TRUE(copy.isWhiskerHit(4));
}
