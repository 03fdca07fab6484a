/*
 * Checks how function declarations get their IDs, how they are found again, and what the queries
 * on them answer. createFunctionDeclaration either adds a record under the next ID or returns the
 * ID of one with a matching signature; the lookups use the same matching, by arguments alone or
 * with the return type in front. Matching depends on the datatype manager that TestReflectionLayer
 * stores, so the tests without a layer see plain ID comparison. The iterator and a copied manager
 * are compared through the text that walk() makes, and the last test lets two threads declare at
 * once.
 */
#include "common/reflection/support/testreflectionlayer.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Reflection;
using Datatype::DatatypeID;
using Function::FunctionDeclarationManager;
using Function::FunctionID;

namespace {

typedef FunctionDeclarationManager::Signature Signature;
typedef FunctionDeclarationManager::ArgumentNames ArgumentNames;

// The value inside a default-constructed FunctionID, which a lookup returns when nothing matches.
// The tests also use it as a datatype ID that no type has.
unsigned int const INVALID = 0xFFFFFFFF;

SharedPtr<FunctionDeclarationManager> makeManager(SharedPtr<Memory::Allocator> const& allocator,
                                                  char const* name = "functions") {
    // The allocator goes to operator new, so the manager object itself lies in that allocator's
    // memory and is counted there as well.
    return SharedPtr<FunctionDeclarationManager>(new (allocator) FunctionDeclarationManager(name));
}

Signature idsOf(std::initializer_list<unsigned int> values) {
    Signature ids(Library::getTempAlloc());
    for (unsigned int value : values) {
        ids.push_back(DatatypeID(value));
    }
    return ids;
}

std::string joined(ArgumentNames const& names) {
    std::string text;
    for (BasicString<char> const& name : names) {
        // The brackets make empty names visible: "[][x]" has two names, "[x]" one.
        text += "[" + std::string(name.getCString()) + "]";
    }
    return text;
}

std::string idsText(Signature const& ids) {
    std::string text;
    for (DatatypeID id : ids) {
        text += (text.empty() ? "" : " ") + std::to_string(GetIDWrapperValue(id));
    }
    return text;
}

// The walk of an iterator: "name:id" per declaration, with the full signature's size.
std::string walk(FunctionDeclarationManager& declarations) {
    std::string text;
    // One vector serves the whole walk because getFullSignature replaces its content. If it
    // appended, the sizes in the text would grow from one declaration to the next.
    Signature signature(Library::getTempAlloc());
    FunctionDeclarationManager::FunctionIterator it = declarations.getFunctionIterator();
    for (; !it.reachedEnd(); ++it) {
        it.getFullSignature(signature);
        text += std::string(it.getFunctionName().getCString()) + ":" + std::to_string(GetIDWrapperValue(it.getFunctionID())) +
                "/" + std::to_string(signature.size()) + " ";
    }
    // An iterator at its end can still be asked: it gives the default ID and an empty name. This
    // is checked after each walk, whatever the manager holds.
    EXPECT_FALSE(it.getNext());
    EXPECT_EQ(FunctionID(), it.getFunctionID());
    EXPECT_STREQ("", it.getFunctionName().getCString());
    return text;
}

}  // namespace

TEST(FunctionDeclarationManager, AnEmptyManagerFindsNothing) {
    VeskTest::TestReflectionLayer layer;
    SharedPtr<FunctionDeclarationManager> declarations = makeManager(layer.allocator);
    EXPECT_STREQ("functions", declarations->getName().getCString());
    EXPECT_EQ(FunctionID(), declarations->getFunctionID("f", layer.signature({})));
    EXPECT_EQ(FunctionID(), declarations->getFunctionIDWithFullSignature("f", layer.signature({"void"})));
    EXPECT_FALSE(declarations->existsFunctionDeclaration("f", layer.signature({"void"})));
    EXPECT_EQ(nullptr, declarations->getFunctionIDs("f"));
    // With no declarations the iterator starts at its end, so a loop must ask reachedEnd() before
    // it reads the first entry.
    FunctionDeclarationManager::FunctionIterator it = declarations->getFunctionIterator();
    EXPECT_TRUE(it.reachedEnd());
    EXPECT_FALSE(it.getNext());
}

