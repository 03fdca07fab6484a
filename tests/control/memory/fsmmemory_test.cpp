/*
 * Checks how an FSM's memory keeps typed variables and finds them through FSMVarID handles. A
 * handle pairs an FSM's ID with a variable's index in that FSM, and a memory that has merged a
 * sub-FSM's memory translates the sub-FSM's handles into its own entries, so a shared name means
 * one value. The tests build memories by hand or copy one from a loaded set, then follow values
 * through merging, copying, resetting, storing and iterating. Misuse shows up as assertion texts,
 * which are compared word for word.
 */
#include "control/support/loadedsets.h"
#include "control/support/startedcontrol.h"
#include "control/support/testmemory.h"
#include "fsm/fsm.h"
#include "support/testsupport.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/common/serialize/binaryserializestorage.h>

#include <vesk/common/interface.h>
#include <vesk/common/reflection/datatype/typeddatatype.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/interface.h>
#include <vesk/control/memory/fsmmemory.h>
#include <vesk/control/memory/fsmvariableiterator.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace VESK::Control;
using VESK::Common::BasicString;
using VESK::Common::Reflection::Datatype::DatatypeID;

namespace {

using VeskTest::TestMemory;

// The library started, so that its datatypes are registered.
typedef VeskTest::StartedControl FSMMemoryTest;

// A soldier (FSM 1: "health" float, "name") declaring a weapon sub-FSM (FSM 2: "health" int,
// "ammo") that declares a reload sub-FSM (FSM 3: "clip", "ammo").
struct SoldierMemories {
    TestMemory soldier{FSMID(1)};
    TestMemory weapon{FSMID(2)};
    TestMemory reload{FSMID(3)};

    // Merging runs from the bottom up: the weapon takes in the reload FSM first, so that the
    // soldier, merging the weapon alone, also learns to resolve handles of FSM 3. Merged the other
    // way round, the soldier would copy a weapon that knows nothing of "clip".
    SoldierMemories() {
        soldier.add<float>("health", 100.0f);
        soldier.add<BasicString<char>>("name", "Sam");
        weapon.add<int>("health", 7);
        weapon.add<int>("ammo", 30);
        reload.add<unsigned int>("clip", 6u);
        reload.add<int>("ammo", 1);
        weapon.addFSMMemory(reload);
        soldier.addFSMMemory(weapon);
    }
};

// The guard fixture loaded, and an instance's copy of Guard's memory.
struct StoredMemoryTest : VeskTest::LoadedSets {
    typedef VESK::Common::Serialize::SerializeStorage Storage;

    // The base fixture has to come first, since it provides the manager that loads the set. If
    // Guard is not found, the fatal assertion ends SetUp before the null FSM is dereferenced, and
    // the test body is skipped.
    void SetUp() override {
        LoadedSets::SetUp();
        set = manager->loadFSMSet(BasicString<char>("guard_ai.xml"));
        guard = manager->getFSMID(set, "Guard");
        ASSERT_NE(nullptr, manager->getFSM(guard));
        instance.reset(new TestMemory(manager->getFSM(guard)->mMemory, guard));
    }
    // Undoes SetUp in reverse: the copied memory goes before the base fixture takes down what it
    // was built on. An instance that was never made is fine here, as resetting an empty pointer
    // does nothing.
    void TearDown() override {
        instance.reset();
        LoadedSets::TearDown();
    }

    // Runs `write` on an output storage, then `read` on an input storage of what it wrote.
    void roundTrip(std::function<void(Storage&)> const& write, std::function<void(Storage&)> const& read) {
        // One stream serves both directions, so the output storage is closed and destroyed before
        // the stream is rewound and read. Both storages must use the same byte order. A failed
        // open returns from this helper alone; the calling test carries on and is marked as
        // failed.
        VESK::Common::Memory::MemoryStream stream("state", 256);
        {
            VESK::Common::Serialize::BinarySerializeStorage out(Storage::SMODE_OUTPUT,
                                                                VESK::Common::Platform::Endian::ENDIAN_LITTLE);
            ASSERT_TRUE(out.open(&stream));
            write(out);
            out.close();
        }
        // Writing leaves the position behind the last item; without the rewind the input storage
        // would start reading there.
        stream.seek(0, VESK::Common::IO::Stream::SORIGIN_BEGIN);
        VESK::Common::Serialize::BinarySerializeStorage in(Storage::SMODE_INPUT,
                                                           VESK::Common::Platform::Endian::ENDIAN_LITTLE);
        ASSERT_TRUE(in.open(&stream));
        read(in);
    }

