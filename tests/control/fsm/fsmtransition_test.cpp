/*
 * Loads FSM sets from XML and checks how their transitions are sorted into collections, which
 * errors are reported, and whether the FSM survives them. Most tests load a text, turn the tables
 * of the resulting FSM into lines with tables and collectionShape, and compare those with the
 * expected lines and the recorded assertions. The remaining tests work on single pieces: the
 * weights of a collection, the arguments of a host call, the limit of a time list, and a
 * transition destroyed while it still holds a condition.
 */
#include "control/support/loadedsets.h"
#include "control/support/testmemory.h"
#include "formula/fsmvariableaccessor.h"
#include "fsm/fsm.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>
#include <vesk/control/fsmmanager.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace VESK::Control;
using VESK::Common::GetIDWrapperValue;

namespace {

// TEST_F names the suite after the fixture it is given, so this alias gives the shared fixture a
// suite name of its own.
typedef VeskTest::LoadedSets FSMTransitions;

// A collection as "P=<p>[<weight>><destination>/<command types>, ...]"; a destination in a
// sub-FSM reads "<index>:<state>", and the command types are 0 (host call), 1 (member call)
// and 2 ("setVar").
std::string collectionShape(FSMManager* manager, FSM const& fsm, CollectionIndex index) {
    // An index outside the collections becomes the word none, so a bad table entry shows up as a
    // text mismatch and does not read past the vector.
    if (index == NO_COLLECTION || index >= fsm.mCollections.size()) {
        return "none";
    }
    FSMTransitionCollection const& collection = fsm.mCollections[index];
    std::ostringstream text;
    // Nine significant digits tell any two floats apart. That is why 1.01f appears as 1.00999999
    // in the expected lines and 0.6f as 0.600000024.
    text.precision(9);
    text << "P=" << collection.mProbability << "[";
    for (FSMTransition const& transition : collection.mTransitions) {
        // The address comparison finds the first element, which gets no comma in front of it.
        // Comparing by content would confuse two equal transitions.
        text << (&transition == &collection.mTransitions.front() ? "" : ", ") << transition.mProbability << ">";
        // A negative index means that the destination is a state of this FSM. Otherwise the state
        // ID belongs to the sub-FSM, so its name has to be looked up under that FSM's ID.
        if (transition.mDestinationSubFSM >= 0) {
            FSMID const sub = fsm.getSubFSM(transition.mDestinationSubFSM)->mFSMID;
            text << transition.mDestinationSubFSM << ":" << manager->getStateName(sub, transition.mDestinationState).getCString();
        } else {
            text << fsm.getStateName(transition.mDestinationState).getCString();
        }
        text << "/";
        for (Command const* command : transition.mCommands) {
            // The type numbers are written without a separator, which stays readable because each
            // has one digit: 020 is a host call, a setVar and another host call.
            text << command->getType();
        }
    }
    text << "]";
    return text.str();
}

// The dash stands for the invalid event ID. Global transitions without an event are filed under
// it, and so are transitions whose event name is unknown. Names are looked up by set, since the
// set's ID is what getEventName takes.
std::string eventName(FSMManager* manager, FSM const& fsm, FSMEventID event) {
    return event == FSMManager::InvalidFSMEventID ? "-" : manager->getEventName(fsm.mFSMSetID, event).getCString();
}

// Every table of `fsm` that holds a collection, one line each:
//   global <event>: <collection>
//   <state> direct|event <event>|time <ms>: <collection>
//   exit <sub-FSM index>.<end-state index> direct|event <event>|time <ms>: <collection>
std::string tables(FSMManager* manager, FSM const& fsm) {
    std::ostringstream text;
    // Lines come out in the order in which the table is iterated, so the expected texts depend on
    // that order as well as on the content.
    for (auto const& entry : fsm.mGlobalTransitions) {
        text << "global " << eventName(manager, fsm, entry.first) << ": "
             << collectionShape(manager, fsm, entry.second) << "\n";
    }
    for (uint32_t s = 0; s < fsm.mStates.size(); ++s) {
        FSMState const& state = *fsm.mStates[s];
        // A state's ID is its position in mStates, so the loop counter can be turned straight into
        // an ID.
        std::string const name = fsm.getStateName(FSMStateID(static_cast<uint16_t>(s))).getCString();
        if (state.mDirectTransitions != NO_COLLECTION) {
            text << name << " direct: " << collectionShape(manager, fsm, state.mDirectTransitions) << "\n";
        }
        for (auto const& entry : state.mEventTransitions) {
            text << name << " event " << eventName(manager, fsm, entry.first) << ": "
                 << collectionShape(manager, fsm, entry.second) << "\n";
        }
        // The entries are printed as stored and not sorted here, so the expected lines also prove
        // that the loader keeps the times in ascending order.
        for (TimeBasedTransitionEntry const& entry : state.mTimeBasedTransitions) {
            text << name << " time " << entry.mTime << ": " << collectionShape(manager, fsm, entry.mCollection)
                 << "\n";
        }
    }
    for (uint32_t i = 0; i < fsm.mSubFSMs.size(); ++i) {
        // A slot may hold no sub-FSM. It is skipped, but the other slots keep their index in the
        // output.
        if (fsm.getSubFSM(i) == nullptr) {
            continue;
        }
        FSM::SubFSMEntry const& sub = *fsm.getSubFSM(i);
        // The three exit tables are parallel: the same e selects the direct, event and time
        // entries of one end state, so they need the same length. e counts end states only. If X
        // is a normal state and Y and Z are end states, Z has index 1.
        for (uint32_t e = 0; e < sub.mExitDirectTransitions.size(); ++e) {
            std::string const exit = "exit " + std::to_string(i) + "." + std::to_string(e);
            if (sub.mExitDirectTransitions[e] != NO_COLLECTION) {
                text << exit << " direct: " << collectionShape(manager, fsm, sub.mExitDirectTransitions[e]) << "\n";
            }
            for (EventTransitionEntry const& entry : sub.mExitEventTransitions[e]) {
                text << exit << " event " << eventName(manager, fsm, entry.mEvent) << ": "
                     << collectionShape(manager, fsm, entry.mCollection) << "\n";
            }
            for (TimeBasedTransitionEntry const& entry : sub.mExitTimeBasedTransitions[e]) {
                text << exit << " time " << entry.mTime << ": " << collectionShape(manager, fsm, entry.mCollection)
                     << "\n";
            }
        }
    }
    return text.str();
}

// The order of the list is kept and each ID is followed by a blank, which is why the expected
// texts end in one.
std::string requiredOf(FSMManager* manager, FSMID fsm) {
    std::string text;
    for (auto id : manager->getRequiredFunctionsOfFSM(fsm)) {
        text += std::to_string(GetIDWrapperValue(id)) + " ";
    }
    return text;
}

TEST_F(FSMTransitions, TheGuardFixtureFilesEveryTransition) {
    // The expected lines cover each kind of source. In Shoot, two weights of 1 exceed a total of
    // 1, so the probability is held at 1 and each weight becomes 1.01. In Patrol, 0.6 and 0.3 stay
    // below 1 and are left as they are.
    FSMSetID const set = loadText(VeskTest::dataText("control/guard_ai.xml"));
    ASSERT_NE(FSMManager::InvalidFSMSetID, set);
    FSMID const combat = manager->getFSMID(set, "Combat");
    FSMID const guard = manager->getFSMID(set, "Guard");
    EXPECT_EQ("global enemy_lost: P=1[1>Won/]\n"
              "global hurt: P=1[1>Fled/]\n"
              "Aim time 500: P=1[1>Shoot/0]\n"
              "Shoot event shot_done: P=1[1.00999999>Aim/2, 1.00999999>Reload/]\n"
              "Reload time 2000: P=1[1>Aim/2]\n",
              tables(manager, *manager->getFSM(combat)));
    EXPECT_EQ("global player_seen: P=1[1>0:Aim/020]\n"
              "global -: P=1[1>Dead/2]\n"
              "Idle time 3000: P=1[1>Patrol/0]\n"
              "Patrol event noise: P=0.900000036[0.600000024>Investigate/, 0.300000012>Idle/]\n"
              "Investigate time 4000: P=1[1>Patrol/]\n"
              "exit 0.0 direct: P=1[1>Patrol/]\n"
              "exit 0.1 time 1000: P=1[1>Flee/]\n",
              tables(manager, *manager->getFSM(guard)));
    // PlayAnim comes with Combat; ToString, called inside Log's argument, before Log.
    EXPECT_EQ("11 ", requiredOf(manager, combat));
    // IDs below ten are the set-wide default functions, so 4 is ToString, while 10 is Log,
    // declared by the set. Combat's 11 comes first because the functions a sub-FSM needs are
    // listed along with those of the FSM that contains it.
    EXPECT_EQ("11 12 13 4 10 ", requiredOf(manager, guard));
}

TEST_F(FSMTransitions, CollectionsGroupBySourceAndTriggerAndTimesAreSorted) {
    // The order is mixed on purpose. The two direct transitions of A end up in one collection
    // although a timed one stands between them, and time 200 comes before 500 although it is
    // written later. The second entry for 500 joins the first: weights 1 and 0.25 sum to 1.25, so
    // the probability is 1 and the weights become 1.01 and 0.2525.
    std::string const transitions =
        "<transition><type>direct</type><probability>0.5</probability><sourcestate>A</sourcestate>"
        "<destinationstate>B</destinationstate></transition>"
        "<transition><type>timebased</type><time>500</time><probability>1</probability>"
        "<sourcestate>A</sourcestate><destinationstate>B</destinationstate></transition>"
        "<transition><type>direct</type><probability>0.5</probability><sourcestate>A</sourcestate>"
        "<destinationstate>A</destinationstate><debuggerID>7</debuggerID></transition>"
        "<transition><type>timebased</type><time>200</time><probability>1</probability>"
        "<sourcestate>A</sourcestate><destinationstate>B</destinationstate></transition>"
        "<transition><type>event</type><event>go</event><probability>1</probability>"
        "<sourcestate>A</sourcestate><destinationstate>B</destinationstate></transition>"
        "<transition><type>timebased</type><time>500</time><probability>0.25</probability>"
        "<sourcestate>A</sourcestate><destinationstate>A</destinationstate></transition>"
        // Not declared by any FSM so far: filed under the invalid event.
        "<transition><type>event</type><event>later</event><probability>1</probability>"
        "<sourcestate>B</sourcestate><destinationstate>A</destinationstate></transition>"
        "<transition><type>event</type><event>later</event><probability>1</probability>"
        "<destinationstate>A</destinationstate></transition>"
        "<transition><type>direct</type><probability>1</probability><destinationstate>B</destinationstate>"
        "</transition>";
    FSMSetID const set =
        loadText("<fsmset name=\"s\" version=\"1\"><functions/><fsm name=\"M\"><states><state name=\"A\"/>"
                 "<state name=\"B\"/></states><startstate>A</startstate><events><event name=\"go\"/></events>"
                 "<transitions>" + transitions + "</transitions></fsm></fsmset>");
    FSM const* fsm = manager->getFSM(manager->getFSMID(set, "M"));
    ASSERT_NE(nullptr, fsm);
    // The unknown event joins the FSM-wide direct collection, whose weights then sum to 2.
    EXPECT_EQ("global -: P=1[1.00999999>A/, 1.00999999>B/]\n"
              "A direct: P=1[0.5>B/, 0.5>A/]\n"
              "A event go: P=1[1>B/]\n"
              "A time 200: P=1[1>B/]\n"
              "A time 500: P=1[1.00999999>B/, 0.252499998>A/]\n"
              "B event -: P=1[1>A/]\n",
              tables(manager, *fsm));
    // Within a collection the transitions keep the order of the XML. The one with debugger ID 7 is
    // the second direct transition of A, so it has index 1.
    EXPECT_EQ(7u, fsm->mCollections[fsm->mStates[0]->mDirectTransitions].mTransitions[1].mDebuggerID);
    // The difference of the two addresses is the position in the vector, which has to equal the
    // stored ID, since the tables refer to collections by index.
    for (FSMTransitionCollection const& collection : fsm->mCollections) {
        EXPECT_EQ(&collection - &fsm->mCollections.front(), collection.mID);
    }
}

TEST_F(FSMTransitions, AProbabilityThatIsNoNumberFromZeroToHundredFailsTheLoad) {
    // Both ends of the range are allowed, and so is a leading blank. The rejected texts include
    // ones that a number parser may accept, such as nan and inf, and 1e999, which is too large to
    // represent.
    struct Case {
        char const* text;
        bool loads;
    } const cases[] = {
        {"0", true}, {"50", true}, {"100", true}, {" 0.25", true},
        {"nan", false}, {"inf", false}, {"-inf", false}, {"1e999", false}, {"-1", false}, {"abc", false},
        {"101", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        FSMSetID const set = loadText(
            std::string("<fsmset name=\"s\" version=\"1\"><functions/><fsm name=\"M\"><states><state name=\"A\"/>"
                        "<state name=\"B\"/></states><startstate>A</startstate><events/><transitions>"
                        "<transition><type>direct</type><probability>") +
            c.text + "</probability><sourcestate>A</sourcestate><destinationstate>B</destinationstate>"
                     "</transition></transitions></fsm></fsmset>");
        // The reports are fetched in each round, before the checks, so that a case is compared
        // with its own messages and leaves none for the next.
        std::vector<std::string> const reports = VeskTest::takeAssertions();
        // As with every broken transition, the FSM is left out of its set.
        EXPECT_EQ(c.loads, manager->getFSM(manager->getFSMID(set, "M")) != nullptr);
        if (c.loads) {
            EXPECT_TRUE(reports.empty());
        } else {
            // The message quotes the value as it stands in the XML, which is why the expected text
            // can be built from the case itself.
            EXPECT_EQ(std::vector<std::string>{"\nError Message: Error in parsing xml: In 'fsmset'->'fsm'->"
                                               "'transitions'->'transition'->'probability' the value '" +
                                               std::string(c.text) + "' is no number from 0 to 100 in fsm: M"},
                      reports);
        }
    }
}

TEST_F(FSMTransitions, ProbabilitiesAreFixedInSinglePrecision) {
    // The results are compared exactly, so the last bit of each float counts. 0.6f and 0.3f add up
    // to 0.90000004f, and that is what the collection has to hold.
    struct Case {
        std::vector<float> weights;
        float probability;
        float weightAfter;  // of the first transition, exactly
    } const cases[] = {
        {{0.5f}, 0.5f, 0.5f},
        {{0.5f, 0.5f}, 1.0f, 0.5f},
        {{0.6f, 0.3f}, 0.90000004f, 0.6f},
        {{0.33f, 0.33f, 0.33f}, 1.0f, 0.333300024f},  // 0.3333 as the widened product rounds it
        {std::vector<float>(10, 0.1f), 1.0f, 0.101f},
        {{1.0f, 1.0f}, 1.0f, 1.01f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.weights.size());
        // The collection is built by hand and not loaded, so normalizeProbabilities is tested
        // without the parser.
        FSMTransitionCollection collection(0, VESK::Common::Interface::getGlobalAllocator());
        for (float weight : c.weights) {
            FSMTransition transition(VESK::Common::Interface::getGlobalAllocator());
            transition.mProbability = weight;
            collection.mTransitions.push_back(std::move(transition));
        }
        // A total of exactly 1, as with 0.5 and 0.5, leaves the weights alone. Three weights of
        // 0.33 reach 0.99 and are raised to probability 1 with 0.3333 each, a factor of 1.01. Ten
        // weights of 0.1 add up to slightly more than 1 in single precision, so they get the
        // factor too and become 0.101.
        collection.normalizeProbabilities();
        EXPECT_EQ(c.probability, collection.mProbability);
        EXPECT_EQ(c.weightAfter, collection.mTransitions[0].mProbability);
    }
}

TEST_F(FSMTransitions, BrokenTransitionsReportAndFailOrLeaveOut) {
    // A report about a missing tag names the path to the tag, while the other prefix begins a
    // general parse error. Each case adds its own ending to one of them or spells out the whole
    // message.
    std::string const where = "\nError Message: In 'fsmset'->'fsm'->'transitions'->'transition' the tag ";
    std::string const path = "\nError Message: Error in parsing xml: ";
    auto direct = [](std::string const& inner) {
        return "<transition><type>direct</type>" + inner + "</transition>";
    };
    // Supplies the children that follow a condition, in the order the loader expects: probability,
    // source, destination, commands. A condition therefore has to be put in front of this text,
    // because one placed after the probability makes the load fail.
    auto to = [](std::string const& commands) {
        return "<probability>1</probability><sourcestate>A</sourcestate><destinationstate>B</destinationstate>"
               "<commands>" + commands + "</commands>";
    };
    // Builds a constant expression under any tag, so the same helper serves conditions, both
    // operands of an operator and call arguments.
    auto value = [](char const* tag, char const* type, char const* text) {
        return std::string("<") + tag + " datatype=\"" + type + "\" expressiontype=\"value\"><value>" + text +
               "</value></" + tag + ">";
    };
    auto setVar = [](char const* name, char const* type, char const* text) {
        return std::string("<command type=\"setVar\" name=\"") + name + "\" datatype=\"" + type +
               "\" expressiontype=\"value\"><value>" + text + "</value></command>";
    };
    // A case ends in one of three ways. The FSM may load without a report. It may load with a
    // report and without the broken part: an unknown function drops only its own command, and the
    // setVar after it stays as the 2 in B/2. Or the whole FSM is left out, and then the tables
    // text stays empty and is not compared. An unknown type is treated differently by source:
    // without a source state it is filed with the global direct transitions, while from a state it
    // is dropped.
    struct Case {
        char const* what;
        std::string transition;
        std::vector<std::string> reports;
        bool loads;
        std::string tables;  // of M, when it loads
    } const cases[] = {
        {"children out of order", "<transition><condition datatype=\"Boolean\" expressiontype=\"value\"><value>1"
                                  "</value></condition><type>direct</type>" + to("") + "</transition>",
         {where + "'type' is required !"}, false, ""},
        {"probability before condition",
         "<transition><type>direct</type><probability>1</probability>" + value("condition", "Boolean", "1") +
             "<destinationstate>B</destinationstate></transition>",
         {path + "textnode expected in fsm: M"}, false, ""},
        {"no probability", direct("<destinationstate>B</destinationstate>"), {where + "'probability' is required !"},
         false, ""},
        {"timebased without time", "<transition><type>timebased</type>" + to("") + "</transition>",
         {where + "'time' is required !"}, false, ""},
        {"event without event", "<transition><type>event</type>" + to("") + "</transition>",
         {where + "'event' is required !"}, false, ""},
        {"unknown type, global",
         "<transition><type>sometimes</type><probability>1</probability><destinationstate>B</destinationstate>"
         "</transition>",
         {"transitionType != TT_INVALID\nError Message: unknown transition type: sometimes"}, true,
         "global -: P=1[1>B/]\n"},
        {"unknown type from a state", "<transition><type>sometimes</type>" + to("") + "</transition>",
         {"transitionType != TT_INVALID\nError Message: unknown transition type: sometimes"}, true, ""},
        {"global timebased",
         "<transition><type>timebased</type><time>5</time><probability>1</probability>"
         "<destinationstate>B</destinationstate></transition>",
         {"!(global && transitionType == TT_TIMEBASED)\nError Message: found global timebased transition - not "
          "supported"},
         true, "global -: P=1[1>B/]\n"},
        {"condition not Boolean", direct(value("condition", "Integer32", "1") + to("")),
         {path + "A condition string is not evaluating to bool in fsm: M"}, false, ""},
        {"condition adding two truth values",
         direct("<condition datatype=\"Boolean\" expressiontype=\"binaryoperator\" operatortype=\"add\">" +
                value("lhs", "Boolean", "1") + value("rhs", "Boolean", "0") + "</condition>" + to("")),
         {"mathValue != NULL\nError Message: datatype: \"Boolean\" does not support addition, in transition 1 of "
          "fsm: M"},
         false, ""},
        {"comparison declared a number",
         direct("<condition datatype=\"Float\" expressiontype=\"binaryoperator\" operatortype=\"smaller\">" +
                value("lhs", "Integer32", "1") + value("rhs", "Integer32", "2") + "</condition>" + to("")),
         {"mathValue != NULL\nError Message: binary operator \"smaller\" gives \"Boolean\" but is declared "
          "\"Float\", in transition 1 of fsm: M"},
         false, ""},
        {"condition that does not parse",
         direct("<condition datatype=\"Boolean\" expressiontype=\"variable\"><name>nobody</name></condition>" +
                to("")),
         {"mathValue != NULL\nError Message: unknown variable: nobody, in transition 1 of fsm: M"}, false, ""},
        {"source sub-FSM out of range",
         direct("<probability>1</probability><sourcestate subfsm=\"3\">Y</sourcestate>"
                "<destinationstate>B</destinationstate>"),
         {path + "Invalid subfsmid as sourcefsm in fsm: M"}, false, ""},
        {"source of the sub-FSM without subfsm",
         direct("<probability>1</probability><sourcestate>Y</sourcestate><destinationstate>B</destinationstate>"),
         {"false\nError Message: sourcestate Y unknown"}, false, ""},
        {"exit from a state that is no end state",
         direct("<probability>1</probability><sourcestate subfsm=\"0\">X</sourcestate>"
                "<destinationstate>B</destinationstate>"),
         {path + "Exittransition from a non endstate."}, false, ""},
        {"exit from end state 1",
         "<transition><type>event</type><event>go</event><probability>1</probability>"
         "<sourcestate subfsm=\"0\">Z</sourcestate><destinationstate>B</destinationstate></transition>",
         {}, true, "exit 0.1 event go: P=1[1>B/]\n"},
        {"no destination", direct("<probability>1</probability><sourcestate>A</sourcestate>"),
         {path + "textnode expected in fsm: M"}, false, ""},
        {"unknown destination", direct("<probability>1</probability><destinationstate>Q</destinationstate>"),
         {path + "Unknown destination state: Q in fsm: M"}, false, ""},
        {"destination sub-FSM out of range",
         direct("<probability>1</probability><destinationstate subfsm=\"2\">X</destinationstate>"),
         {path + "Invalid subfsmid '2' as destination of transition in fsm: M"}, false, ""},
        {"unknown destination in the sub-FSM",
         direct("<probability>1</probability><destinationstate subfsm=\"0\">Q</destinationstate>"),
         {path + "Unknown destination state in subfsm: 0 in FSM: M"}, false, ""},
        {"host call found for an Integer32 argument",
         direct(to("<command type=\"callFunc\" name=\"F\">" + value("arg", "Integer32", "4") + "</command>"
                   "<command type=\"callFunc\" name=\"G\"/>")),
         {}, true, "A direct: P=1[1>B/00]\n"},
        {"unknown function",
         direct(to("<command type=\"callFunc\" name=\"F\">" + value("arg", "String", "x") + "</command>" +
                   setVar("n", "Integer32", "1"))),
         {"functionID != FunctionID()\nError Message: unknown function: \"F\" in fsm: \"M\" in fsmset: \"s\""}, true,
         "A direct: P=1[1>B/2]\n"},
        {"member call",
         direct(to("<command type=\"callFunc\" expressiontype=\"memberfunction\" datatype=\"Float\">"
                   "<value datatype=\"Vec2f\" expressiontype=\"variable\"><name>p</name></value>"
                   "<functionname>GetLength</functionname><argumentlist/></command>")),
         {}, true, "A direct: P=1[1>B/1]\n"},
        {"member call that does not parse",
         direct(to("<command type=\"callFunc\" expressiontype=\"memberfunction\" datatype=\"Float\">"
                   "<value datatype=\"Vec2f\" expressiontype=\"variable\"><name>p</name></value>"
                   "<argumentlist/></command>")),
         {"\nError Message: In 'fsmset'->'fsm'->'transitions'->'transition'->'commands'->'command' the tag "
          "'functionname' is required !",
          "mathValue != NULL\nError Message: in transition 1 of fsm: M"},
         false, ""},
        {"unknown callFunc expression type",
         direct(to("<command type=\"callFunc\" expressiontype=\"macro\" name=\"G\"/>")),
         {"\nError Message: unknown expressiontype of callFunc command: macro"}, true, "A direct: P=1[1>B/]\n"},
        {"unknown command type", direct(to("<command type=\"jump\"/>")), {"false\nError Message: "}, true,
         "A direct: P=1[1>B/]\n"},
        {"setVar without children", direct(to("<command type=\"setVar\" name=\"n\"/>")),
         {"false\nError Message: "}, true, "A direct: P=1[1>B/]\n"},
        {"command without type", direct(to("<command name=\"n\"/>")),
         {"\nError Message: In 'fsmset'->'fsm'->'transitions'->'transition'->'commands'->'command' the tag 'type' "
          "is required !"},
         false, ""},
        {"UnsignedInteger32 setVar from Integer32", direct(to(setVar("u", "Integer32", "3"))), {}, true,
         "A direct: P=1[1>B/2]\n"},
        {"UnsignedInteger32 setVar from Float", direct(to(setVar("u", "Float", "3"))),
         {"\nError Message: parse error: mismatching type of change memory entry command and the memory entry: u "
          "memory datatype: UnsignedInteger32 value datatype: Float"},
         false, ""},
        {"setVar of an unknown variable", direct(to(setVar("nobody", "Integer32", "3"))),
         {"varID.isValid()\nError Message: ",
          "\nError Message: parse error: mismatching type of change memory entry command and the memory entry: "
          "nobody memory datatype:  value datatype: Integer32"},
         false, ""},
        {"setVar value that does not parse",
         direct(to("<command type=\"setVar\" name=\"n\" datatype=\"Integer32\" expressiontype=\"variable\">"
                   "<name>nobody</name></command>")),
         {"mathValue != NULL\nError Message: unknown variable: nobody, in transition 1 of fsm: M"}, false, ""},
    };
    // The names used by the cases are fixed here. F takes an UnsignedInteger32, so a call with an
    // Integer32 argument shows that the lookup accepts the other integer type. Sub has the normal
    // state X and the end states Y and Z, and it sits in slot 0, the only slot of M, so the
    // indexes 2 and 3 are out of range. The variables n, u and p give the setVar and member call
    // cases their types.
    std::string const head =
        "<fsmset name=\"s\" version=\"1\"><functions>"
        "<function><name>F</name><returntype>void</returntype><signature><type>UnsignedInteger32</type>"
        "</signature></function>"
        "<function><name>G</name><returntype>void</returntype><signature/></function></functions>"
        "<fsm name=\"Sub\"><states><state name=\"X\"/><state name=\"Y\" end=\"1\"/><state name=\"Z\" end=\"1\"/>"
        "</states><startstate>X</startstate><events/><transitions/></fsm>"
        "<fsm name=\"M\"><variables><variable name=\"n\" type=\"Integer32\">0</variable>"
        "<variable name=\"u\" type=\"UnsignedInteger32\">0</variable><variable name=\"p\" type=\"Vec2f\"/>"
        "</variables>"
        "<subfsms><fsm id=\"0\">Sub</fsm></subfsms><states><state name=\"A\"/><state name=\"B\"/></states>"
        "<startstate>A</startstate><events><event name=\"go\"/></events><transitions>";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The head is left open inside the transitions tag, so each case adds one transition and
        // the closing tags. This is why the expected messages speak of transition 1.
        FSMSetID const set = loadText(head + c.transition + "</transitions></fsm></fsmset>");
        // The whole list is compared, so a missing, extra or reordered report fails the case, and
        // a case with an empty list has to load silently.
        EXPECT_EQ(c.reports, VeskTest::takeAssertions());
        FSM const* fsm = manager->getFSM(manager->getFSMID(set, "M"));
        EXPECT_EQ(c.loads, fsm != nullptr);
        // The tables can be read only when the FSM exists. The check before this one has already
        // failed if it is missing against expectation.
        if (fsm != nullptr) {
            EXPECT_EQ(c.tables, tables(manager, *fsm));
        }
    }
}

}  // namespace