TEST(FunctionDeclarationManager, LookupsTakeTheFirstOverloadThatMatches) {
    VeskTest::TestReflectionLayer layer;
    SharedPtr<FunctionDeclarationManager> declarations = makeManager(layer.allocator);
    // IDs count up from 0 in the order of declaration. The two "g" differ in their return type
    // alone, which is enough for separate records. "k" is made of the IDs 99 and INVALID, for
    // which the layer has no datatype, to show how matching treats such IDs.
    ASSERT_EQ(FunctionID(0), declarations->createFunctionDeclaration("f", layer.signature({"void", "Integer32"})));
    ASSERT_EQ(FunctionID(1), declarations->createFunctionDeclaration("g", layer.signature({"Float", "Integer32"})));
    ASSERT_EQ(FunctionID(2), declarations->createFunctionDeclaration("g", layer.signature({"Integer32", "Integer32"})));
    ASSERT_EQ(FunctionID(3), declarations->createFunctionDeclaration(
                                 "h", layer.signature({"Float", "UnsignedInteger32", "Vec3d"})));
    ASSERT_EQ(FunctionID(4), declarations->createFunctionDeclaration("k", idsOf({99, INVALID})));

    // Signed and unsigned Integer32 match each other, in the return type too. By arguments alone
    // an unsigned one fits both "g", and the earlier one, 1, wins. With the return type in front,
    // {Float, unsigned} still finds 1, while {unsigned, unsigned} finds 2, whose return type is
    // Integer32. A full lookup with {"Integer32"} means a function without arguments, so it does
    // not find "f".
    struct Case {
        bool full;
        char const* name;
        Signature signature;
        unsigned int id;
    } const cases[] = {
        {false, "f", layer.signature({"Integer32"}), 0},
        {false, "f", layer.signature({"UnsignedInteger32"}), 0},
        {false, "f", layer.signature({"Float"}), INVALID},
        {false, "f", layer.signature({}), INVALID},
        {false, "f", layer.signature({"Integer32", "Integer32"}), INVALID},
        {false, "F", layer.signature({"Integer32"}), INVALID},
        {false, "g", layer.signature({"UnsignedInteger32"}), 1},
        {false, "h", layer.signature({"Integer32", "Vec3d"}), 3},
        {false, "h", layer.signature({"Integer32", "Float"}), INVALID},
        {true, "f", layer.signature({"void", "UnsignedInteger32"}), 0},
        {true, "f", layer.signature({"Integer32"}), INVALID},
        {true, "f", layer.signature({"Integer32", "Integer32"}), INVALID},
        {true, "g", layer.signature({"Integer32", "Integer32"}), 2},
        {true, "g", layer.signature({"UnsignedInteger32", "UnsignedInteger32"}), 2},
        {true, "g", layer.signature({"Float", "UnsignedInteger32"}), 1},
        {true, "g", layer.signature({"Float"}), INVALID},
        // "void" and the invalid ID match only themselves.
        {true, "k", idsOf({99, INVALID}), 4},
        {true, "k", idsOf({99, 0xFFFFFFFE}), INVALID},
        {false, "k", idsOf({1}), INVALID},
        {false, "k", idsOf({INVALID}), 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.full ? "full " : "arguments ") + c.name + " " + idsText(c.signature));
        FunctionID found = c.full ? declarations->getFunctionIDWithFullSignature(c.name, c.signature)
                                  : declarations->getFunctionID(c.name, c.signature);
        EXPECT_EQ(c.id, GetIDWrapperValue(found));
        if (c.full) {
            // The existence check must agree with the full lookup, so it is tested only for the
            // cases that carry a return type.
            EXPECT_EQ(c.id != INVALID, declarations->existsFunctionDeclaration(c.name, c.signature));
        }
    }
    Container::Vector<FunctionID> const* overloads = declarations->getFunctionIDs("g");
    // The pointer is null for an unknown name, so it has to be checked before the overloads are
    // read.
    ASSERT_NE(nullptr, overloads);
    EXPECT_EQ((std::vector<FunctionID>{FunctionID(1), FunctionID(2)}),
              std::vector<FunctionID>(overloads->begin(), overloads->end()));
}

TEST(FunctionDeclarationManager, WithoutAStoredDatatypeManagerOnlyEqualIDsMatch) {
    // No TestReflectionLayer is created, so there are no datatypes to ask whether two IDs are
    // alike: 1 matches 1 and nothing else, and the signature with 2 gets a record of its own.
    SharedPtr<FunctionDeclarationManager> declarations = makeManager(Library::getTempAlloc());
    FunctionID id = declarations->createFunctionDeclaration("f", idsOf({0xFFFFFFFE, 1}));
    EXPECT_EQ(id, declarations->getFunctionID("f", idsOf({1})));
    EXPECT_EQ(FunctionID(), declarations->getFunctionID("f", idsOf({2})));
    EXPECT_NE(id, declarations->createFunctionDeclaration("f", idsOf({0xFFFFFFFE, 2})));
}