    // Asks the manager instead of the instance, because an instance's copy holds no names to look
    // up.
    FSMVarID id(char const* name) { return manager->getVariableID(guard, name); }

    FSMSetID set;
    FSMID guard;
    std::unique_ptr<TestMemory> instance;
};

}  // namespace

TEST_F(StoredMemoryTest, WritesItsVariablesItemByItemInNameOrder) {
    // Guard's own value for ammo is 3, so the 1 seen in the stream and in the second copy can only
    // come from this instance.
    int const ammo = 1;
    instance->setValueByPtr(&ammo, id("ammo"));
    std::string items;
    roundTrip([&](Storage& out) { instance->writeToStream(&out); },
              [&](Storage& in) {
                  // Items are read strictly in the order they were written. Each read also hands
                  // back the stored item name, which goes into the text so that the comparison
                  // covers names and order as well as values.
                  char const* name = nullptr;
                  uint32_t count = 0;
                  in.read(name, count);
                  items += std::string(name) + "=" + std::to_string(count);
                  for (uint32_t i = 0; i < count; ++i) {
                      BasicString<char> variable;
                      BasicString<char> type;
                      BasicString<char> again;
                      in.read(name, variable);
                      items += std::string(" ") + name + "=" + variable.getCString();
                      in.read(name, type);
                      items += std::string(" ") + name + "=" + type.getCString();
                      in.read(name, again);
                      items += std::string(" ") + name + "=" + again.getCString();
                      // The value has no fixed type; it must be read as the datatype named just
                      // before it. Guard's four variables are Booleans and Integer32s, so two
                      // branches are enough. A Boolean shows up as 0 or 1 in the text.
                      if (type == BasicString<char>("Boolean")) {
                          bool value = false;
                          in.read(name, value);
                          items += std::string(" ") + name + "=" + std::to_string(value);
                      } else {
                          int value = 0;
                          in.read(name, value);
                          items += std::string(" ") + name + "=" + std::to_string(value);
                      }
                  }
              });
    EXPECT_EQ("numVariables=4 name=alerted datatype=Boolean datatype=Boolean value=0 name=alive datatype=Boolean "
              "datatype=Boolean value=1 name=ammo datatype=Integer32 datatype=Integer32 value=1 name=health "
              "datatype=Integer32 datatype=Integer32 value=100",
              items);

    // Read back into a fresh copy.
    TestMemory copy(manager->getFSM(guard)->mMemory, guard);
    // The fresh copy starts with ammo at 3 and ends with 1, so the value was restored from the
    // stream. Health is 100 on both sides and shows that an unchanged value survives the trip.
    roundTrip([&](Storage& out) { instance->writeToStream(&out); }, [&](Storage& in) { copy.initFromStream(&in); });
    EXPECT_EQ(1, copy.getValue<int>(id("ammo")));
    EXPECT_EQ(100, copy.getValue<int>(id("health")));
}