namespace {

TEST_F(FSMTransitions, HostCallArgumentsEvaluateIntoAnArgumentList) {
    FSMSetID const set = loadText(VeskTest::dataText("control/guard_ai.xml"));
    FSM* guard = const_cast<FSM*>(manager->getFSM(manager->getFSMID(set, "Guard")));
    ASSERT_NE(nullptr, guard);
    // The first global entry of Guard is player_seen, whose commands read 020 in its table: a host
    // call, a setVar and a second host call, which is Log.
    FSMTransition const& seen =
        guard->mCollections[guard->mGlobalTransitions.begin()->second].mTransitions.front();
    // The count has to be asserted before positions 1 and 2 are read, because a shorter list would
    // be indexed past its end.
    ASSERT_EQ(3u, seen.mCommands.size());
    // The cast does not check the type itself. The assertion that follows compares the type number
    // and ends the test before the arguments are used.
    auto const* log = static_cast<ExternalFunctionCallCommand const*>(seen.mCommands[2]);
    ASSERT_EQ(uint32_t(Command::TYPE_EXTERNAL_FUNCTION_CALL), log->getType());

    // "health=" + ToString(health), with health read from an instance's memory.
    VeskTest::TestMemory instance(guard->mMemory, guard->mID);
    int const health = 42;
    // The value is handed over by address, so the variable at the other end has to be an Integer32
    // like health here. The variable is found by the FSM's ID and its name.
    instance.setValueByPtr(&health, manager->getVariableID(guard->mID, "health"));
    // The accessor brings together what an expression needs: the instance's memory for variables
    // such as health, and the FSM's registrar for functions such as ToString.
    FSMVariableAccessor accessor(&instance, &guard->mFunctionRegistrar);
    auto const allocator = VESK::Common::Interface::getGlobalAllocator();
    VESK::Common::Reflection::Function::FunctionArgumentList list =
        ExternalFunctionCallCommand::buildArgumentList(allocator, log->mArguments, &accessor);
    // The sum of the two texts is one argument, so the list has one entry. The size is asserted
    // first because the next line reads entry 0 and casts it to the string type.
    ASSERT_EQ(1u, list.size());
    EXPECT_STREQ("health=42", static_cast<VESK::Common::BasicString<char>*>(list.getValuePtr(0))->getCString());

    // The middle command is the setVar. Its value type must match that of the variable it writes,
    // and its value buffer must exist once the set is loaded, before the command has run.
    auto const* alerted = static_cast<FSMInternalCommand const*>(seen.mCommands[1]);
    EXPECT_EQ(manager->getVariableDatatypeID(alerted->mVariableID), alerted->getDatatypeID());
    EXPECT_NE(nullptr, alerted->mValueBuffer);

    // A call without arguments has to give an empty list, which is what a function with an empty
    // signature is called with.
    ExternalFunctionCallCommand::Arguments none(allocator);
    EXPECT_EQ(0u, ExternalFunctionCallCommand::buildArgumentList(allocator, none, &accessor).size());
}

}  // namespace