TEST(FunctionDeclarationManager, DeclaringAMatchingSignatureAgainReusesTheFirstDeclaration) {
    VeskTest::TestReflectionLayer layer;
    SharedPtr<FunctionDeclarationManager> declarations = makeManager(layer.allocator);
    // Integer32 and UnsignedInteger32 match, so the second declaration returns this ID. The record
    // stays as first made: its types, the classifier "first" and the name "a" are kept, and
    // "second" and "b" are dropped.
    FunctionID first =
        declarations->createFunctionDeclaration("f", layer.signature({"Float", "Integer32"}), "first", "a");
    EXPECT_EQ(first, declarations->createFunctionDeclaration("f", layer.signature({"Float", "UnsignedInteger32"}),
                                                             "second", "b"));
    EXPECT_EQ("[a]", joined(declarations->getSignatureNames(first)));
    EXPECT_STREQ("first", declarations->getClassifier(first).getCString());
    Signature full(Library::getTempAlloc());
    declarations->getFullSignature(full, first);
    EXPECT_EQ(layer.signature({"Float", "Integer32"}), full);

    // A declaration without argument names takes those of the next matching one.
    FunctionID bare = declarations->createFunctionDeclaration("g", layer.signature({"void"}));
    // Only the missing names are filled in; the classifier stays empty although "kind" is offered
    // now. The names are not checked against the signature either: two are accepted for a function
    // without arguments.
    EXPECT_EQ(bare, declarations->createFunctionDeclaration("g", layer.signature({"void"}), "kind", "x,y"));
    EXPECT_EQ("[x][y]", joined(declarations->getSignatureNames(bare)));
    EXPECT_STREQ("", declarations->getClassifier(bare).getCString());
    // The record has names by now, so "z" is ignored. Names are filled in once and not replaced.
    EXPECT_EQ(bare, declarations->createFunctionDeclaration("g", layer.signature({"void"}), "", "z"));
    EXPECT_EQ("[x][y]", joined(declarations->getSignatureNames(bare)));
    EXPECT_EQ(1u, declarations->getFunctionIDs("g")->size());
}

TEST(FunctionDeclarationManager, TheNamesTextIsCutAtCommasAndTrimmed) {
    SharedPtr<FunctionDeclarationManager> declarations = makeManager(Library::getTempAlloc());
    // A piece is dropped when it is empty before trimming: ", x ,,y," gives "", " x ", "", "y" and
    // "", of which two stay. In " , x" the first piece is a blank, so it stays and is then trimmed
    // to an empty name. Blanks inside a name are kept, and the byte 0xA0 does not count as white
    // space.
    struct Case {
        char const* text;
        char const* names;
    } const cases[] = {
        {", x ,,y,", "[x][y]"},  {" , x", "[][x]"},         {"", ""},  {",,,", ""},
        {"a", "[a]"},            {" \t a b \n\v\f\r", "[a b]"}, {"\xA0x", "[\xA0x]"},
    };
    unsigned int i = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case needs a function name of its own. Under a shared name the signatures would
        // match and the names of an earlier case would come back.
        FunctionID id = declarations->createFunctionDeclaration(BasicString<char>(std::to_string(i++).c_str()),
                                                                idsOf({0xFFFFFFFE}), "", c.text);
        EXPECT_EQ(c.names, joined(declarations->getSignatureNames(id)));
    }
}

