/*
 * Checks where an argument list puts its values, what it holds after building, setting, copying
 * and assigning, and what is left when a layout fails. The fixture gives the lists a counting
 * allocator apart from the reflection layer's, so a block live in it belongs to a list. Placement
 * is turned into text by shape(), lifetimes are counted through Tracked, and the fixture's
 * destructor compares both counts once a test's own lists are gone. Refusals are read back as
 * report texts right after the call that causes them. The last test does without the fixture
 * because it needs a process with no stored datatype manager.
 */
#include "common/reflection/support/testdatatype.h"
#include "common/reflection/support/testreflectionlayer.h"
#include "support/countingallocator.h"
#include "support/kitexception.h"
#include "support/testsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/memory/outofmemoryexception.h>
#include <vesk/common/reflection/function/functionargumentlist.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace VESK::Common;
using namespace VESK::Common::Reflection;
using Datatype::DatatypeID;
using Function::FunctionArgumentList;
using VeskTest::CountingAllocator;

namespace {

typedef Container::Vector<DatatypeID> Signature;

// A value larger than the inline buffer that counts the live ones and can be told to throw
// when copied (the datatype makes default values by copying its own).
struct Tracked {
    Tracked() { ++live; }
    Tracked(Tracked const& other) : value(other.value) {
        // The countdown fires once and then switches itself off: from 1, the first copy leaves 0,
        // the second throws and leaves -1. The throw comes before ++live because an object whose
        // constructor throws gets no destructor call; counting it would leave live one too high.
        if (copiesBeforeThrow >= 0 && copiesBeforeThrow-- == 0) {
            throw 7;
        }
        ++live;
    }
    Tracked& operator=(Tracked const&) = default;
    ~Tracked() { --live; }

    int value = 0;
    // With the 4-byte int this makes 40 bytes, more than the 32 inline ones, so even a Tracked in
    // slot 0 goes to the block.
    char padding[36] = {};

    static int live;
    static int copiesBeforeThrow;  ///< -1: never
};
int Tracked::live = 0;
int Tracked::copiesBeforeThrow = -1;

// The reflection layer with "Tracked" entered as well (ID 42).
struct ArgumentListFixture : ::testing::Test {
    ArgumentListFixture() : counting(new CountingAllocator()), allocator(counting) {
        VeskTest::appendTestDatatype<Tracked>(*layer.manager, "Tracked");
        // Taken after the datatype is entered, because its own default value counts as live from
        // then on. Tests compare against this number, not against zero.
        trackedBefore = Tracked::live;
    }
    ~ArgumentListFixture() override {
        EXPECT_EQ(trackedBefore, Tracked::live);
        EXPECT_EQ(0u, counting->liveBlocks());
        // The countdown is static, so a value left over from one test would make a copy throw in
        // the next.
        Tracked::copiesBeforeThrow = -1;
    }

    VeskTest::TestReflectionLayer layer;
    // Owned by the SharedPtr below and kept raw for its counters. It stands before allocator
    // because members are initialized in declaration order and allocator is built from it.
    CountingAllocator* counting;  ///< the lists' allocator
    SharedPtr<Memory::Allocator> allocator;
    int trackedBefore;
};

// Where the slots live: "in+N" inside the list (N from slot 0), "block+N" in the one block
// from the list's allocator, then "/" and the block's size.
std::string shape(FunctionArgumentList const& list, CountingAllocator& counting) {
    char const* listBegin = reinterpret_cast<char const*>(&list);
    auto inside = [&](char const* p) { return p >= listBegin && p < listBegin + sizeof(list); };
    // Inline offsets are measured from slot 0, so the text does not depend on where the buffer
    // sits within the list object. An empty list has no slot 0, and asking for it would raise a
    // report.
    char const* base = list.size() > 0 ? static_cast<char const*>(list.getValuePtr(0)) : nullptr;
    std::string text;
    for (unsigned int i = 0; i < list.size(); ++i) {
        char const* p = static_cast<char const*>(list.getValuePtr(i));
        if (inside(p)) {
            text += "in+" + std::to_string(p - base) + " ";
        } else if (counting.mLive.size() == 1) {
            text += "block+" + std::to_string(p - static_cast<char const*>(counting.mLive[0])) + " ";
        } else {
            text += "lost ";
        }
    }
    if (!counting.mAllocSizes.empty()) {
        text += "/" + std::to_string(counting.mAllocSizes.back());
    }
    return text;
}

}  // namespace

