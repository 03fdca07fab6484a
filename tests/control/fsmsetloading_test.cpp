/*
 * Checks how XML set files become FSM sets in an FSMManager, and how host functions are then bound
 * to those sets. The XML comes from guard_ai.xml or is pieced together by setText, fsmText and
 * functionText. It is loaded through the fixture's loadText or the manager's loadFSMSet, then read
 * back through iterators flattened into one string, so that a single comparison covers names, IDs
 * and order. Reports raised while loading are compared by their literal text. Many expected IDs
 * follow from load order, so the tests count on a manager that starts with nothing loaded, and
 * adding or moving a load shifts them.
 */
#include "control/support/loadedsets.h"
#include "fsm/fsm.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/control/fsmmanager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Control;
using VESK::Common::BasicString;
using VESK::Common::GetIDWrapperValue;
using VESK::Common::Reflection::Datatype::DatatypeID;
using VESK::Common::Reflection::Function::FunctionDeclarationManager;
using VESK::Common::Reflection::Function::FunctionID;

namespace {

// TEST_F uses the fixture's name as the suite name, so the alias makes these tests run as
// FSMSetLoading while they share the LoadedSets fixture.
typedef VeskTest::LoadedSets FSMSetLoading;

// A set file: `root` opens it ("fsmset name=... version=..."), then the functions element
// and the FSM elements as given.
std::string setText(std::string const& fsms, std::string const& functions = "<functions/>",
                    std::string const& root = "fsmset name=\"s\" version=\"1\"") {
    // The closing tag is the part of `root` before its first space, so a changed root name still
    // gives well-formed XML: "FSMSet name=..." closes with "</FSMSet>". The loader then objects to
    // the root's name and not to the XML syntax.
    std::string const name = root.substr(0, root.find(' '));
    return "<" + root + ">" + functions + fsms + "</" + name + ">";
}

// An FSM of one state, with `variables` and `subfsms` (elements) as given.
std::string fsmText(std::string const& name, std::string const& body = "", std::string const& start = "S") {
    // `body` goes ahead of the states element. The default start state matches the only state,
    // "S"; any other `start` gives an FSM whose start state is unknown.
    return "<fsm name=\"" + name + "\">" + body + "<states><state name=\"S\"/></states><startstate>" + start +
           "</startstate><events/><transitions/></fsm>";
}

// `types` is inserted as it stands, so it must already be a run of type elements, such as
// "<type>Float</type>". An empty string declares a function without arguments.
std::string functionText(std::string const& name, std::string const& returnType, std::string const& types) {
    return "<function><name>" + name + "</name><returntype>" + returnType + "</returntype><signature>" + types +
           "</signature></function>";
}

// The FSMs of `set` as "name:id name:id ", the IDs counted from `first`.
std::string fsmsOf(FSMManager* manager, FSMSetID set, uint32_t first = 0) {
    // The subtraction is unsigned, so `first` must not exceed the lowest FSM ID in the set. An ID
    // that matches no set is expected to give an empty string.
    std::string text;
    for (Iterator<FSMID> it = manager->getFSMIterator(set); !it.reachedEnd(); ++it) {
        text += std::string(it.getName().getCString()) + ":" +
                std::to_string(GetIDWrapperValue(it.getID()) - first) + " ";
    }
    return text;
}

// The number of FSMs loaded.
uint32_t fsmCount(FSMManager* manager) {
    // Probes upwards from ID 0 and stops at the first ID without an FSM, which gives the right
    // count only while IDs have no gaps. The broken sets below bear this out: a rejected FSM uses
    // up no ID, and the one after it takes the next number.
    uint32_t count = 0;
    while (manager->getFSM(FSMID(count)) != nullptr) {
        ++count;
    }
    return count;
}

// The declarations of `set` as "name(id) " in name order.
std::string declarationsOf(FSMManager* manager, FSMSetID set) {
    // Overloads appear once each under the same name, told apart by their function ID.
    std::string text;
    for (FunctionDeclarationManager::FunctionIterator it = manager->getFunctionIterator(set); !it.reachedEnd(); ++it) {
        text += std::string(it.getFunctionName().getCString()) + "(" +
                std::to_string(GetIDWrapperValue(it.getFunctionID())) + ") ";
    }
    return text;
}

DatatypeID datatype(char const* name) {
    return VESK::Common::Reflection::ReflectionInterface::getDatatypeManager()->getDatatypeID(name);
}

}  // namespace