TEST_F(StoredMemoryTest, ReadingPassesOverWhatItCannotRestore) {
    // Writes one stored variable: its name, the memory's and the variable's datatype names and
    // an Integer32 or Float value.
    auto variable = [](Storage& out, char const* name, char const* type, char const* again, bool isFloat,
                       char const* nameItem = "name") {
        // The items follow the layout that writeToStream produces: name, datatype twice, value.
        // `nameItem` replaces the label of the first item, not the variable's name, which lets one
        // case store a mislabelled item.
        out.write(nameItem, BasicString<char>(name));
        out.write("datatype", BasicString<char>(type));
        out.write("datatype", BasicString<char>(again));
        if (isFloat) {
            out.write("value", 2.5f);
        } else {
            out.write("value", int32_t(7));
        }
    };
    std::string const unknownQuaternion =
        "datatypeID != DatatypeID()\nError Message: serialization error: unknown datatype: Quaternion of variable: ";
    // Each case stores a doubtful variable first and a sound ammo second. Where the datatype is
    // known but does not fit, the value is passed over silently: health stays 100 and ammo becomes
    // 7. An unknown datatype is reported and ends the reading, so ammo keeps its 3. A mislabelled
    // item is reported too, but its value is still used, so health becomes 7.
    struct Case {
        char const* what;
        std::function<void(Storage&)> first;
        std::vector<std::string> reports;
        int health;  // the first stored variable
        int ammo;    // the second, stored as 7: restored unless reading ended
    } const cases[] = {
        {"name the FSM lacks", [&](Storage& out) { variable(out, "ghost", "Integer32", "Integer32", false); }, {},
         100, 7},
        {"another datatype", [&](Storage& out) { variable(out, "health", "Float", "Float", true); }, {}, 100, 7},
        {"another datatype in the value", [&](Storage& out) { variable(out, "health", "Integer32", "Float", true); },
         {}, 100, 7},
        {"unknown datatype", [&](Storage& out) { variable(out, "health", "Quaternion", "Quaternion", false); },
         {unknownQuaternion + "health"}, 100, 3},
        {"unknown datatype in the value",
         [&](Storage& out) { variable(out, "health", "Integer32", "Quaternion", false); },
         {unknownQuaternion + "health"}, 100, 3},
        {"item of another name", [&](Storage& out) { variable(out, "health", "Integer32", "Integer32", false, "nam"); },
         {"!strcmp(_name,\"name\")\nError Message: Serialization error: attribute with type: \"nam\"  found, but "
          "expected: name in object: FSMMemory::Variable"},
         7, 7},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        TestMemory copy(manager->getFSM(guard)->mMemory, guard);
        roundTrip(
            [&](Storage& out) {
                // The count covers the case's variable and the ammo that follows it; with 1, ammo
                // would not be looked for.
                out.write("numVariables", uint32_t(2));
                c.first(out);
                variable(out, "ammo", "Integer32", "Integer32", false);
            },
            [&](Storage& in) { copy.initFromStream(&in); });
        // An empty list demands silence: passing over a missing name or another datatype must not
        // assert.
        EXPECT_EQ(c.reports, VeskTest::takeAssertions());
        EXPECT_EQ(c.ammo, copy.getValue<int>(id("ammo")));
        EXPECT_EQ(c.health, copy.getValue<int>(id("health")));
    }
}

TEST_F(StoredMemoryTest, ResetBringsBackTheFSMsValues) {
    int const ammo = 0;
    bool const dead = false;
    // Both values are moved away from the loaded ones, ammo from 3 to 0 and alive from true to
    // false, so that the reset has something to bring back.
    instance->setValueByPtr(&ammo, id("ammo"));
    instance->setValueByPtr(&dead, id("alive"));
    instance->resetToInitialValues();
    EXPECT_EQ(3, instance->getValue<int>(id("ammo")));
    EXPECT_TRUE(instance->getValue<bool>(id("alive")));
    // Handles taken in the sub-FSM reach the same entries.
    EXPECT_EQ(3, instance->getValue<int>(manager->getVariableID(manager->getFSMID(set, "Combat"), "ammo")));
}

TEST(FSMVarID, PacksTheFSMIntoTheHighSixteenBits) {
    // The FSM part keeps 16 bits, so 70000 wraps to 70000 - 65536 = 4464, while the index 5 sits
    // unchanged in the low half. A default handle has all 32 bits set and counts as invalid.
    FSMVarID id(FSMID(70000), 5);
    EXPECT_EQ(FSMID(4464), id.getFSMID());
    EXPECT_EQ(5u, id.getVarID());
    EXPECT_TRUE(id.isValid());
    EXPECT_EQ(FSMManager::InvalidFSMVarID, FSMVarID());
    EXPECT_FALSE(FSMVarID().isValid());
    EXPECT_EQ(0xFFFFFFFFu, FSMManager::InvalidFSMVarID.getValue());
}