TEST(FunctionDeclarationManager, SignatureQueriesAnswerTheRecordAndRefuseUnknownIDs) {
    VeskTest::TestReflectionLayer layer;
    SharedPtr<FunctionDeclarationManager> declarations = makeManager(layer.allocator);
    FunctionID id = declarations->createFunctionDeclaration("h", layer.signature({"Float", "Integer32", "Vec3d"}),
                                                            "math", " a, b");
    EXPECT_EQ(layer.id("Float"), declarations->getReturnValueType(id));
    // The three old entries must disappear: the queries replace the content of out, so a caller
    // can reuse one vector.
    Signature out = layer.signature({"String", "String", "String"});
    declarations->getArgumentSignature(out, id);
    EXPECT_EQ(layer.signature({"Integer32", "Vec3d"}), out);
    declarations->getFullSignature(out, id);
    EXPECT_EQ(layer.signature({"Float", "Integer32", "Vec3d"}), out);
    EXPECT_STREQ("h", declarations->getFunctionName(id).getCString());
    EXPECT_STREQ("math", declarations->getClassifier(id).getCString());
    EXPECT_EQ("[a][b]", joined(declarations->getSignatureNames(id)));

    // The manager holds one declaration with ID 0, so 1 is the first ID past the end. INVALID is
    // what a failed lookup hands on.
    for (unsigned int bad : {1u, INVALID}) {
        SCOPED_TRACE(bad);
        std::string const signatureReport = "\nError Message: invalid functionID: " + std::to_string(bad);
        EXPECT_EQ(DatatypeID(), declarations->getReturnValueType(FunctionID(bad)));
        EXPECT_EQ(signatureReport, VeskTest::takeSingleAssertion());
        // A refused query leaves out as it was, so a caller that reuses the vector still sees the
        // previous types and cannot tell from it that the call failed.
        out = layer.signature({"String"});
        declarations->getArgumentSignature(out, FunctionID(bad));
        EXPECT_EQ(signatureReport, VeskTest::takeSingleAssertion());
        declarations->getFullSignature(out, FunctionID(bad));
        EXPECT_EQ(signatureReport, VeskTest::takeSingleAssertion());
        EXPECT_EQ(layer.signature({"String"}), out);

        // Name, argument names and classifier are refused with a report of their own, which does
        // not give the ID, and they answer with empty values.
        std::string const recordReport =
            "mFunctionDeclarations.size() > GetIDWrapperValue(functionID)\nError Message: invalid functionID";
        EXPECT_STREQ("", declarations->getFunctionName(FunctionID(bad)).getCString());
        EXPECT_EQ(recordReport, VeskTest::takeSingleAssertion());
        EXPECT_TRUE(declarations->getSignatureNames(FunctionID(bad)).empty());
        EXPECT_EQ(recordReport, VeskTest::takeSingleAssertion());
        EXPECT_STREQ("", declarations->getClassifier(FunctionID(bad)).getCString());
        EXPECT_EQ(recordReport, VeskTest::takeSingleAssertion());
    }
    // The lock was left on every path: another thread can still declare.
    std::thread other([&] { declarations->createFunctionDeclaration("later", layer.signature({"void"})); });
    other.join();
    EXPECT_EQ(FunctionID(1), declarations->getFunctionIDWithFullSignature("later", layer.signature({"void"})));
}