// Loads the same content twice, by stream and by file, so that what is numbered per set can be
// told from what is numbered across sets. FSM IDs continue at 2 in the second set, while its event
// and function IDs start at 0 again.
TEST_F(FSMSetLoading, TheGuardFixtureLoadsFromStreamAndFileWithItsIDs) {
    FSMSetID const first = loadText(VeskTest::dataText("control/guard_ai.xml"));
    FSMSetID const second = manager->loadFSMSet(BasicString<char>("guard_ai.xml"));
    EXPECT_EQ(FSMSetID(0), first);
    EXPECT_EQ(FSMSetID(1), second);
    // The name now means the later set; FSM IDs run on across sets.
    EXPECT_EQ(second, manager->getFSMSetID("guard_ai"));
    EXPECT_EQ("guard_ai", std::string(manager->getFSMSetName(second).getCString()));
    EXPECT_TRUE(manager->getFSMSetName(first).isEmpty());  // its name went over to the reload
    EXPECT_EQ("Combat:0 Guard:1 ", fsmsOf(manager, first));
    EXPECT_EQ("Combat:2 Guard:3 ", fsmsOf(manager, second));
    // This overload goes from an FSM to its set, where the one above goes from a name to a set.
    EXPECT_EQ(second, manager->getFSMSetID(FSMID(3)));
    EXPECT_EQ("Guard", std::string(manager->getFSMName(FSMID(3)).getCString()));

    // Events per set in the order the FSMs first declare them.
    std::string events;
    // The iterator runs in name order, so the IDs carry the order of declaration: shot_done comes
    // last by name but has ID 0 because it was declared first.
    for (Iterator<FSMEventID> it = manager->getEventIterator(second); !it.reachedEnd(); ++it) {
        events += std::string(it.getName().getCString()) + ":" + std::to_string(GetIDWrapperValue(it.getID())) + " ";
    }
    EXPECT_EQ("enemy_lost:1 hurt:2 noise:3 player_seen:4 shot_done:0 ", events);
    EXPECT_EQ("noise", std::string(manager->getEventName(second, FSMEventID(3)).getCString()));

    // The ten set-wide defaults, the set's four, then the eight the first FSM adds.
    EXPECT_EQ("DistToPlayer(12) Log(10) PlayAnim(11) SetAlarm(13) ToBool(9) ToFloat(2) ToFloat(3) ToFloat(18) "
              "ToInt(0) ToInt(1) ToInt(14) ToInt64(15) ToInt64(16) ToInt64(17) ToString(4) ToString(5) "
              "ToString(6) ToString(7) ToString(8) ToString(19) Vec2f(20) Vec3f(21) ",
              declarationsOf(manager, second));
    // Sorted by ID, the list above splits into 0 to 9 for the defaults, 10 to 13 for the set's own
    // functions and 14 to 21 for those added by the first FSM.
    FunctionDeclarationManager& declarations = *manager->getFunctionDeclarations(second);
    FunctionDeclarationManager::Signature signature(VESK::Common::Interface::getGlobalAllocator());
    // A full signature starts with the return type and goes on with the arguments. This one asks
    // for the ToInt that returns Integer32 and takes Integer64, which picks ID 14 from the three
    // overloads.
    signature.assign({datatype("Integer32"), datatype("Integer64")});
    EXPECT_EQ(FunctionID(14), declarations.getFunctionIDWithFullSignature("ToInt", signature));
    // With a single entry there is only a return type, so this matches a function without
    // arguments.
    signature.assign({datatype("Float")});
    EXPECT_EQ(FunctionID(12), declarations.getFunctionIDWithFullSignature("DistToPlayer", signature));
    EXPECT_EQ("invalidSet-FSMSet-FunctionDeclarations", std::string(declarations.getName().getCString()));

    // Guard's memory holds Combat's "ammo"; "health" is shared.
    FSMID const guard = manager->getFSMID(second, "Guard");
    std::string variables;
    for (FSMVariableIterator it = manager->getVariableIterator(guard); !it.reachedEnd(); ++it) {
        variables += std::string(it.getName().getCString()) + ":" +
                     std::string(VESK::Common::Reflection::ReflectionInterface::getDatatypeManager()
                                     ->getDatatypeName(it.getDatatypeID())
                                     .getCString()) +
                     " ";
    }
    EXPECT_EQ("alerted:Boolean alive:Boolean ammo:Integer32 health:Integer32 ", variables);
    FSMVarID const ammo = manager->getVariableID(guard, "ammo");
    // The upper 16 bits hold the FSM ID and the lower 16 the variable's number within that FSM:
    // 0x00030003 is variable 3 of FSM 3. Guard of the first set is FSM 1, so the same variable is
    // 0x00010003 there.
    EXPECT_EQ(0x00030003u, ammo.getValue());
    EXPECT_EQ(0x00010003u, manager->getVariableID(FSMID(1), "ammo").getValue());
    EXPECT_EQ("ammo", std::string(manager->getVariableName(ammo).getCString()));
    EXPECT_EQ(datatype("Integer32"), manager->getVariableDatatypeID(ammo));
    // The ID is asked of Combat but read through Guard's memory below. It finds the value 3 there,
    // so an ID obtained from a sub-FSM also works on the memory of the FSM that contains it.
    FSMVarID const combatAmmo = manager->getVariableID(FSMID(2), "ammo");
    EXPECT_EQ(3, manager->getFSM(guard)->mMemory.getValue<int>(combatAmmo));
    EXPECT_TRUE(manager->getFSM(guard)->mMemory.getValue<bool>(manager->getVariableID(guard, "alive")));

    // States, end states and the sub-FSM's exit tables.
    EXPECT_EQ("Dead", std::string(manager->getStateName(guard, FSMStateID(4)).getCString()));
    // A default FSMStateID has the value 65535, which stands for no state. Asking for its name
    // gives a placeholder text and raises one report, taken on the next line.
    EXPECT_EQ("unknown state", std::string(manager->getStateName(guard, FSMStateID()).getCString()));
    EXPECT_EQ("\nError Message: Invalid state id: 65535", VeskTest::takeSingleAssertion());
    FSM const& combat = *manager->getFSM(FSMID(2));
    FSM const& guardFSM = *manager->getFSM(guard);
    EXPECT_EQ(FSMStateID(0), combat.mStartState);
    std::string ends;
    // An ordinary state has end index -1. End states are numbered from 0 in state order, so
    // Combat's states 3 and 4 get 0 and 1.
    for (FSMState const* state : combat.mStates) {
        ends += std::to_string(state->mEndStateIndex) + " ";
    }
    EXPECT_EQ("-1 -1 -1 0 1 ", ends);
    // End indexes are counted per FSM, so Guard's state 4 starts at 0 again.
    EXPECT_EQ(0, guardFSM.mStates[4]->mEndStateIndex);
    // These two are ASSERTs because the entry is dereferenced right after them; an EXPECT would
    // let the test run on into a null pointer.
    ASSERT_EQ(1u, guardFSM.mSubFSMs.size());
    ASSERT_NE(nullptr, guardFSM.getSubFSM(0));
    FSM::SubFSMEntry const& combatEntry = *guardFSM.getSubFSM(0);
    EXPECT_EQ(FSMID(2), combatEntry.mFSMID);
    EXPECT_EQ(2u, combatEntry.mExitDirectTransitions.size());
    EXPECT_EQ(2u, combatEntry.mExitTimeBasedTransitions.size());
    EXPECT_EQ(2u, combatEntry.mExitEventTransitions.size());
    // Each exit table has one slot for each of Combat's two end states. Slot 1 holds NO_COLLECTION
    // where no direct transition leaves from that end state.
    EXPECT_EQ(NO_COLLECTION, combatEntry.mExitDirectTransitions[1]);
}