TEST_F(FSMMemoryTest, AddValueKeepsTheFirstOfTwoNames) {
    TestMemory memory(FSMID(4));
    EXPECT_TRUE(memory.add<int>("ammo", 30));
    // The second add fails although its type differs: the name alone decides, and neither the
    // value 30 nor the type int is replaced. Names are case-sensitive, so "Ammo" below is a
    // different, unknown name.
    EXPECT_FALSE(memory.add<float>("ammo", 2.0f));
    EXPECT_EQ(1u, memory.getNumVariables());
    EXPECT_EQ(30, memory.getValue<int>(memory.getID("ammo")));
    EXPECT_EQ(FSMVarID(FSMID(4), 0), memory.getID("ammo"));
    EXPECT_TRUE(memory.existsID("ammo"));
    EXPECT_FALSE(memory.existsID("Ammo"));
    EXPECT_EQ(FSMVarID(), memory.getID("Ammo"));
}

TEST_F(FSMMemoryTest, AnOwnerBeyondSixteenBitsResolvesItsOwnHandles) {
    // The handle carries 4464 while the owner is 70000, so the memory has to compare owners by
    // their low 16 bits to recognise its own handles.
    TestMemory memory(FSMID(70000));
    memory.add<int>("ammo", 30);
    EXPECT_EQ(30, memory.getValue<int>(memory.getID("ammo")));
    EXPECT_EQ(FSMMemory::INVALID_INTERNAL_ID, memory.getInternalID(FSMVarID()));
}

TEST_F(FSMMemoryTest, AMemoryHoldsNoMoreVariablesThanAHandleAddresses) {
    TestMemory full(FSMID(1));
    TestMemory half(FSMID(2));
    for (uint32_t i = 0; i < FSMMemory::MAX_VARIABLES; ++i) {
        std::string const name = "v" + std::to_string(i);
        ASSERT_TRUE(full.add<bool>(name.c_str(), true));
        // The half memory repeats names the full one has, from v0 up, but with false where the
        // full one has true; the difference tells later whose value a handle reaches.
        if (i < FSMMemory::MAX_VARIABLES / 2) {
            half.add<bool>(name.c_str(), false);
        }
    }
    EXPECT_FALSE(full.add<bool>("one more", true));
    // Names it holds already add nothing, so the merge fits; one new name does not.
    EXPECT_TRUE(full.addFSMMemory(half));
    TestMemory other(FSMID(3));
    other.add<bool>("new", false);
    // A refused merge leaves no trace: the variable count stays the same and no record of FSM 3 is
    // kept, so its handles do not resolve.
    EXPECT_FALSE(full.addFSMMemory(other));
    EXPECT_EQ(FSMMemory::MAX_VARIABLES, full.getNumVariables());
    EXPECT_EQ(FSMMemory::INVALID_INTERNAL_ID, full.getInternalFSMID(FSMID(3)));
    // The handle belongs to FSM 2, whose own v7 is false; true shows that it leads to the entry of
    // the memory being asked.
    EXPECT_TRUE(full.getValue<bool>(half.getID("v7")));
}