namespace {

TEST_F(FSMTransitions, ATimeListHoldsNoMoreEntriesThanTheTimerIndexAddresses) {
    // An instance keeps 15 bits of a time list's position.
    auto set = [](uint32_t times) {
        std::string text = "<fsmset name=\"s\" version=\"1\"><functions/><fsm name=\"M\"><states><state name=\"A\"/>"
                           "</states><startstate>A</startstate><events/><transitions>";
        // Each transition gets a time of its own, counting up from 0. Equal times would share one
        // entry of the list, as the two for 500 do in the grouping test, and the limit would not
        // be reached.
        for (uint32_t time = 0; time < times; ++time) {
            text += "<transition><type>timebased</type><time>" + std::to_string(time) +
                    "</time><probability>1</probability><sourcestate>A</sourcestate><destinationstate>A"
                    "</destinationstate></transition>";
        }
        return text + "</transitions></fsm></fsmset>";
    };
    // One entry too many (a full list is not loaded as well: it costs seconds under the sanitizers).
    EXPECT_EQ(nullptr, manager->getFSM(manager->getFSMID(loadText(set(FSM::MAX_TIMEBASED_PER_LIST + 1)), "M")));
    // The load stops with a single report that names the FSM, however long the list is, and the
    // FSM is left out of its set.
    EXPECT_EQ("\nError Message: Error in parsing xml: too many timebased transitions in fsm: M",
              VeskTest::takeSingleAssertion());
}

}  // namespace