// Loads one malformed set per case into the same manager and checks how far each load gets. Most
// errors inside one FSM or function drop just that element and the rest of the set still loads. An
// fsm without a name instead makes the load return the invalid ID, and an unexpected element
// between FSMs ends the reading without a report.
TEST_F(FSMSetLoading, BrokenSetsReportAndLoadWhatTheyCan) {
    // Expected for version 0 and also for a root without a version, which is thus treated as an
    // old format. Both sets load all the same.
    std::string const oldVersion =
        "\nError Message: imported file format version is too old. please install the current version of "
        "veskControl Creator and reexport all config files";
    // For cases whose error lies outside the FSMs. Where such a set loads at all, both FSMs must
    // come through as "A:0 B:1 ".
    std::string const twoFSMs = fsmText("A") + fsmText("B");
    // The order of the cases matters. The first two never get as far as a set named "s" and expect
    // no FSMs under that name, which holds because no earlier case has loaded one. New cases of
    // that kind belong ahead of "version 0".
    struct Case {
        char const* what;
        std::string text;
        // The complete list in order; an empty one demands that nothing is reported. In each text,
        // what stands before the newline is the condition that failed, and it is empty for reports
        // that carry no condition.
        std::vector<std::string> reports;
        // Whether a valid set ID is returned, which is independent of `fsms`: "fsm without name"
        // returns the invalid ID although A was loaded, and "sub-FSM of itself" returns a valid
        // one for a set without FSMs.
        bool loads;
        // What fsmsOf gives afterwards, with IDs counted from the first FSM the case adds.
        std::string fsms;
    } const cases[] = {
        {"root of another case", setText(twoFSMs, "<functions/>", "FSMSet name=\"s\" version=\"1\""),
         {"\nError Message: Rootnode has to be a \"fsmset\" node. file: set.xml"}, false, ""},
        {"root without name", setText(twoFSMs, "<functions/>", "fsmset version=\"1\""),
         {"\nError Message: In 'fsmset' the tag 'name' is required !"}, false, ""},
        {"version 0", setText(twoFSMs, "<functions/>", "fsmset name=\"s\" version=\"0\""), {oldVersion}, true,
         "A:0 B:1 "},
        {"no version", setText(twoFSMs, "<functions/>", "fsmset name=\"s\""), {oldVersion}, true, "A:0 B:1 "},
        {"version 2", setText(twoFSMs, "<functions/>", "fsmset name=\"s\" version=\"2\""),
         {"\nError Message: imported file format version is too new. please install the current version of "
          "veskControl library"},
         true, "A:0 B:1 "},
        {"no functions element", setText(twoFSMs, ""),
         {"\nError Message: In 'fsmset' the tag 'functions' is required !"}, true, "A:0 B:1 "},
        {"duplicate FSM", setText(fsmText("A") + fsmText("A", "", "Nowhere") + fsmText("B")),
         {"\nError Message: FSM has double declaration: A"}, true, "A:0 B:1 "},
        {"fsm without name", setText(fsmText("A") + "<fsm/>" + fsmText("B")),
         {"\nError Message: In 'fsmset'->'fsm' the tag 'name' is required !"}, false, "A:0 "},
        {"foreign child between FSMs", setText(fsmText("A") + "<note/>" + fsmText("B")), {}, true, "A:0 "},
        {"unknown start state", setText(fsmText("A", "", "Nowhere") + fsmText("B")),
         {"false\nError Message: startState Nowhere unknown"}, true, "B:0 "},
        {"unknown variable type",
         setText(fsmText("A", "<variables><variable name=\"x\" type=\"Quaternion\">1</variable></variables>")),
         {"datatypeID != DatatypeID() && datatypeID != GET_DATATYPE_ID(void)\nError Message: unknown/invalid "
          "datatype: Quaternion"},
         true, "A:0 "},
        {"sub-FSM defined later", setText(fsmText("A", "<subfsms><fsm id=\"0\">B</fsm></subfsms>") + fsmText("B")),
         {"\nError Message: Error in parsing xml: subfsm B is not defined before fsm: A"}, true, "B:0 "},
        {"sub-FSM of itself", setText(fsmText("A", "<subfsms><fsm id=\"0\">A</fsm></subfsms>")),
         {"\nError Message: Error in parsing xml: subfsm A is not defined before fsm: A"}, true, ""},
        {"sub-FSM id too large",
         setText(fsmText("A") + fsmText("B", "<subfsms><fsm id=\"65535\">A</fsm></subfsms>")),
         {"\nError Message: Error in parsing xml: subfsm id 65535 is too large in fsm: B"}, true, "A:0 "},
        {"sub-FSM without id", setText(fsmText("A") + fsmText("B", "<subfsms><fsm>A</fsm></subfsms>")),
         {"\nError Message: In 'fsmset'->'fsm'->'subfsms'->'fsm' the attribute 'id' is required !"}, true,
         "A:0 "},
        {"unknown return type", setText(fsmText("A"), "<functions>" + functionText("F", "Quaternion", "") +
                                                           "</functions>"),
         {"returnTypeID != DatatypeID()\nError Message: unknown datatype: \"Quaternion\" as returntype of "
          "function \"F\" in fsmset: \"s\""},
         true, "A:0 "},
        {"unknown argument type",
         setText(fsmText("A"),
                 "<functions>" + functionText("F", "void", "<type>Quaternion</type>") + "</functions>"),
         {"datatypeID != DatatypeID()\nError Message: unknown datatype: \"Quaternion\" in signature of function "
          "\"F\" in fsmset: \"s\""},
         true, "A:0 "},
        {"void argument",
         setText(fsmText("A"), "<functions>" + functionText("F", "void", "<type>void</type>") + "</functions>"),
         {"datatypeID != GET_DATATYPE_ID(void)\nError Message: void is not a valid argumenttype. function \"F\" "
          "in fsmset: \"s\""},
         true, "A:0 "},
        {"return type clash",
         setText(fsmText("A"),
                 "<functions>" + functionText("ToInt", "UnsignedInteger32", "<type>Float</type>") + "</functions>"),
         {"existingReturnValueType == returnTypeID\nError Message: function: \"ToInt\" already exists with "
          "\"Integer32\" as returnvalue type"},
         true, "A:0 "},
        {"function without name",
         setText(fsmText("A"), "<functions><function><returntype>void</returntype><signature/></function>"
                               "</functions>"),
         {"\nError Message: In 'fsmset'->'functions'->'function' the tag 'name' is required !"}, true, "A:0 "},
        {"function without return type",
         setText(fsmText("A"), "<functions><function><name>F</name><signature/></function></functions>"),
         {"\nError Message: In 'fsmset'->'functions'->'function' the tag 'returntype' is required !"}, true,
         "A:0 "},
        {"fsm without start state",
         setText("<fsm name=\"A\"><states><state name=\"S\"/></states><events/><transitions/></fsm>" +
                 fsmText("B")),
         {"\nError Message: In 'fsmset'->'fsm' the tag 'startstate' is required !"}, true, "B:0 "},
        {"function without signature",
         setText(fsmText("A"), "<functions><function><name>F</name><returntype>void</returntype></function>"
                               "</functions>"),
         {"\nError Message: In 'fsmset'->'functions'->'function' the tag 'signature' is required !"}, true,
         "A:0 "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be taken before the load, since FSMs of earlier cases stay in the manager. After
        // "version 0" has loaded FSMs 0 and 1, `first` is 2 for "no version", whose A has ID 2 and
        // is printed as "A:0".
        uint32_t const first = fsmCount(manager);
        FSMSetID const set = loadText(c.text);
        // Taking the reports in each round keeps them from being counted against the next case.
        EXPECT_EQ(c.reports, VeskTest::takeAssertions());
        EXPECT_EQ(c.loads, set != FSMManager::InvalidFSMSetID);
        // Looks the set up by name and not by `set`, because a load that returned the invalid ID
        // can still have left a set with FSMs behind. The cases share the name "s", which means
        // the latest set that took it.
        EXPECT_EQ(c.fsms, fsmsOf(manager, manager->getFSMSetID("s"), first));
    }
}

TEST_F(FSMSetLoading, AMissingFileIsReportedWithTheFileError) {
    EXPECT_EQ(FSMManager::InvalidFSMSetID, manager->loadFSMSet(BasicString<char>("missing.xml")));
    EXPECT_EQ("\nError Message: Failed to load fsm set 'missing.xml' because of: CallbackFileStream: File or path "
              "not found",
              VeskTest::takeSingleAssertion());
    // The failed load must not leave an empty set behind.
    EXPECT_TRUE(manager->getFSMSetIterator().reachedEnd());
}

namespace {

// Set by the test just before the call, so the value that comes back shows that the host function
// really ran.
float gDistance = 0.0f;
// Appended to and never overwritten, so its content also shows how often logMessage ran.
std::string gLog;

float distanceToPlayer() {
    return gDistance;
}
void logMessage(BasicString<char> message) {
    gLog += message.getCString();
}
// Negates first, then scales, and the cast drops the fraction towards zero: 7 with factor 0.5 and
// `negate` gives -3. The test registers this function for its three differing argument types and
// does not call it.
int scaled(int value, float factor, bool negate) {
    return static_cast<int>(static_cast<float>(negate ? -value : value) * factor);
}

}  // namespace

// Registers host functions by pointer and calls them through each FSM's registrar. The function's
// C++ type has to agree with the declaration in the set for the declared ID to be reused;
// otherwise a new declaration is made.
TEST_F(FSMSetLoading, HostFunctionsRegisterOnAnFSMOrOnEveryFSMOfASet) {
    FSMSetID const set = manager->loadFSMSet(BasicString<char>("guard_ai.xml"));
    FSMID const guard = manager->getFSMID(set, "Guard");
    FSMID const combat = manager->getFSMID(set, "Combat");
    VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const allocator =
        VESK::Common::Interface::getGlobalAllocator();
    FunctionDeclarationManager::Signature none(allocator);

    // A declared function takes its declaration's ID, in the FSM it is registered on only.
    EXPECT_EQ(FunctionID(12), manager->registerFunction(guard, "DistToPlayer", &distanceToPlayer));
    gDistance = 12.5f;
    float distance = 0.0f;
    VESK::Common::Reflection::Function::FunctionArgumentList noArguments(none, allocator);
    manager->getFSM(guard)->mFunctionRegistrar.callFunction(&distance, FunctionID(12), nullptr, noArguments);
    EXPECT_EQ(12.5f, distance);
    // Reset so that the check after the failing call means something: without it the 12.5 of the
    // first call would still be there, and an untouched result could not be told from a written
    // one.
    distance = 0.0f;
    manager->getFSM(combat)->mFunctionRegistrar.callFunction(&distance, FunctionID(12), nullptr, noArguments);
    EXPECT_EQ("\nError Message: try to call not registered functionDistToPlayer", VeskTest::takeSingleAssertion());
    EXPECT_EQ(0.0f, distance);

    // For a set: declared there, registered in each of its FSMs; a String taken by value.
    EXPECT_EQ(FunctionID(10), manager->registerFunctionForSet(set, "Log", &logMessage));
    FunctionDeclarationManager::Signature oneString(allocator);
    oneString.assign({datatype("String")});
    VESK::Common::Reflection::Function::FunctionArgumentList message(oneString, allocator);
    BasicString<char> const hello("hello ");
    // The argument is passed by address together with its position, 0. The same list serves both
    // calls below, and `hello` stays in scope until they are done.
    message.setValue(&hello, 0);
    // This overload has no result pointer, as logMessage returns void.
    manager->getFSM(guard)->mFunctionRegistrar.callFunction(FunctionID(10), nullptr, message);
    manager->getFSM(combat)->mFunctionRegistrar.callFunction(FunctionID(10), nullptr, message);
    // One "hello " for each FSM shows that a single registration for the set reached both of them.
    EXPECT_EQ("hello hello ", gLog);

    // A new signature makes a new declaration, after the 22.
    FunctionID const scale = manager->registerFunctionForSet(set, "Scale", &scaled);
    EXPECT_EQ(FunctionID(22), scale);
    FunctionDeclarationManager::Signature full(allocator);
    manager->getFunctionDeclarations(set)->getFullSignature(full, scale);
    // The return type and three arguments make four entries, so index 3 is the last argument,
    // `negate`.
    EXPECT_EQ(4u, full.size());
    EXPECT_EQ(datatype("Boolean"), full[3]);

    // An unknown FSM or set is answered with the default FunctionID, the same value that the null
    // function pointer gets below.
    EXPECT_EQ(FunctionID(), manager->registerFunction(FSMID(99), "Log", &logMessage));
    EXPECT_EQ(FunctionID(), manager->registerFunctionForSet(FSMSetID(7), "Log", &logMessage));
    // The cast gives the null pointer a function type; a bare nullptr has none from which a
    // signature could be derived.
    EXPECT_EQ(FunctionID(), manager->registerFunction(guard, "Log", static_cast<void (*)(BasicString<char>)>(nullptr)));
    EXPECT_EQ("\nError Message: functionpointer is a zero pointer", VeskTest::takeSingleAssertion());
}

// Uses two nested FSMs full of repeated names and indexes to pin down which of the duplicates
// wins. For variables it is the first, for states the last, and a repeated sub-FSM index is the
// only one of these that is reported.
TEST_F(FSMSetLoading, FSMDefinitionsReadTheirVariablesSubFSMsAndStates) {
    // Two of the three states are end states, since both "1" and "TRUE" count as true. That number
    // sets the size of the exit tables in Outer.
    std::string const inner =
        "<fsm name=\"Inner\"><variables><variable name=\"count\" type=\"Integer32\"/></variables><states>"
        "<state name=\"A\" end=\"1\"/><state name=\"B\"/><state name=\"C\" end=\"TRUE\"/></states><startstate>A"
        "</startstate><events><event name=\"go\"/></events><transitions/></fsm>";
    std::string const outer =
        "<fsm name=\"Outer\"><variables><variable name=\"count\" type=\"Integer32\">42</variable>"
        "<variable name=\"label\" type=\"String\">a&amp;b &#65;</variable><variable name=\"empty\" "
        "type=\"String\"></variable><variable name=\"count\" type=\"Float\">1.5</variable></variables>"
        "<subfsms><fsm id=\"5\">Inner</fsm><fsm id=\"0\">Inner</fsm><fsm id=\"5\">Inner</fsm></subfsms><states>"
        "<state name=\"S\"/><state name=\"T\"/><state name=\"U\"/><state name=\"V\" end=\"1\"/><state name=\"S\"/>"
        "<state name=\"W\"/><state name=\"X\"/><state name=\"Y\" end=\"yes\"/><state name=\"Z\" end=\"1\"/></states>"
        "<startstate>S</startstate><events><event name=\"stop\"/><event name=\"go\"/></events><transitions/></fsm>";
    // Inner has to come first, because a sub-FSM must be defined before the FSM that uses it.
    FSMSetID const set = loadText(setText(inner + outer));
    // The report is for the second use of id 5. It does not stop Outer from loading, as the checks
    // below read from it.
    EXPECT_EQ((std::vector<std::string>{"false\nError Message: SubFSMID is already used."}),
              VeskTest::takeAssertions());
    FSM& fsm = *manager->getFSM(manager->getFSMID(set, "Outer"));

    // A repeated name keeps the first variable; texts are decoded; an empty element is the default.
    EXPECT_EQ(42, fsm.mMemory.getValue<int>(fsm.mMemory.getID("count")));
    EXPECT_EQ("a&b A", std::string(fsm.mMemory.getValue<BasicString<char>>(fsm.mMemory.getID("label")).getCString()));
    EXPECT_TRUE(fsm.mMemory.getValue<BasicString<char>>(fsm.mMemory.getID("empty")).isEmpty());
    EXPECT_EQ(3u, fsm.mMemory.getNumVariables());  // Inner's "count" is Outer's

    // Sub-FSM indexes 0 and 5: entries 1 to 4 free; each used one sized by Inner's two end states.
    std::string entries;
    // The list is as long as the highest index used plus one, here 6, and getSubFSM gives null for
    // an index that no sub-FSM took.
    for (uint32_t i = 0; i < fsm.mSubFSMs.size(); ++i) {
        FSM::SubFSMEntry const* entry = fsm.getSubFSM(i);
        entries += entry == nullptr ? "free " : std::to_string(entry->mExitEventTransitions.size()) + " ";
    }
    EXPECT_EQ("2 free free free free 2 ", entries);

    // A repeated state name means the later state; "end" as the XML layer reads booleans.
    EXPECT_EQ(FSMStateID(4), fsm.getStateID("S"));
    // The start state is resolved by the same rule, so "S" means state 4 here and not state 0.
    EXPECT_EQ(FSMStateID(4), fsm.mStartState);
    std::string ends;
    // V is state 3 and Z is state 8, with end indexes 0 and 1. Y is state 7 and absent, because
    // "yes" is not read as true.
    for (FSMStateID end : fsm.mEndStates) {
        ends += std::to_string(GetIDWrapperValue(end)) + ":" +
                std::to_string(fsm.mStates[GetIDWrapperValue(end)]->mEndStateIndex) + " ";
    }
    EXPECT_EQ("3:0 8:1 ", ends);
    // Outer lists "stop" before "go", but Inner was loaded first and had already declared "go", so
    // "go" keeps ID 0 and "stop" gets 1.
    EXPECT_EQ("go", std::string(manager->getEventName(set, FSMEventID(0)).getCString()));
    EXPECT_EQ("stop", std::string(manager->getEventName(set, FSMEventID(1)).getCString()));

    // The transitions element is required.
    loadText(setText("<fsm name=\"N\"><states><state name=\"S\"/></states><startstate>S</startstate><events/>"
                     "</fsm>"));
    // The FSM is complete but for that element, and its events element shows that an empty one is
    // enough for events, so this report can only come from the absent transitions.
    EXPECT_EQ("\nError Message: In 'fsmset'->'fsm' the tag 'transitions' is required !",
              VeskTest::takeSingleAssertion());
}
