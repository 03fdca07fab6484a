/*
 * Pins down which entity ID, behaviour and report type the constructors of the move reports leave
 * behind, and that copying loses none of it. Both tests turn a report into one line of text with
 * shape(), so a single string comparison covers the base fields and those the dynamic type adds.
 * Enumerators show up as plain numbers in the expected text, so renumbering one breaks these
 * tests.
 */
#include <vesk/veskmove2/moveactivereport.h>
#include <vesk/veskmove2/movebehaviourreport.h>
#include <vesk/veskmove2/moveerrorhandlingreport.h>
#include <vesk/veskmove2/moveheightclasschangedreport.h>
#include <vesk/veskmove2/moveidreport.h>
#include <vesk/veskmove2/moveinactivereport.h>
#include <vesk/veskmove2/movesurfacechangedreport.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

using namespace VESK::VeskMove2;
using VESK::Common::Math::Vec2;

namespace {

// Every field of a report, its own ones after the base ones.
std::string shape(MoveReport const& report) {
    std::ostringstream out;
    out << "entity " << report.mEntityID << " behaviour " << report.mBehaviourType << " report "
        << report.mReportType;
    // The casts are independent ifs, not a chain, because a report can match more than one: a
    // MoveIDReport is also a MoveBehaviourReport and prints its vec first, then " id 12".
    if (auto behaviour = dynamic_cast<MoveBehaviourReport const*>(&report)) {
        out << " vec (" << behaviour->mVec.mX << ", " << behaviour->mVec.mY << ")";
    }
    if (auto id = dynamic_cast<MoveIDReport const*>(&report)) {
        out << " id " << id->mID;
    }
    if (auto handling = dynamic_cast<MoveErrorHandlingReport const*>(&report)) {
        out << " handling " << handling->mErrorHandlingType;
    }
    return out.str();
}

}  // namespace

TEST(MoveReport, ConstructorsFillTheTypesOfEachKind) {
    // make has to be a std::function because some rows capture vec, which a plain function pointer
    // can't do. The report it returns belongs to the caller.
    struct Case {
        char const* made;
        std::function<MoveReport*()> make;
        char const* shape;
    };
    // Both values are exact in binary, so the stream prints them as "0.5" and "-1" without
    // rounding digits.
    Vec2<float> const vec(0.5f, -1.0f);
    Case const cases[] = {
        {"MoveReport()", [] { return new MoveReport(); }, "entity -1 behaviour 0 report 1"},
        {"MoveReport(7, MBT_TURN, REPORT_ID)",
         [] { return new MoveReport(7, MoveBehaviourType::MBT_TURN, MoveReport::REPORT_ID); },
         "entity 7 behaviour 21 report 6"},
        {"MoveActiveReport", [] { return new MoveActiveReport(7, MoveReport::REPORT_ACTIVE); },
         "entity 7 behaviour 2 report 2"},
        {"MoveInactiveReport", [] { return new MoveInactiveReport(7, MoveReport::REPORT_INACTIVE); },
         "entity 7 behaviour 3 report 3"},
        // The surface and height class IDs leave no trace.
        {"MoveSurfaceChangedReport",
         [] { return new MoveSurfaceChangedReport(7, 12, MoveReport::REPORT_SURFACE_CHANGED); },
         "entity 7 behaviour 2 report 7"},
        {"MoveHeightClassChangedReport",
         [] { return new MoveHeightClassChangedReport(7, 12, MoveReport::ReportType(4)); },
         "entity 7 behaviour 2 report 4"},
        {"MoveBehaviourReport",
         [&] {
             return new MoveBehaviourReport(7, MoveBehaviourType::MBT_FOLLOW_PATH, vec, MoveReport::REPORT_BEHAVIOUR);
         },
         "entity 7 behaviour 19 report 5 vec (0.5, -1)"},
        {"MoveIDReport",
         [&] { return new MoveIDReport(7, MoveBehaviourType::MBT_AVOID_ENTITY, vec, 12, MoveReport::REPORT_ID); },
         "entity 7 behaviour 4 report 6 vec (0.5, -1) id 12"},
        {"MoveErrorHandlingReport",
         [&] {
             return new MoveErrorHandlingReport(7, MoveBehaviourType::MBT_FLEE, vec,
                                                MoveErrorHandlingType::MoveErrorHandlingType(3),
                                                MoveReport::REPORT_BEHAVIOUR);
         },
         "entity 7 behaviour 10 report 5 vec (0.5, -1) handling 3"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.made);
        // Frees the report at the end of each pass, through a pointer to the base class.
        std::unique_ptr<MoveReport> report(c.make());
        EXPECT_EQ(c.shape, shape(*report));
    }
}

TEST(MoveReport, CopiesKeepEveryField) {
    MoveIDReport id(7, MoveBehaviourType::MBT_FOLLOW, Vec2<float>(1.0f, 2.0f), 12, MoveReport::REPORT_ID);
    MoveIDReport idCopy(id);
    EXPECT_EQ(shape(id), shape(idCopy));

    // The type passed here is 1 where the table above used 4: the constructor fixes the behaviour
    // at 2 but takes the report type from its caller.
    MoveHeightClassChangedReport height(7, 12, MoveReport::REPORT_PLAIN);
    MoveHeightClassChangedReport heightCopy(height);
    EXPECT_EQ("entity 7 behaviour 2 report 1", shape(heightCopy));
}
