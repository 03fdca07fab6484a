/*
 * Checks how three kinds of formation lay out their slots, where they put their centre and how
 * they read themselves from XML. buildSlots works on a slot table that the caller keeps between
 * calls, so the tests build the same table again with other counts and look at which slots move
 * and which members survive. Layouts are turned into one line of text to compare a whole table at
 * once. The XML readers move forward through the element, so the order of the tags decides what
 * they find.
 */
#include "support/testsupport.h"
#include "veskmove2/support/xmldocument.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/veskmove2/formation/formationcircle.h>
#include <vesk/veskmove2/formation/formationrectangle.h>
#include <vesk/veskmove2/formation/formationslot.h>
#include <vesk/veskmove2/formation/formationuserdefined.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using VESK::Common::Container::Vector;
using VESK::Common::Math::Vec2;
using VESK::VeskMove2::Formation;
using VESK::VeskMove2::FormationCircle;
using VESK::VeskMove2::FormationRectangle;
using VESK::VeskMove2::FormationSlot;
using VESK::VeskMove2::FormationUserDefined;
using VeskTest::takeSingleAssertion;
using VeskTest::XMLDocument;

namespace {

// Sines and cosines leave remainders such as -8.7e-08 where the exact value is 0, and %g would
// print them, or a "-0". Anything nearer to zero than 0.0005 is therefore shown as plain 0.
std::string text(Vec2<float> const& v) {
    auto shown = [](float x) { return std::fabs(x) < 0.0005f ? 0.0f : x; };
    char out[64];
    std::snprintf(out, sizeof(out), "(%g, %g)", shown(v.mX), shown(v.mY));
    return out;
}

/// The table as "position[types]" per slot, "*" for ANY_TYPE; a slot that is not fresh
/// but for these shows its member, member type and lock too.
std::string shape(Vector<FormationSlot> const& slots) {
    std::string result;
    for (FormationSlot const& slot : slots) {
        result += text(slot.mPosition) + "[";
        for (size_t i = 0; i < slot.mAllowedTypes.size(); ++i) {
            int32_t type = slot.mAllowedTypes[i];
            result += (i > 0 ? "," : "") + (type == FormationSlot::ANY_TYPE ? std::string("*") : std::to_string(type));
        }
        result += "]";
        // For example, a slot holding member 7 whose member type was not set ends in "{7,-2}".
        if (slot.mMemberID != -1 || slot.mMemberTypeID != -2 || slot.mLocked) {
            result += "{" + std::to_string(slot.mMemberID) + "," + std::to_string(slot.mMemberTypeID) +
                      (slot.mLocked ? ",locked" : "") + "}";
        }
        result += " ";
    }
    return result;
}

std::string center(Formation& formation, unsigned int count) {
    // The odd start value shows up as "(99, 99)" if getCenter leaves its output untouched.
    Vec2<float> out(99, 99);
    formation.getCenter(count, out);
    return text(out);
}

// A new, empty table for each test, with its memory from the library's temporary allocator.
struct FormationSlots : ::testing::Test {
    Vector<FormationSlot> slots{VESK::Common::Library::getTempAlloc()};
};

}  // namespace

TEST(FormationSlot, StartsFreeAtTheOriginAdmittingNoType) {
    FormationSlot slot;
    EXPECT_EQ(Vec2<float>(0, 0), slot.mPosition);
    EXPECT_EQ(-1, slot.mMemberID);
    // -2 and not -1, because -1 is what the user-defined table below reads as ANY_TYPE.
    EXPECT_EQ(-2, slot.mMemberTypeID);
    EXPECT_FALSE(slot.mLocked);
    EXPECT_TRUE(slot.mAllowedTypes.empty());
}

TEST_F(FormationSlots, CirclePlacesItsSlotsEvenlyAndOnlyWhenTheCountChanges) {
    FormationCircle circle;
    EXPECT_EQ(-1.0f, circle.mRadius);
    EXPECT_TRUE(circle.isCircular());
    // The default radius of -1 is a mark for "not set", so it is given a value before slots are
    // placed.
    circle.mRadius = 2.0f;
    EXPECT_TRUE(circle.buildSlots(slots, 4));
    // Slot i lies at i times 360 / 4 degrees, starting on +x: slot 1 is at 90 degrees, which is
    // (0, 2).
    EXPECT_EQ("(2, 0)[*] (0, 2)[*] (-2, 0)[*] (0, -2)[*] ", shape(slots));
    EXPECT_EQ("(0, 0)", center(circle, 4));

    // The same count keeps the table as it is.
    slots[1].mMemberID = 7;
    slots[1].mAllowedTypes.push_back(5);
    EXPECT_TRUE(circle.buildSlots(slots, 4));
    EXPECT_EQ("(2, 0)[*] (0, 2)[*,5]{7,-2} (-2, 0)[*] (0, -2)[*] ", shape(slots));

    // Another count places every slot anew; members stay.
    EXPECT_TRUE(circle.buildSlots(slots, 2));
    // With two slots the step is 180 degrees, so slot 1 moves from (0, 2) to (-2, 0). Its list of
    // types is back to any type and the added 5 is gone, while member 7 is kept.
    EXPECT_EQ("(2, 0)[*] (-2, 0)[*]{7,-2} ", shape(slots));

    Vec2<float> out;
    // The circle counts its slots from 0; the rectangle below counts from 1.
    EXPECT_TRUE(circle.getSlotPosition(1, 4, out));
    EXPECT_EQ("(0, 2)", text(out));
    EXPECT_TRUE(circle.getSlotPosition(0, 0, out));  // a count of 0 counts as 1
    EXPECT_EQ("(2, 0)", text(out));
}

