// Calls through the reflection layer by FunctionID, each next to a direct call of the same
// code as the yardstick: "GetLength" of a Vec3f (2, 3, 6) through DatatypeBase::callFunction;
// "GetElement" of a Container[Integer32] of 1024 elements (0..1023), the index running over
// them, through DatatypeBase::callFunction; and a host-style function int(int, int) bound
// without object, through FunctionRegistrar::callFunction. Items per second are calls per
// second. Each runs VeskBench::ROUNDS times; the run ends with the time ratios of the medians,
// by ID / direct (1 would be as fast as the direct call).
#include <vesk/common/container/vector.h>
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/reflection/datatype/boundfunctions.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include <benchmark/benchmark.h>

#include "support/benchmain.h"
#include "support/ratioreporter.h"

#include <cstring>
#include <initializer_list>

using namespace VESK::Common;
using namespace VESK::Common::Reflection;
using Datatype::DatatypeBase;
using Datatype::DatatypeID;
using Function::FunctionArgumentList;
using Function::FunctionID;

namespace {

// With 1024 elements the mask is 1023, so index 1023 is followed by 1024 & 1023 = 0. Another size
// must also be a power of two, or the mask would skip some elements.
constexpr unsigned int ELEMENTS = 1024;  // a power of two: the index wraps with a mask

typedef Container::Vector<DatatypeID> Signature;

// Resolves the type names to IDs in the order given, which is the order of the arguments. The
// lookup goes through the datatype manager, so ReflectionInterface must be initialised first. An
// empty list gives the signature of a function without arguments.
Signature signature(std::initializer_list<char const*> names) {
    Signature ids(Library::getTempAlloc());
    for (char const* name : names) {
        ids.push_back(ReflectionInterface::getDatatypeManager()->getDatatypeID(name));
    }
    return ids;
}

// The result of the lookup is dereferenced at once, so the name must be one that the manager can
// resolve.
DatatypeBase& datatype(char const* name) {
    SharedPtr<Datatype::DatatypeManager> const& manager = ReflectionInterface::getDatatypeManager();
    return *manager->getDatatype(manager->getDatatypeID(name));
}

void BM_GetLengthByID(benchmark::State& state) {
    DatatypeBase& vec3f = datatype("Vec3f");
    Signature none = signature({});
    // Looked up once, before the loop, so that the timed part holds the call by ID and not the
    // search by name and signature.
    FunctionID id = vec3f.getFunctionID("GetLength", none);
    FunctionArgumentList arguments(none, Library::getTempAlloc());
    Math::Vec3<float> vector(2, 3, 6);
    float length = 0;
    for (auto _ : state) {
        // The result is written through the first pointer and the object is passed by address. For
        // (2, 3, 6) the length is the square root of 4 + 9 + 36, which is 7.
        vec3f.callFunction(&length, id, &vector, arguments);
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_GetLengthDirect(benchmark::State& state) {
    Math::Vec3<float> vector(2, 3, 6);
    for (auto _ : state) {
        // Makes the compiler assume that the vector may have changed. Without it the length could
        // be worked out once, or at compile time, and the loop would time nothing.
        benchmark::DoNotOptimize(vector);
        float length = vector.getLength();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Element i holds the value i. Both GetElement benchmarks fill their container here, so they read
// the same data.
Container::Vector<int> numbers() {
    Container::Vector<int> container(Library::getTempAlloc());
    for (unsigned int i = 0; i < ELEMENTS; ++i) {
        container.push_back(static_cast<int>(i));
    }
    return container;
}

void BM_GetElementByID(benchmark::State& state) {
    DatatypeBase& integers = datatype("Container[Integer32]");
    Signature index = signature({"UnsignedInteger32"});
    FunctionID id = integers.getFunctionID("GetElement", index);
    FunctionArgumentList arguments(index, Library::getTempAlloc());
    // Points into the argument list's own storage. Writing through it changes the index for the
    // next call, so one list serves the whole loop and building it is not timed.
    unsigned int* slot = static_cast<unsigned int*>(arguments.getValuePtr(0));
    Container::Vector<int> container = numbers();
    unsigned int i = 0;
    int element = 0;
    for (auto _ : state) {
        *slot = i++ & (ELEMENTS - 1);
        integers.callFunction(&element, id, &container, arguments);
        benchmark::DoNotOptimize(element);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_GetElementDirect(benchmark::State& state) {
    Container::Vector<int> container = numbers();
    unsigned int i = 0;
    for (auto _ : state) {
        // Uses the same masked index sequence as the run by ID, so both walk the container in the
        // same order.
        int element = BoundFunctions::ContainerFunctions<int>::getElement(container, i++ & (ELEMENTS - 1));
        benchmark::DoNotOptimize(element);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// A host-style function: bound without object through its own invoker, as the control
// library binds the host's functions.
int add(int a, int b) {
    return a + b;
}
typedef int (*BinaryFunction)(int, int);

// Unpacks the argument list for a BinaryFunction. Only the number of arguments is checked; both
// values are read as int, so the list must have been made for two Integer32. The object pointer is
// ignored.
bool invokeAdd(void* result, Function::CFunction* function, void*, FunctionArgumentList const& arguments) {
    if (arguments.size() != 2) {
        return false;
    }
    BinaryFunction target;
    // The stored bytes are those of a function pointer, which bindAdd hands over by address and
    // size. Copying them out avoids reading the storage through a pointer of another type.
    std::memcpy(&target, function->mFunction, sizeof(target));
    int sum = target(*static_cast<int*>(arguments.getValuePtr(0)), *static_cast<int*>(arguments.getValuePtr(1)));
    // A caller may pass null to drop the result; the target has been called by then and the
    // invoker still reports success.
    if (result != nullptr) {
        *static_cast<int*>(result) = sum;
    }
    return true;
}

class HostRegistrar : public Function::FunctionRegistrar {
public:
    using FunctionRegistrar::FunctionRegistrar;
    FunctionID bindAdd() {
        BinaryFunction target = &add;
        // Three types are listed for a function of two parameters because the result counts too.
        // The list passed at call time holds the two arguments alone, which is the count invokeAdd
        // tests for.
        return internalRegister("Add", &invokeAdd, &invokeAdd, nullptr, 0, &target, sizeof(target),
                                signature({"Integer32", "Integer32", "Integer32"}));
    }
};

void BM_HostFunctionByID(benchmark::State& state) {
    HostRegistrar registrar(Library::getTempAlloc());
    FunctionID id = registrar.bindAdd();
    FunctionArgumentList arguments(signature({"Integer32", "Integer32"}), Library::getTempAlloc());
    // The first argument is rewritten before each call, while the second stays 1 for the whole
    // run.
    int* a = static_cast<int*>(arguments.getValuePtr(0));
    *static_cast<int*>(arguments.getValuePtr(1)) = 1;
    int sum = 0;
    for (auto _ : state) {
        *a = sum;
        // The sum becomes the next call's first argument, giving 0 + 1 = 1, then 1 + 1 = 2, so
        // each call has to wait for the one before. The object is null because the function is
        // bound without one.
        registrar.callFunction(&sum, id, nullptr, arguments);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_HostFunctionDirect(benchmark::State& state) {
    BinaryFunction target = &add;
    // Starts at 0 and feeds each sum into the next call, the same chain of dependent calls as in
    // BM_HostFunctionByID.
    int sum = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(target);  // called through the pointer, as the invoker does
        sum = target(sum, 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The function names double as benchmark names, and main repeats them as strings for the ratios,
// so a renamed function must be renamed there too.
BENCHMARK(BM_GetLengthByID)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_GetLengthDirect)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_GetElementByID)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_GetElementDirect)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_HostFunctionByID)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_HostFunctionDirect)->Repetitions(VeskBench::ROUNDS);

/// The reflection layer started for the whole run, with the 42 built-in datatypes.
class ReflectionLayer {
public:
    // The manager is allocated from the common library's global allocator, so a CommonLibrary must
    // already be alive.
    ReflectionLayer() {
        ReflectionInterface::init(SharedPtr<Datatype::DatatypeManager>(
            new (Interface::getGlobalAllocator()) Datatype::DatatypeManager()));
    }
    ~ReflectionLayer() { ReflectionInterface::close(); }
    // A copy would close the reflection layer a second time when destroyed.
    ReflectionLayer(ReflectionLayer const&) = delete;
    ReflectionLayer& operator=(ReflectionLayer const&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
    if (!VeskBench::readFlags(argc, argv)) {
        return 1;
    }
    // The order of these locals matters: they are destroyed in reverse, so the reflection layer
    // closes while the common library is still started.
    VeskBench::CommonLibrary common;
    ReflectionLayer reflection;
    VeskBench::RatioReporter reporter;
    int result = VeskBench::runBenchmarks(&reporter);
    // The ratios come after the run because each needs the times of two benchmarks. The call by ID
    // is named first and the yardstick second: 20 ns against 5 ns would give 4.
    reporter.printTimeRatio("GetLength of Vec3f", "BM_GetLengthByID", "BM_GetLengthDirect");
    reporter.printTimeRatio("GetElement of Container[Integer32]", "BM_GetElementByID", "BM_GetElementDirect");
    reporter.printTimeRatio("host function int(int, int)", "BM_HostFunctionByID", "BM_HostFunctionDirect");
    return result;
}
