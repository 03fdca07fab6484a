/*
 * Checks that a CFunction owns its blobs, one with the target function pointer and optionally one
 * with a bound object pointer, through copying, assignment and destruction. The fixture places the
 * blobs on a counting allocator, whose number of live blocks shows when they are duplicated or
 * given back. Calls go through mResultInvoker with the arguments 7 and 2, so add gives 9 and
 * subtract 5, and the total of a bound Tally shows that the object was reached.
 */
#include "common/reflection/support/testinvokers.h"
#include "common/reflection/support/testreflectionlayer.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/memory/checkednew.h>
#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/functionargumentlist.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace VESK::Common;
using namespace VESK::Common::Reflection;
using Function::CFunction;
using Function::FunctionArgumentList;
using Function::FunctionDeclarationManager;
using Function::FunctionID;
using VeskTest::CountingAllocator;

namespace {

// Two declared functions and blobs on a counting allocator.
struct CFunctionFixture : ::testing::Test {
    CFunctionFixture()
        : blobCounting(new CountingAllocator()),
          blobAllocator(blobCounting),
          declarations(new (layer.allocator) FunctionDeclarationManager("default")),
          arguments(layer.signature({"Integer32", "Integer32"}), layer.allocator) {
        // The first entry of a declared signature is the return type, so three entries describe
        // two parameters; the argument list above names only the parameters.
        addID = declarations->createFunctionDeclaration("add", layer.signature({"Integer32", "Integer32", "Integer32"}));
        subtractID = declarations->createFunctionDeclaration("subtract", layer.signature({"void", "Integer32", "Integer32"}));
        int values[2] = {7, 2};
        arguments.setValue(&values[0], 0);
        arguments.setValue(&values[1], 1);
    }

    // The CFunction that receives the block gives it back, so callers do not free it.
    void* blob(void const* bytes, unsigned int size) {
        void* made = Memory::checkedAlloc(blobAllocator, size);
        std::memcpy(made, bytes, size);
        return made;
    }
    // `target` with `tally` bound when given.
    std::unique_ptr<CFunction> make(VeskTest::BinaryFunction target, FunctionID id, VeskTest::Tally* tally = nullptr) {
        // The blob holds the pointer to the target, not the code behind it.
        void* functionBlob = blob(&target, sizeof(target));
        if (tally == nullptr) {
            return std::unique_ptr<CFunction>(new CFunction(VeskTest::invokeBinary<false>, VeskTest::invokeBinary<true>,
                                                            functionBlob, sizeof(target), id, declarations,
                                                            blobAllocator));
        }
        // Here the blob holds the address of the tally, so duplicated blobs still lead to the same
        // Tally object.
        return std::unique_ptr<CFunction>(new CFunction(VeskTest::invokeBinary<false>, VeskTest::invokeBinary<true>,
                                                        functionBlob, sizeof(target), id, blob(&tally, sizeof(tally)),
                                                        sizeof(tally), declarations, blobAllocator));
    }
    int call(CFunction& function) {
        // Neither expected result is -1, so a result that was never written shows.
        int result = -1;
        EXPECT_TRUE(function.mResultInvoker(&result, &function, nullptr, arguments));
        return result;
    }

    // Declared first, because the declarations and arguments below are built on its allocator; it
    // is therefore destroyed after them.
    VeskTest::TestReflectionLayer layer;
    CountingAllocator* blobCounting;
    SharedPtr<Memory::Allocator> blobAllocator;
    SharedPtr<FunctionDeclarationManager> declarations;
    FunctionArgumentList arguments;
    FunctionID addID;
    FunctionID subtractID;
};

}  // namespace

TEST_F(CFunctionFixture, ACopyHasPrivateBlobsAndOutlivesItsSource) {
    VeskTest::Tally tally;
    std::unique_ptr<CFunction> source = make(VeskTest::add, addID, &tally);
    EXPECT_EQ(layer.id("Integer32"), source->getReturnValueType());
    CFunction copy(*source);
    // Two blobs for the source and two for the copy.
    EXPECT_EQ(4u, blobCounting->liveBlocks());
    EXPECT_NE(source->mFunction, copy.mFunction);
    EXPECT_NE(source->mObject, copy.mObject);
    EXPECT_EQ(0, std::memcmp(source->mFunction, copy.mFunction, sizeof(VeskTest::BinaryFunction)));
    EXPECT_EQ(0, std::memcmp(source->mObject, copy.mObject, sizeof(VeskTest::Tally*)));
    EXPECT_EQ(source->mInvoker, copy.mInvoker);
    EXPECT_EQ(source->mResultInvoker, copy.mResultInvoker);
    EXPECT_EQ(sizeof(VeskTest::Tally*), copy.mObjectSize);
    EXPECT_EQ(addID, copy.mID);
    EXPECT_EQ(declarations, copy.mDeclarations);

    // Destroying the source returns its two blobs; the call that follows can only work on the
    // copy's own.
    source.reset();
    EXPECT_EQ(2u, blobCounting->liveBlocks());
    EXPECT_EQ(9, call(copy));
    EXPECT_EQ(9, tally.total);

    // A function without object copies none.
    std::unique_ptr<CFunction> bare = make(VeskTest::subtract, subtractID);
    CFunction bareCopy(*bare);
    EXPECT_EQ(nullptr, bareCopy.mObject);
    EXPECT_EQ(0u, bareCopy.mObjectSize);
    // subtract was declared as void, so the return type follows the declaration and not the int
    // that the target computes.
    EXPECT_EQ(VESK::Common::Reflection::Datatype::VOID_DATATYPE_ID, bareCopy.getReturnValueType());
}

TEST_F(CFunctionFixture, AssignmentReplacesTheBlobsAndSelfAssignmentChangesNothing) {
    VeskTest::Tally tally;
    // The target starts with one blob and the source with two. After the assignment each has two;
    // a former blob kept by mistake would make five.
    std::unique_ptr<CFunction> target = make(VeskTest::add, addID);
    std::unique_ptr<CFunction> source = make(VeskTest::subtract, subtractID, &tally);
    *target = *source;
    EXPECT_EQ(4u, blobCounting->liveBlocks());  // the former blob went back
    EXPECT_NE(source->mFunction, target->mFunction);
    EXPECT_EQ(subtractID, target->mID);
    EXPECT_EQ(5, call(*target));
    EXPECT_EQ(5, tally.total);

    void* function = target->mFunction;
    CFunction& itself = *target;
    *target = itself;
    // The blob stays at its address and the function can still be called, so self-assignment did
    // not free what it was about to copy.
    EXPECT_EQ(function, target->mFunction);
    EXPECT_EQ(5, call(*target));

    target.reset();
    source.reset();
    // After both are gone the count is zero, so assignment and self-assignment left no blob
    // behind.
    EXPECT_EQ(0u, blobCounting->liveBlocks());
}