TEST_F(FSMMemoryTest, MergedSubFSMsShareNamesAndResolveTheirHandles) {
    SoldierMemories m;
    // "health" is shared (the soldier's float wins), "ammo" and "clip" are appended.
    EXPECT_EQ(4u, m.soldier.getNumVariables());
    // The two handles differ in their FSM part but lead to one entry. Through the soldier, the
    // weapon's "health" must therefore be read as a float of 100, although the weapon itself
    // declares an int of 7.
    EXPECT_EQ(m.soldier.getInternalID(m.soldier.getID("health")), m.soldier.getInternalID(m.weapon.getID("health")));
    EXPECT_EQ(100.0f, m.soldier.getValue<float>(m.weapon.getID("health")));
    EXPECT_EQ(30, m.soldier.getValue<int>(m.weapon.getID("ammo")));
    // The reload FSM's handles go through the composed map; its "ammo" is the weapon's.
    EXPECT_EQ(30, m.soldier.getValue<int>(m.reload.getID("ammo")));
    EXPECT_EQ(6u, m.soldier.getValue<unsigned int>(m.reload.getID("clip")));
    EXPECT_EQ(variableDatatypeIDOf<unsigned int>(), m.soldier.getDatatypeID(m.reload.getID("clip")));
    // Merged FSMs are numbered from 0 in the order they arrive: the weapon gets 0, and the reload
    // FSM that came along with it gets 1.
    EXPECT_EQ(0u, m.soldier.getInternalFSMID(FSMID(2)));
    EXPECT_EQ(1u, m.soldier.getInternalFSMID(FSMID(3)));
    EXPECT_EQ(FSMMemory::INVALID_INTERNAL_ID, m.soldier.getInternalFSMID(FSMID(9)));

    // The same memory again changes nothing.
    m.soldier.addFSMMemory(m.weapon);
    // The reload FSM is already known through the weapon, and a memory may even be merged into
    // itself; neither adds an entry.
    m.soldier.addFSMMemory(m.reload);
    m.soldier.addFSMMemory(m.soldier);
    EXPECT_EQ(4u, m.soldier.getNumVariables());
    EXPECT_EQ(FSMMemory::INVALID_INTERNAL_ID, m.soldier.getInternalFSMID(FSMID(4)));
}

TEST_F(FSMMemoryTest, AnInstanceCopyHasTheValuesButNoNames) {
    SoldierMemories m;
    // Handles for an instance have to be taken from a memory that has names, as here from the
    // soldier and the weapon; the instance itself answers an invalid handle for a name and an
    // empty name for a handle.
    TestMemory instance(m.soldier, FSMID(1));
    FSMVarID const ammo = m.weapon.getID("ammo");
    EXPECT_EQ(30, instance.getValue<int>(ammo));
    EXPECT_EQ(BasicString<char>("Sam"), instance.getValue<BasicString<char>>(m.soldier.getID("name")));
    EXPECT_TRUE(instance.getVariableName(m.soldier.getID("name")).isEmpty());
    EXPECT_EQ(BasicString<char>("name"), m.soldier.getVariableName(m.soldier.getID("name")));
    EXPECT_FALSE(instance.getID("name").isValid());

    int const refilled = 12;
    // The copy owns its values: the refill to 12 leaves the soldier's 30 alone.
    instance.setValueByPtr(&refilled, ammo);
    EXPECT_EQ(12, *static_cast<int*>(instance.getValuePtr(ammo)));
    EXPECT_EQ(30, m.soldier.getValue<int>(ammo));

    // Assignment copies the values back and keeps the target's names and owner.
    m.weapon = instance;
    EXPECT_EQ(FSMID(2), m.weapon.getFSMOwner());
    EXPECT_TRUE(m.weapon.existsID("ammo"));
    // The weapon had three variables, health, ammo and clip; the assignment brings its number of
    // entries to the instance's four.
    EXPECT_EQ(4u, m.weapon.getNumVariables());
}

TEST_F(FSMMemoryTest, HandlesThatResolveToNoEntryAssertAndTouchNothing) {
    SoldierMemories m;
    // Three ways to miss: an FSM that was never merged, the memory's own FSM with index 40 where
    // there are four entries, and the default handle.
    FSMVarID const unknownFSM(FSMID(9), 0);
    FSMVarID const pastTheEnd(FSMID(1), 40);
    std::string const text = "internalID < mVariables.size()\nError Message: invalid fsmVarID: ";
    for (FSMVarID id : {unknownFSM, pastTheEnd, FSMVarID()}) {
        SCOPED_TRACE(id.getValue());
        EXPECT_EQ(nullptr, m.soldier.getValuePtr(id));
        EXPECT_EQ(text + std::to_string(id.getValue()), VeskTest::takeSingleAssertion());
        int const value = 5;
        m.soldier.setValueByPtr(&value, id);
        EXPECT_EQ(text + std::to_string(id.getValue()), VeskTest::takeSingleAssertion());
        // With no entry there is no type to compare, so getValue reports once and answers 0,
        // unlike a type mismatch, which reports twice.
        EXPECT_EQ(0, m.soldier.getValue<int>(id));
        EXPECT_EQ(text + std::to_string(id.getValue()), VeskTest::takeSingleAssertion());
        EXPECT_EQ(DatatypeID(), m.soldier.getDatatypeID(id));
    }
}

