// The scratch storage of call nodes and untyped operators when one node is evaluated again
// before an evaluation of it has ended: from a host function it called (the same thread) or on
// other threads. Each formula below calls Enter(x), whose host function evaluates the whole
// formula again at x - 1 before it answers 10 x; an argument or operand written before Enter
// ran must still hold the outer evaluation's value afterwards.
//
// At x = 3 an evaluation nests four levels deep: the first thread to evaluate a node keeps
// its own storage, the level below takes the node's spare, the ones below that storage of
// their own.

#include "common/parser/formula/support/parsefixture.h"
#include "support/testsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/common/reflection/function/functionargumentlist.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using Math::Vec3;
using Reflection::Function::CFunction;
using Reflection::Function::FunctionArgumentList;
using VeskTest::TestVariableAccessor;
using VeskTest::Tree;

namespace {

typedef Container::Vector<int> Integers;

typedef std::function<void(int k, TestVariableAccessor& variables)> OnEnter;

// What Enter(k) does before it answers, on the thread that evaluates, and the variables that
// thread evaluates with.
thread_local OnEnter tOnEnter;
thread_local TestVariableAccessor* tCurrent = nullptr;

bool invokeEnter(void* result, CFunction*, void*, FunctionArgumentList const& arguments) {
    int const k = *static_cast<int*>(arguments.getValuePtr(0));
    if (tOnEnter) {
        tOnEnter(k, *tCurrent);
    }
    // The call's own argument too must have outlived the nested evaluations.
    EXPECT_EQ(k, *static_cast<int*>(arguments.getValuePtr(0)));
    *static_cast<int*>(result) = 10 * k;
    return true;
}

bool invokeSub(void* result, CFunction*, void*, FunctionArgumentList const& arguments) {
    *static_cast<int*>(result) =
        *static_cast<int*>(arguments.getValuePtr(0)) - *static_cast<int*>(arguments.getValuePtr(1));
    return true;
}

/// "Diff" (Integer32, Integer32) -> Vec3f: (first minus second, 0, 0), a call of an untyped node.
bool invokeDiff(void* result, CFunction*, void*, FunctionArgumentList const& arguments) {
    float const x =
        static_cast<float>(*static_cast<int*>(arguments.getValuePtr(0)) - *static_cast<int*>(arguments.getValuePtr(1)));
    *static_cast<Vec3<float>*>(result) = Vec3<float>(x, 0, 0);
    return true;
}

struct Case {
    char const* name;
    std::string xml;
    std::vector<std::string> levels;  // what each level yields at x = 3, innermost first
};

struct ScratchClaimTest : VeskTest::ParseFixture {
    ScratchClaimTest() {
        declare("Enter", {"Integer32", "Integer32"}, &invokeEnter);
        declare("Sub", {"Integer32", "Integer32", "Integer32"}, &invokeSub);
        declare("Diff", {"Vec3f", "Integer32", "Integer32"}, &invokeDiff);
    }
    ~ScratchClaimTest() override { tOnEnter = nullptr; }

    // x is variable 0, the container c variable 2, v (Vec3f, (x, 0, 0)) variable 3.
    static std::string enter() {
        return xmlCall("Enter", xmlVariable("argument", "Integer32", 0), "Integer32", "argument");
    }
    static std::vector<Case> cases() {
        std::string const subtraction = xmlVariable("argument", "Integer32", 0) + enter();
        return {
            {"call", xmlCall("Sub", subtraction), {"0", "-9", "-18", "-27"}},
            {"untyped call", xmlCall("Diff", subtraction, "Vec3f"), {"0", "-9", "-18", "-27"}},
            {"untyped operator",
             xmlBinary("add", xmlVariable("lhs", "Vec3f", 3), xmlCall("Diff", subtraction, "Vec3f", "rhs"), "Vec3f"),
             {"0", "-8", "-16", "-24"}},
            // Sets element x to 10 x at each level; the container shows every level's index.
            {"member call",
             "<c datatype='void' expressiontype='memberfunction'>" + xmlVariable("value", "Container[Integer32]", 2) +
                 "<functionname>SetElement</functionname><argumentlist>" + subtraction + "</argumentlist></c>",
             {"0 -1 -1 -1", "0 10 -1 -1", "0 10 20 -1", "0 10 20 30"}},
        };
    }

    // Variables at x = k in `variables`' own storage: each thread evaluates with its own.
    void start(TestVariableAccessor& variables, int k) {
        variables = TestVariableAccessor(&registrar);
        variables.set<int>(0, k);
        Integers c(layer.allocator);
        c.assign(4, -1);
        variables.set(2, c);
        variables.set(3, Vec3<float>(static_cast<float>(k), 0, 0));
    }

    // The formula's value with `variables`: an Integer32, a Vec3f's first component, the
    // container's elements after the member call.
    std::string value(MathValue* formula, TestVariableAccessor& variables) {
        TestVariableAccessor* const outer = tCurrent;
        tCurrent = &variables;
        std::string text;
        if (formula->getDatatypeID() == layer.id("Integer32")) {
            int result = 0;
            static_cast<TypedMathValue<int>*>(formula)->getTypedValue(result, &variables);
            text = std::to_string(result);
        } else if (formula->getDatatypeID() == layer.id("Vec3f")) {
            Vec3<float> result;
            formula->getValue(&result, &variables);
            text = std::to_string(static_cast<int>(result.getComponent(0)));
        } else {
            formula->getValue(nullptr, &variables);
            for (int element : variables.at<Integers>(2)) {
                text += (text.empty() ? "" : " ") + std::to_string(element);
            }
        }
        tCurrent = outer;
        return text;
    }