TEST_F(ArgumentListFixture, SlotsArePackedAlignedAndSpillAtTheInlineBorder) {
    // A Boolean in byte 0 leaves no room for the 32 bytes of a Vec3d, so that one opens the block.
    // A Float behind it goes to block+32, although the buffer still has room, and the block ends
    // at 36: after the first spilled value the later ones follow it. A Tracked fills 40 bytes, so
    // the Boolean lands on 40 and the block has 41.
    struct Case {
        Signature signature;
        char const* shape;
    } const cases[] = {
        {layer.signature({}), ""},
        {layer.signature({"Vec3d"}), "in+0 "},
        {layer.signature({"Boolean", "Vec3d"}), "in+0 block+0 /32"},
        {layer.signature({"Boolean", "Integer32", "Vec3d", "Float"}), "in+0 in+4 block+0 block+32 /36"},
        {layer.signature({"Float", "Integer32", "Boolean", "Vec3d", "Vec3d", "Boolean"}),
         "in+0 in+4 in+8 block+0 block+32 block+64 /65"},
        // A value that ends exactly at the border stays inside.
        {layer.signature({"Integer32", "Float", "Integer32", "Float", "Integer32", "Float", "Integer32", "Float",
                          "Integer32", "Boolean"}),
         "in+0 in+4 in+8 in+12 in+16 in+20 in+24 in+28 block+0 block+4 /5"},
        {layer.signature({"Tracked", "Boolean"}), "block+0 block+40 /41"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.shape);
        // A fresh allocator per case keeps mLive and mAllocSizes down to the requests of this one
        // list.
        CountingAllocator* listCounting = new CountingAllocator();
        SharedPtr<Memory::Allocator> listAllocator(listCounting);
        FunctionArgumentList list(c.signature, listAllocator);
        EXPECT_EQ(c.signature.size(), list.size());
        EXPECT_EQ(c.shape, shape(list, *listCounting));
        if (list.size() > 0) {
            EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(list.getValuePtr(0)) % 8);
        }
    }

    // Bytes that hold no value keep the fill.
    FunctionArgumentList list(layer.signature({"Boolean", "Vec3d"}), allocator);
    unsigned char const* inlineBytes = static_cast<unsigned char const*>(list.getValuePtr(0));
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(inlineBytes) % 16);
    // The gap starts behind the one-byte Boolean. Its 31 bytes also pin INLINE_BYTES to 32.
    std::string gap(inlineBytes + 1, inlineBytes + FunctionArgumentList::INLINE_BYTES);
    EXPECT_EQ(std::string(31, '\xFF'), gap);
}