TEST_F(FSMMemoryTest, AValueOfAnotherTypeAnswersTheDefaultAfterTwoAssertions) {
    SoldierMemories m;
    // Health is a float. The memory notices the mismatch first and can name the variable and both
    // types; the variable it then asks reports again, and the answer is a default int instead of
    // reinterpreted bytes.
    EXPECT_EQ(0, m.soldier.getValue<int>(m.soldier.getID("health")));
    EXPECT_EQ((std::vector<std::string>{
                  "GET_DATATYPE_ID(T_VARIABLE_TYPE) == getDatatypeID(id)\nError Message: access variable: "
                  "\"health\" of type: \"Float\" with wrong type: \"Integer32\".",
                  "getDatatypeID() == GET_DATATYPE_ID(T_ENTRY_TYPE)\nError Message: trying to get variable value "
                  "with wrong datatype"}),
              VeskTest::takeAssertions());
}

TEST_F(FSMMemoryTest, VariablesCopyAssignAndRefuseToSetWhenEmpty) {
    float const half = 0.5f;
    Variable number(variableDatatypeIDOf<float>(), &half);
    // Without a value to copy, the variable stays empty and drops the datatype it was given.
    // Setting it later is refused, because an empty variable has no type to read the bytes as;
    // assigning from another variable is what fills it.
    Variable text(variableDatatypeIDOf<BasicString<char>>(), nullptr);
    EXPECT_EQ(DatatypeID(), text.getDatatypeID());
    text.setValue(&half);
    EXPECT_EQ("mValue != NULL\nError Message: cannot set uninitialized variable", VeskTest::takeSingleAssertion());

    text = number;  // another type: a clone
    EXPECT_EQ(variableDatatypeIDOf<float>(), text.getDatatypeID());
    EXPECT_NE(number.getValuePtr(), text.getValuePtr());
    EXPECT_EQ(0.5f, *text.getValue<float>());
    Variable empty;
    number = empty;  // an empty variable of another type: the value goes
    EXPECT_EQ(nullptr, number.getValuePtr());
    EXPECT_EQ(DatatypeID(), number.getDatatypeID());
}

TEST_F(FSMMemoryTest, TheIteratorWalksNamesInByteOrder) {
    TestMemory memory(FSMID(6));
    // The handles follow the order of adding, ammo 0, Zulu 1 and alert 2, whereas the walk follows
    // the names. Capitals sort before small letters in byte order, so Zulu comes first, and alert
    // precedes ammo because 'l' is below 'm'.
    memory.add<int>("ammo", 1);
    memory.add<float>("Zulu", 2.0f);
    memory.add<bool>("alert", true);
    std::string walked;
    FSMVariableIterator it(&memory);
    for (; !it.reachedEnd(); ++it) {
        walked += std::string(it.getName().getCString()) + ":" + std::to_string(it.getID().getVarID()) + " ";
        EXPECT_EQ(memory.getDatatypeID(it.getID()), it.getDatatypeID());
    }
    EXPECT_EQ("Zulu:1 alert:2 ammo:0 ", walked);
    EXPECT_FALSE(it.getNext());
    EXPECT_FALSE(it.getID().isValid());

    FSMVariableIterator last(&memory);
    // The iterator starts on the first of three names, so two steps reach the third. getNext
    // answers whether it moved, not whether it stands on a variable: the step onto the end is
    // still true, and the one after it is false.
    last.getNext();
    last.getNext();
    EXPECT_TRUE(last.getNext());  // reaches the end
    EXPECT_TRUE(last.reachedEnd());
    EXPECT_FALSE(last.getNext());
    // An iterator without a memory counts as being at its end, so a loop over it runs zero times.
    EXPECT_TRUE(FSMVariableIterator().reachedEnd());
}