    // Enter(k) evaluating `formula` again at k - 1 and noting what that level yields in
    // `levels`; then the variables are k again.
    OnEnter reentering(MathValue* formula, std::vector<std::string>& levels) {
        return [this, formula, &levels](int k, TestVariableAccessor& variables) {
            if (k == 0) {
                return;
            }
            variables.set<int>(0, k - 1);
            variables.set(3, Vec3<float>(static_cast<float>(k - 1), 0, 0));
            levels.push_back(value(formula, variables));
            variables.set<int>(0, k);
            variables.set(3, Vec3<float>(static_cast<float>(k), 0, 0));
        };
    }

    // What `formula` yields at x = 3 on this thread, each level, innermost first; Enter runs
    // `onEnter` (reentering when empty).
    std::vector<std::string> levelsAtThree(MathValue* formula, OnEnter const& onEnter = nullptr) {
        std::vector<std::string> levels;
        OnEnter const reenter = reentering(formula, levels);
        tOnEnter = [&](int k, TestVariableAccessor& variables) {
            if (onEnter) {
                onEnter(k, variables);
            }
            reenter(k, variables);
        };
        TestVariableAccessor variables;
        start(variables, 3);
        levels.push_back(value(formula, variables));
        tOnEnter = nullptr;
        return levels;
    }
};

TEST_F(ScratchClaimTest, ANestedEvaluationLeavesTheOuterOnesValues) {
    for (Case const& c : cases()) {
        SCOPED_TRACE(c.name);
        Tree formula(parse(c.xml));
        ASSERT_NE(nullptr, formula) << recorded();
        EXPECT_EQ(c.levels, levelsAtThree(formula.get()));
        EXPECT_EQ(c.levels, levelsAtThree(formula.get())) << "the node's spare is reused";
        EXPECT_TRUE(VeskTest::takeAssertions().empty());
    }
}

typedef ScratchClaimTest ScratchClaimThreads;

// Evaluations per thread while two threads evaluate one formula at once.
constexpr int ROUNDS_AT_ONCE = 2000;

// Runs `job` on a thread of its own and waits for it; a thread that has not ended within
// 20 s ends the process, since nothing can be shut down under it.
void onAnotherThread(std::function<void()> const& job) {
    std::packaged_task<void()> task(job);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        std::fprintf(stderr, "evaluations of one formula on two threads wait for each other\n");
        std::_Exit(1);
    }
    thread.join();
}

TEST_F(ScratchClaimThreads, EvaluationsOnOtherThreadsLeaveEachOthersValues) {
    for (Case const& c : cases()) {
        SCOPED_TRACE(c.name);
        Tree formula(parse(c.xml));
        ASSERT_NE(nullptr, formula) << recorded();
        // This thread owns the nodes. While its outermost evaluation is inside Enter, a second
        // thread evaluates the formula, and while that one is inside Enter, a third one: each
        // nests as deep as it would alone, and none waits for another.
        std::vector<std::string> levels[3];
        std::function<void(int)> evaluateOn = [&](int thread) {
            levels[thread] = levelsAtThree(formula.get(), [&evaluateOn, thread](int k, TestVariableAccessor&) {
                if (k == 3 && thread < 2) {
                    onAnotherThread([&evaluateOn, thread] { evaluateOn(thread + 1); });
                }
            });
        };
        evaluateOn(0);
        for (std::vector<std::string> const& thread : levels) {
            EXPECT_EQ(c.levels, thread);
        }
        // One evaluation at a time afterwards, on a thread that is not the owner, then on this.
        std::vector<std::string> later;
        onAnotherThread([&] { later = levelsAtThree(formula.get()); });
        EXPECT_EQ(c.levels, later);
        EXPECT_EQ(c.levels, levelsAtThree(formula.get()));

        // Two threads evaluating at once, over and over, neither of them the owner: each
        // gets what it gets alone.
        std::string alone[2];
        std::string differing[2];
        for (int k : {1, 2}) {
            TestVariableAccessor variables;
            start(variables, k);
            alone[k - 1] = value(formula.get(), variables);
        }
        std::atomic<int> ready(0);
        onAnotherThread([&] {
            auto repeat = [&](int k) {
                ++ready;
                while (ready.load() < 2) {
                    std::this_thread::yield();
                }
                for (int round = 0; round < ROUNDS_AT_ONCE && differing[k - 1].empty(); ++round) {
                    TestVariableAccessor variables;
                    start(variables, k);
                    std::string const got = value(formula.get(), variables);
                    if (got != alone[k - 1]) {
                        differing[k - 1] = got;
                    }
                }
            };
            std::thread other(repeat, 2);
            repeat(1);
            other.join();
        });
        EXPECT_EQ("", differing[0]);
        EXPECT_EQ("", differing[1]);
        EXPECT_TRUE(VeskTest::takeAssertions().empty());
    }
}

}  // namespace