TEST_F(FormationSlots, RectangleFillsRowsAndKeepsTheSlotsItHas) {
    FormationRectangle rectangle;
    EXPECT_EQ(Vec2<float>(-1, -1), rectangle.mSpacing);
    EXPECT_EQ(3, rectangle.mMaxEntitiesPerRow);
    EXPECT_FALSE(rectangle.isCircular());
    // x is the distance between neighbours in a row and y the distance between rows.
    rectangle.mSpacing = Vec2<float>(1, 2);

    EXPECT_TRUE(rectangle.buildSlots(slots, 3));
    slots[2].mMemberID = 4;
    // Growing from 3 to 5 starts a second row at y = 2 and leaves the first three slots alone, so
    // member 4 stays in slot 2.
    EXPECT_TRUE(rectangle.buildSlots(slots, 5));
    EXPECT_EQ("(0, 0)[*] (1, 0)[*] (2, 0)[*]{4,-2} (0, 2)[*] (1, 2)[*] ", shape(slots));
    // Shrinking cuts slots off the end, and member 4 goes with its slot.
    EXPECT_TRUE(rectangle.buildSlots(slots, 2));
    EXPECT_EQ("(0, 0)[*] (1, 0)[*] ", shape(slots));

    struct Case {
        unsigned int count;
        char const* center;
    };
    // The centre is the middle of the occupied rows at their widest. Seven entities fill rows of
    // 3, 3 and 1: x runs from 0 to 2 and y from 0 to 4, which gives (1, 2). The short last row
    // does not pull the centre aside.
    for (Case const& c : {Case{0, "(0, 0)"}, Case{1, "(0, 0)"}, Case{2, "(0.5, 0)"}, Case{3, "(1, 0)"},
                          Case{5, "(1, 1)"}, Case{7, "(1, 2)"}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(c.center, center(rectangle, c.count));
    }

    Vec2<float> out;
    // Slot 4 is the first one of the second row. Slot 0 does not exist in this count and is
    // refused below.
    EXPECT_TRUE(rectangle.getSlotPosition(4, 5, out));  // counted from 1
    EXPECT_EQ("(0, 2)", text(out));
    EXPECT_FALSE(rectangle.getSlotPosition(0, 5, out));
}

TEST(FormationRectangle, ReadsSpacingAndTheLowEightBitsOfTheRowLength) {
    struct Case {
        char const* keys;
        bool result;
        unsigned int perRow;
        char const* assertion;
    };
    // 260 is 256 + 4, so 4 is kept. 256 leaves 0, which is reported and replaced by the default 3
    // while the reading still succeeds. In the last case the reader wants the spacing first, does
    // not find it at its place and gives up before it gets to the row length.
    Case const cases[] = {
        {"<spacing>1.5/2</spacing><max_entities_per_row>5</max_entities_per_row>", true, 5, nullptr},
        {"<spacing>1.5/2</spacing>", true, 3, nullptr},
        {"<spacing>1.5/2</spacing><max_entities_per_row>260</max_entities_per_row>", true, 4, nullptr},
        {"<spacing>1.5/2</spacing><max_entities_per_row>256</max_entities_per_row>", true, 3,
         "mMaxEntitiesPerRow > 0\nError Message: max_entities_per_row must lie between 1 and 255"},
        {"<spacing>1.5/2</spacing><max_entities_per_row>0</max_entities_per_row>", true, 3,
         "mMaxEntitiesPerRow > 0\nError Message: max_entities_per_row must lie between 1 and 255"},
        {"<max_entities_per_row>5</max_entities_per_row><spacing>1.5/2</spacing>", false, 3,
         "\nError Message: In 'formation' the tag 'spacing' is required !"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.keys);
        XMLDocument document(std::string("<formation>") + c.keys + "</formation>");
        FormationRectangle rectangle;
        EXPECT_EQ(c.result, rectangle.initFromXML(document.root()));
        EXPECT_EQ(c.result ? Vec2<float>(1.5f, 2) : Vec2<float>(-1, -1), rectangle.mSpacing);
        EXPECT_EQ(c.perRow, rectangle.mMaxEntitiesPerRow);
        // An assertion is fetched just in the cases that expect one.
        EXPECT_EQ(c.assertion == nullptr ? "" : c.assertion, c.assertion == nullptr ? "" : takeSingleAssertion());
    }
}

TEST(FormationCircle, ReadsItsRadiusFromTheElementsCursor) {
    XMLDocument document("<formation><name>ring</name><radius>3</radius></formation>");
    // Moves the cursor past the name, so that the radius is the next tag the formation meets.
    document.root()->getNextNode("name");  // the configuration reader took the name
    FormationCircle circle;
    EXPECT_TRUE(circle.initFromXML(document.root()));
    EXPECT_EQ(3.0f, circle.mRadius);

    XMLDocument missing("<formation><spacing>1/1</spacing></formation>");
    FormationCircle other;
    EXPECT_FALSE(other.initFromXML(missing.root()));
    EXPECT_EQ("\nError Message: In 'formation' the tag 'radius' is required !", takeSingleAssertion());
    // A failed reading leaves the default radius in place.
    EXPECT_EQ(-1.0f, other.mRadius);
}

TEST_F(FormationSlots, UserDefinedTableGivesTypesToTheSlotsItNames) {
    // The numbers under "positions" are indices into the table, and the types that follow are
    // added to those slots. Slot 2 is named in both groups and collects 5, 6 and any; index 9 lies
    // beyond the four entries and has no effect; slots 1 and 3 are not named and admit no type.
    XMLDocument document(
        "<formation>"
        "<positiontable><position>0/0</position><position>4/0</position><position>4/2</position>"
        "<position>-2/6</position></positiontable>"
        "<positions><position>0</position><position>2</position><position>9</position></positions>"
        "<types><type>5</type><type>6</type></types>"
        "<positions><position>2</position></positions><types><type>-1</type></types>"
        "</formation>");
    FormationUserDefined table;
    ASSERT_TRUE(table.initFromXML(document.root()));
    EXPECT_EQ("(0, 0)[5,6] (4, 0)[] (4, 2)[5,6,*] (-2, 6)[] ", shape(table.mPositionTable));
    // x runs from -2 to 4 and y from 0 to 6, so the middle is (1, 3). The count plays no part.
    EXPECT_EQ("(1, 3)", center(table, 0));  // the middle of the bounding box
    EXPECT_EQ("(1, 3)", center(table, 4));
    EXPECT_FALSE(table.isCircular());

    // Five entities do not fit into four places: the call refuses and leaves the table empty. With
    // two it copies all four slots, not just two.
    EXPECT_FALSE(table.buildSlots(slots, 5));
    EXPECT_TRUE(slots.empty());
    EXPECT_TRUE(table.buildSlots(slots, 2));
    EXPECT_EQ(shape(table.mPositionTable), shape(slots));
    // A table of the right size is kept.
    slots[0].mMemberID = 3;
    // Had the table been copied again, the member set above would have been lost.
    EXPECT_TRUE(table.buildSlots(slots, 4));
    EXPECT_EQ(3, slots[0].mMemberID);

    Vec2<float> out;
    EXPECT_FALSE(table.getSlotPosition(0, 4, out));
    EXPECT_EQ("false\nError Message: obsoleted and disabled", takeSingleAssertion());
}

TEST(FormationUserDefined, NeedsItsTableAndATypesAfterEachPositions) {
    struct Case {
        char const* keys;
        bool result;
        char const* table;
        char const* assertion;
    };
    // An empty table is accepted, a missing one is not. In the second case the table is already
    // filled when the missing "types" ends the reading, so its position stays.
    Case const cases[] = {
        {"<positiontable></positiontable>", true, "", nullptr},
        {"<positiontable><position>1/1</position></positiontable><positions><position>0</position></positions>",
         false, "(1, 1)[] ", "In 'formation' the tag 'types' is required !"},
        {"<positions><position>0</position></positions>", false, "",
         "In 'formation' the tag 'positiontable' is required !"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.keys);
        XMLDocument document(std::string("<formation>") + c.keys + "</formation>");
        FormationUserDefined table;
        EXPECT_EQ(c.result, table.initFromXML(document.root()));
        EXPECT_EQ(c.table, shape(table.mPositionTable));
        EXPECT_EQ(c.assertion == nullptr ? "" : std::string("\nError Message: ") + c.assertion,
                  c.assertion == nullptr ? "" : takeSingleAssertion());
    }
    // An empty table centres on (0, 0).
    XMLDocument empty("<formation><positiontable></positiontable></formation>");
    FormationUserDefined table;
    table.initFromXML(empty.root());
    EXPECT_EQ("(0, 0)", center(table, 0));
}