TEST(FunctionDeclarationManager, SignatureErrorMessagesNameTheTypes) {
    VeskTest::TestReflectionLayer layer;
    SharedPtr<FunctionDeclarationManager> declarations = makeManager(layer.allocator);
    // The first type is the return type and the others go between the parentheses, separated by
    // commas. A type without a name leaves its place empty but keeps its comma: {void, INVALID, 7}
    // becomes "void f(,UnsignedInteger32)", and a nameless return type leaves only the blank
    // before "f".
    struct Case {
        Signature first;
        Signature second;
        char const* message;
    } const cases[] = {
        {layer.signature({"Float", "UnsignedInteger32", "Vec3d"}), layer.signature({"void"}),
         "P\n existing signature: Float f(UnsignedInteger32,Vec3d)\n expected signature: void f()"},
        {layer.signature({"Float"}), layer.signature({"String", "Boolean"}),
         "P\n existing signature: Float f()\n expected signature: String f(Boolean)"},
        // IDs the datatype manager does not hold have no name.
        {idsOf({99, 3}), idsOf({0xFFFFFFFE, INVALID, 7}),
         "P\n existing signature:  f(Integer32)\n expected signature: void f(,UnsignedInteger32)"},
    };
    for (Case const& c : cases) {
        EXPECT_STREQ(c.message, declarations->createSignatureErrorMsg("P", "f", c.first, c.second).getCString());
    }
    // Unknown IDs are let through without a report, so an error message can be built from a broken
    // signature without causing a second error.
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

TEST(FunctionDeclarationManager, TheIteratorWalksNamesInByteOrderAndOverloadsInDeclarationOrder) {
    VeskTest::TestReflectionLayer layer;
    SharedPtr<FunctionDeclarationManager> declarations = makeManager(layer.allocator);
    // The IDs follow the order of these calls: b 0, a 1, c 2, a 3, Z 4. The walk sorts by name,
    // and "Z" comes before "a" since upper-case letters have the smaller byte values. The two "a"
    // stay in the order 1, 3, and the number behind the slash counts the return type too.
    declarations->createFunctionDeclaration("b", layer.signature({"void"}));
    declarations->createFunctionDeclaration("a", layer.signature({"void", "Float"}));
    declarations->createFunctionDeclaration("c", layer.signature({"void"}));
    declarations->createFunctionDeclaration("a", layer.signature({"Float", "Float", "Float"}));
    declarations->createFunctionDeclaration("Z", layer.signature({"void"}));
    EXPECT_EQ("Z:4/1 a:1/2 a:3/3 b:0/1 c:2/1 ", walk(*declarations));
}

TEST(FunctionDeclarationManager, ACopyKeepsTheIDsOnItsOwnAllocator) {
    VeskTest::TestReflectionLayer layer;
    SharedPtr<FunctionDeclarationManager> declarations = makeManager(layer.allocator);
    declarations->createFunctionDeclaration("b", layer.signature({"void"}), "kind", "x");
    declarations->createFunctionDeclaration("a", layer.signature({"Float", "Integer32"}));
    declarations->createFunctionDeclaration("b", layer.signature({"void", "Float"}));

    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> copyAllocator(counting);
    // The copy gets an allocator that nothing else uses, so the blocks counted there belong to it
    // alone.
    SharedPtr<FunctionDeclarationManager> copy(new (copyAllocator) FunctionDeclarationManager(*declarations));
    EXPECT_EQ(walk(*declarations), walk(*copy));
    EXPECT_STREQ("functions", copy->getName().getCString());
    EXPECT_STREQ("kind", copy->getClassifier(FunctionID(0)).getCString());
    EXPECT_EQ("[x]", joined(copy->getSignatureNames(FunctionID(0))));
    EXPECT_EQ(FunctionID(1), copy->getFunctionID("a", layer.signature({"UnsignedInteger32"})));

    // Apart from now on.
    EXPECT_EQ(FunctionID(3), copy->createFunctionDeclaration("c", layer.signature({"void"})));
    EXPECT_EQ(nullptr, declarations->getFunctionIDs("c"));
    size_t copyBlocks = counting->liveBlocks();
    EXPECT_LT(1u, copyBlocks);  // the copy itself and its tables
    // The object and its tables go back together. copyAllocator is still held here, so the counter
    // can be read after the copy is gone.
    copy.reset();
    EXPECT_EQ(0u, counting->liveBlocks());
}

TEST(FunctionDeclarationManager, TwoThreadsDeclaringTheSameSignaturesGetTheSameIDs) {
    VeskTest::TestReflectionLayer layer;
    SharedPtr<FunctionDeclarationManager> declarations = makeManager(layer.allocator);
    constexpr unsigned int NAMES = 200;
    std::vector<BasicString<char>> names;
    for (unsigned int i = 0; i < NAMES; ++i) {
        names.push_back(BasicString<char>(i));
    }
    // The second thread declares UnsignedInteger32 where the first has Integer32: one match.
    Signature const signatures[2] = {layer.signature({"Integer32", "Float", "Integer32"}),
                                     layer.signature({"UnsignedInteger32", "Float", "UnsignedInteger32"})};
    // Both threads add one and spin until they see 2, so the two loops start together and are
    // likely to meet on the same names.
    std::atomic<int> ready{0};
    std::vector<FunctionID> ids[2];
    auto declare = [&](int t) {
        ++ready;
        while (ready.load() < 2) {
        }
        for (BasicString<char> const& name : names) {
            // Each thread writes to its own vector, so the declaration manager is the only shared
            // thing that changes here.
            ids[t].push_back(declarations->createFunctionDeclaration(name, signatures[t]));
        }
    };
    std::thread first(declare, 0);
    std::thread second(declare, 1);
    first.join();
    second.join();

    EXPECT_EQ(ids[0], ids[1]);
    // 200 IDs that are all below 200 and all different must be exactly 0 to 199, so no number was
    // lost or given twice. The ASSERT stands first because a larger ID would index past the end of
    // seen.
    std::vector<bool> seen(NAMES, false);
    for (FunctionID id : ids[0]) {
        ASSERT_LT(GetIDWrapperValue(id), NAMES);
        EXPECT_FALSE(seen[GetIDWrapperValue(id)]);
        seen[GetIDWrapperValue(id)] = true;
    }
    for (BasicString<char> const& name : names) {
        // If searching for a match and adding a record were not one step under the lock, both
        // threads could miss each other's record and a name would end up with two.
        EXPECT_EQ(1u, declarations->getFunctionIDs(name)->size());
    }
}
