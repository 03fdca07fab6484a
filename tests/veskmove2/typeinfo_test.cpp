/*
 * Checks how an entity type is read from its XML element: keys are taken in a fixed order, and
 * each shape is stored as soon as its element has been read. Small XML fragments are joined into a
 * document, whose root goes to initFromXML on a fresh TypeInfo. A required key that is missing or
 * out of place raises an assertion and returns false, while an unknown word throws. Tests that
 * provoke assertions collect them through takeSingleAssertion or takeAssertions and compare the
 * exact text.
 */
#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"
#include "veskmove2/support/xmldocument.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/veskmove2/geom/geom.h>
#include <vesk/veskmove2/typeinfo.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Exceptions::ArgumentOutOfRangeException;
using VESK::VeskMove2::Geom;
using VESK::VeskMove2::TypeInfo;
using VeskTest::takeSingleAssertion;
using VeskTest::thrownMessage;
using VeskTest::XMLDocument;

namespace {

typedef VeskTest::StartedMovementLibrary EntityType;

// The fragments hold sibling keys in the order the reader expects, so a test can leave out or swap
// whole groups by changing the concatenation.
std::string const HARD = "<hard_size><geom>CIRCLE</geom><parameters><radius>0.5</radius></parameters></hard_size>";
std::string const SOFT = "<soft_size><geom>SECTOR</geom></soft_size>";
// The spelling max_roation_speed is the one the reader looks for, as the assertion text expected
// further down shows. The key has to match it exactly or reading stops there.
std::string const LIMITS =
    "<priority>3</priority><max_speed>4.5</max_speed><max_roation_speed>3.1</max_roation_speed>"
    "<max_acceleration>2</max_acceleration><max_break>6</max_break>";

std::string entityType(std::string const& children) { return "<entity_type>" + children + "</entity_type>"; }

}  // namespace

TEST_F(EntityType, StartsEmptyWithTheDefaultSearch) {
    TypeInfo type;
    EXPECT_EQ(nullptr, type.mHardSize);
    EXPECT_EQ(nullptr, type.mSoftSize);
    EXPECT_EQ(0, type.mPriority);
    EXPECT_EQ(0.0f, type.mMaxSpeed);
    EXPECT_EQ(0, type.mMoveType);
    EXPECT_TRUE(type.mSearchConfig.isNull());
    EXPECT_EQ(0, type.mPathSearchType);
    EXPECT_EQ(FLT_MAX, type.mSubdivisionLength);
}

TEST_F(EntityType, ReadsEveryKeyInOrder) {
    // Both move types go through the full read, because the word is turned into a number: GROUND
    // gives 1 and AIR gives 2, while 0 stays the value of a type that was never read that far.
    for (char const* moveType : {"GROUND", "AIR"}) {
        XMLDocument document(entityType("<id>7</id>" + HARD + SOFT + LIMITS + "<move_type>" + moveType + "</move_type>"));
        TypeInfo type;
        ASSERT_TRUE(type.initFromXML(document.root())) << moveType;
        EXPECT_EQ(7, type.mTypeID);
        ASSERT_NE(nullptr, type.mHardSize);
        EXPECT_EQ(Geom::CIRCLE, type.mHardSize->getType());
        EXPECT_EQ(0.5f, type.mHardSize->getRadius());  // the parameters reached the shape
        ASSERT_NE(nullptr, type.mSoftSize);
        EXPECT_EQ(Geom::SECTOR, type.mSoftSize->getType());
        EXPECT_EQ(3, type.mPriority);
        EXPECT_EQ(4.5f, type.mMaxSpeed);
        EXPECT_EQ(3.1f, type.mMaxRotationSpeed);
        EXPECT_EQ(2.0f, type.mMaxAcceleration);
        EXPECT_EQ(6.0f, type.mMaxBreak);
        EXPECT_EQ(std::string(moveType) == "GROUND" ? 1 : 2, type.mMoveType);
        // A type read from the file keeps the default search.
        EXPECT_EQ(0, type.mPathSearchType);
        EXPECT_EQ(FLT_MAX, type.mSubdivisionLength);
    }
}