namespace {

TEST_F(FSMTransitions, ATransitionDestroyedBeforeCleanupReportsAndKeepsWhatItHolds) {
    // It is declared outside the inner block, so it outlives both transitions that point to it.
    FSMTransition::Condition condition(nullptr);  // not the library's: must not be freed
    {
        // The block ends the life of both transitions before the reports are read, since the check
        // under test runs in the destructor.
        FSMTransition transition(VESK::Common::Interface::getGlobalAllocator());
        transition.mCondition = &condition;
        // Moving hands the condition over and clears the source. Without that, both objects would
        // point to the same condition and both would report when destroyed.
        FSMTransition moved(std::move(transition));
        EXPECT_EQ(nullptr, transition.mCondition);
        EXPECT_EQ(&condition, moved.mCondition);
    }
    std::vector<VeskTest::RecordedAssertion> const reports = VeskTest::takeAssertionRecords();
    // One report for two destroyed objects: the source of the move holds nothing any more and
    // stays silent, while the target still has its condition.
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("mCommands.size() == 0 && mCondition == NULL\nError Message: call cleanup before", reports[0].message);
    // Only part of the file name is compared, so the folder in front of it and the ending do not
    // matter.
    EXPECT_NE(std::string::npos, reports[0].file.find("fsmtransition"));
}

}  // namespace