TEST_F(ArgumentListFixture, SlotsHoldDefaultValuesAndAreSetByTypeAndIndex) {
    FunctionArgumentList list(layer.signature({"Integer32", "String", "Float"}), allocator);
    EXPECT_EQ(0, *static_cast<int*>(list.getValuePtr(0)));
    EXPECT_STREQ("", static_cast<BasicString<char>*>(list.getValuePtr(1))->getCString());
    // 3 is the first index past the arguments, 9 the last one a full list of ten would have, 10
    // and 1000 lie beyond that capacity. They get the default ID, not a read past the signature.
    for (unsigned int i : {3u, 9u, 10u, 1000u}) {
        EXPECT_EQ(DatatypeID(), list.getDatatypeID(i)) << i;
    }
    EXPECT_EQ(layer.id("String"), list.getDatatypeID(1));

    int seven = 7;
    BasicString<char> text("some text");
    list.setValue(&seven, layer.id("Integer32"), 0);
    list.setValue(&text, 1);
    EXPECT_EQ(7, *static_cast<int*>(list.getValuePtr(0)));
    EXPECT_STREQ("some text", static_cast<BasicString<char>*>(list.getValuePtr(1))->getCString());

    // An unsigned value into the Integer32 slot: refused by the typed form.
    unsigned int big = 0xFFFFFFFFu;
    // Declaration lookups treat the two integer types as one, but the typed setValue wants the
    // very ID of the slot. The 7 set before has to survive.
    list.setValue(&big, layer.id("UnsignedInteger32"), 0);
    EXPECT_EQ("mSignature[index] == datatypeID\nError Message: access argumentlist with wrong datatypeid",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(7, *static_cast<int*>(list.getValuePtr(0)));

    std::string const outOfRange = "index < mArgumentCount\nError Message: argument list index out of range: 3";
    EXPECT_EQ(nullptr, list.getValuePtr(3));
    EXPECT_EQ(outOfRange, VeskTest::takeSingleAssertion());
    list.setValue(&seven, 3);
    EXPECT_EQ(outOfRange, VeskTest::takeSingleAssertion());
    list.setValue(&seven, layer.id("Integer32"), 3);
    EXPECT_EQ(outOfRange, VeskTest::takeSingleAssertion());
}

TEST_F(ArgumentListFixture, CopiesAndAssignmentsTakeTheSignatureWithFreshDefaultValues) {
    FunctionArgumentList integers(layer.signature({"Integer32"}), allocator);
    int seven = 7;
    integers.setValue(&seven, 0);
    // Only the signature is taken over: the source holds 7, the copy starts at 0.
    FunctionArgumentList copy(integers);
    EXPECT_EQ(1u, copy.size());
    EXPECT_EQ(layer.id("Integer32"), copy.getDatatypeID(0));
    EXPECT_EQ(0, *static_cast<int*>(copy.getValuePtr(0)));

    {
        FunctionArgumentList tracked(layer.signature({"Tracked", "Tracked"}), allocator);
        EXPECT_EQ(trackedBefore + 2, Tracked::live);
        FunctionArgumentList trackedCopy(tracked);
        EXPECT_EQ(trackedBefore + 4, Tracked::live);
        // The two old values are destroyed and an Integer32 slot takes their place, so live falls
        // from +4 to +2; those two belong to trackedCopy.
        tracked = integers;
        EXPECT_EQ(trackedBefore + 2, Tracked::live);
        EXPECT_EQ(1u, tracked.size());
        EXPECT_EQ(0, *static_cast<int*>(tracked.getValuePtr(0)));
        EXPECT_EQ(DatatypeID(), tracked.getDatatypeID(1));
        FunctionArgumentList& itself = tracked;
        tracked = itself;  // a fresh copy of itself
        EXPECT_EQ(0, *static_cast<int*>(tracked.getValuePtr(0)));
    }
    EXPECT_EQ(trackedBefore, Tracked::live);

    // The assigned list keeps its allocator: the block comes from there.
    CountingAllocator* otherCounting = new CountingAllocator();
    SharedPtr<Memory::Allocator> otherAllocator(otherCounting);
    FunctionArgumentList spilled(layer.signature({"Boolean", "Vec3d"}), otherAllocator);
    EXPECT_EQ(1u, otherCounting->liveBlocks());
    // Assignment allocates from the target's allocator, copy construction from the source's. So
    // this line gives counting its one block, and spilledCopy below raises otherCounting to 2.
    integers = spilled;
    EXPECT_EQ(1u, counting->liveBlocks());
    EXPECT_EQ(1u, otherCounting->liveBlocks());
    FunctionArgumentList spilledCopy(spilled);
    EXPECT_EQ(2u, otherCounting->liveBlocks());
    // The new signature fits the inline buffer, so the block of the former one has to be given
    // back.
    integers = copy;
    EXPECT_EQ(0u, counting->liveBlocks());
}

TEST_F(ArgumentListFixture, SignaturesItCannotHoldGiveAnEmptyList) {
    // Eleven arguments are one over the limit. In the other two cases a good Tracked stands before
    // the bad ID, so a value built before the refusal and then forgotten would show in live. An
    // unknown name becomes the invalid ID 4294967295; "void" has the ID 4294967294 but no datatype
    // to make a value from.
    struct Case {
        Signature signature;
        char const* report;
    } const cases[] = {
        {layer.signature({"Integer32", "Integer32", "Integer32", "Integer32", "Integer32", "Integer32",
                          "Integer32", "Integer32", "Integer32", "Integer32", "Integer32"}),
         "signature.size() <= 10\nError Message: an argument list holds at most 10 arguments"},
        {layer.signature({"Tracked", "NoSuchType"}),
         "datatype != NULL\nError Message: argument list of unknown datatype: 4294967295"},
        {layer.signature({"Tracked", "void"}),
         "datatype != NULL\nError Message: argument list of unknown datatype: 4294967294"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.report);
        FunctionArgumentList list(c.signature, allocator);
        EXPECT_EQ(c.report, VeskTest::takeSingleAssertion());
        EXPECT_EQ(0u, list.size());
        EXPECT_EQ(DatatypeID(), list.getDatatypeID(0));
        EXPECT_EQ(trackedBefore, Tracked::live);
        FunctionArgumentList copy(list);
        EXPECT_EQ(0u, copy.size());
    }
}

TEST_F(ArgumentListFixture, AFailedLayoutHoldsNoValue) {
    Signature const signature = layer.signature({"Tracked", "Tracked", "Integer32"});
    // Two Tracked and an Integer32 do not fit inline, so the list must ask the allocator, and the
    // refused request reaches the caller as an exception.
    counting->mFailNext = true;
    EXPECT_EQ("No Memory available", VeskTest::thrownMessage<Memory::OutOfMemoryException>([&] {
                  FunctionArgumentList list(signature, allocator);
              }));

    // The first Tracked is made and the second throws, so the first has to be destroyed on the way
    // out.
    Tracked::copiesBeforeThrow = 1;
    EXPECT_THROW({ FunctionArgumentList failed(signature, allocator); }, int);
    EXPECT_EQ(trackedBefore, Tracked::live);

    FunctionArgumentList source(signature, allocator);
    FunctionArgumentList list(layer.signature({"Boolean", "Vec3d"}), allocator);
    // Set only now, since building source copies Tracked as well. After the throw the target is
    // empty, not back at its old contents, and its former block is gone.
    Tracked::copiesBeforeThrow = 0;
    EXPECT_THROW(list = source, int);
    EXPECT_EQ(0u, list.size());
    EXPECT_EQ(1u, counting->liveBlocks());  // the source's
}

TEST(FunctionArgumentList, WithoutAStoredDatatypeManagerNoTypeIsKnown) {
    Signature signature(Library::getTempAlloc());
    signature.push_back(DatatypeID(0));
    FunctionArgumentList list(signature, Library::getTempAlloc());
    EXPECT_EQ("datatype != NULL\nError Message: argument list of unknown datatype: 0", VeskTest::takeSingleAssertion());
    EXPECT_EQ(0u, list.size());
    // An empty signature has no type to look up, so it works without a manager too.
    FunctionArgumentList none(Signature(Library::getTempAlloc()), Library::getTempAlloc());
    EXPECT_EQ(0u, none.size());
}