TEST_F(EntityType, AMissingOrMisplacedKeyStopsTheReadingAndKeepsTheShapesRead) {
    // The flag tells whether the hard shape must be present after the failure. It is true just
    // where a complete hard_size comes before the key that stops the reading.
    struct Case {
        std::string children;
        std::string assertion;
        bool hardSize;
    };
    // The first two cases contain the key reported as missing or a later one in the wrong place:
    // with the soft size ahead of the hard size, the reader asks for hard_size, finds soft_size
    // and stops without storing either shape.
    Case const cases[] = {
        {SOFT + HARD + LIMITS + "<move_type>AIR</move_type>", "In 'entity_type' the tag 'id' is required !", false},
        {"<id>1</id>" + SOFT + HARD, "In 'entity_type' the tag 'hard_size' is required !", false},
        {"<id>1</id><hard_size><parameters/></hard_size>",
         "In 'entity_type'->'hard_size' the tag 'geom' is required !", false},
        {"<id>1</id>" + HARD + "<priority>3</priority>", "In 'entity_type' the tag 'soft_size' is required !", true},
        {"<id>1</id>" + HARD + SOFT + "<priority>3</priority><max_speed>4.5</max_speed><max_break>6</max_break>",
         "In 'entity_type' the tag 'max_roation_speed' is required !", true},
        {"<id>1</id>" + HARD + SOFT + LIMITS, "In 'entity_type' the tag 'move_type' is required !", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.children);
        XMLDocument document(entityType(c.children));
        TypeInfo type;
        EXPECT_FALSE(type.initFromXML(document.root()));
        EXPECT_EQ("\nError Message: " + c.assertion, takeSingleAssertion());
        EXPECT_EQ(c.hardSize, type.mHardSize != nullptr);
        // The move type is the last key, so it keeps its starting 0 in each of these cases.
        EXPECT_EQ(0, type.mMoveType);
    }
}

TEST_F(EntityType, UnknownWordsThrow) {
    XMLDocument lowerCase(entityType("<id>1</id>" + HARD + SOFT + LIMITS + "<move_type>ground</move_type>"));
    TypeInfo type;
    EXPECT_EQ("ground: unknown move type",
              thrownMessage<ArgumentOutOfRangeException>([&] { type.initFromXML(lowerCase.root()); }));
    // The exception comes from the last key, so the shapes read before it are already stored in
    // the object.
    EXPECT_NE(nullptr, type.mSoftSize);

    XMLDocument unknownShape(entityType("<id>1</id>" + HARD + "<soft_size><geom>BOX</geom></soft_size>"));
    TypeInfo other;
    EXPECT_EQ("name: unknown geom : BOX",
              thrownMessage<ArgumentException>([&] { other.initFromXML(unknownShape.root()); }));
    // The hard shape precedes the failing word and stays, while the soft shape is left null.
    EXPECT_NE(nullptr, other.mHardSize);
    EXPECT_EQ(nullptr, other.mSoftSize);
}

// Both reads fail on purpose after the shapes: the first stops at priority with both stored, the
// second at soft_size once the circle has given way to the AABB. The sector therefore survives
// from the first read.
TEST_F(EntityType, ASizeReadAgainReplacesTheShape) {
    XMLDocument first(entityType("<id>1</id>" + HARD + SOFT));
    XMLDocument second(entityType("<id>1</id><hard_size><geom>AABB</geom></hard_size>"));
    TypeInfo type;
    EXPECT_FALSE(type.initFromXML(first.root()));
    EXPECT_FALSE(type.initFromXML(second.root()));
    // The assertions are expected in the order of the two reads.
    EXPECT_EQ((std::vector<std::string>{"\nError Message: In 'entity_type' the tag 'priority' is required !",
                                        "\nError Message: In 'entity_type' the tag 'soft_size' is required !"}),
              VeskTest::takeAssertions());
    EXPECT_EQ(Geom::AABB, type.mHardSize->getType());
    EXPECT_EQ(Geom::SECTOR, type.mSoftSize->getType());
}
