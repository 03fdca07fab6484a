// Evaluating parsed formulas: four formulas read from XML once by Expression::parse, then
// evaluated over fixed variable values held by the accessor:
//   Arithmetic   ((a + b) * c - d) / e over five Float variables
//   Comparisons  (i < 10 and f > 0.5) or (j == 3 and g <= 2) over Integer32 and Float variables
//   HostCall     Mix(a, b), a host function of two Float arguments declared and registered
//                with the registrar the accessor gives (a * 0.25 + b * 0.75)
//   MemberCall   "GetLength" of a Vec2f variable
// next to muparser (when it was found at configure time) on the same expressions and values:
// the host function as a callback, the length as sqrt(x*x+y*y). Each benchmark runs
// VeskBench::ROUNDS times; the run ends with the ratios of the medians, evaluations per
// second of the kit over muparser's (above 1: the kit evaluates faster).
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/functionenvironment.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/formula/mathvaluetypeidholder.h>
#include <vesk/common/parser/formula/typedmathvalue.h>
#include <vesk/common/parser/formula/variableaccessor.h>
#include <vesk/common/parser/formula/variablemathvalue.h>
#include <vesk/common/parser/formula/variableresolver.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include <benchmark/benchmark.h>

#include "support/benchmain.h"
#include "support/ratioreporter.h"

#ifdef VESK_BENCH_WITH_MUPARSER
#include <muParser.h>
#endif

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using Parser::XML::XMLNodeElements;
using Reflection::Datatype::DatatypeID;
using Reflection::Datatype::DatatypeManager;
using Reflection::Function::CFunction;
using Reflection::Function::FunctionArgumentList;
using Reflection::Function::FunctionDeclarationManager;
using Reflection::Function::FunctionRegistrar;
using Reflection::ReflectionInterface;

namespace {

// The variables' values: a b c d e f g as Float, i j as Integer32, the Vec2f (x, y).
float const FLOATS[] = {1.5f, 2.25f, 3.0f, 0.75f, 1.25f, 0.625f, 1.875f};
int const INTEGERS[] = {7, 3};
// With 3 and 4 the vector's length is exactly 5, the value both the member call and the muparser
// square root arrive at.
float const VEC_X = 3.0f;
float const VEC_Y = 4.0f;

// Shared by both sides: invokeMix calls it for the kit and muMix for muparser, so the two host
// calls do the same float arithmetic. For a = 1.5 and b = 2.25 it gives 0.375 + 1.6875 = 2.0625.
float mix(float a, float b) {
    return a * 0.25f + b * 0.75f;
}

/// The evaluation context: the variables' storage and the registrar of the host functions.
class BenchAccessor : public VariableAccessor {
public:
    // Copies the constants into members because the variables hand out writable pointers into this
    // object. The loop bound must match the length of both FLOATS and floats.
    explicit BenchAccessor(FunctionRegistrar* registrar) : vec(VEC_X, VEC_Y), mRegistrar(registrar) {
        for (unsigned int i = 0; i < 7; ++i) {
            floats[i] = FLOATS[i];
        }
        ints[0] = INTEGERS[0];
        ints[1] = INTEGERS[1];
    }
    FunctionRegistrar* getFunctionRegistrar() const override { return mRegistrar; }

    // A variable's id indexes these arrays directly and without a range check: 0 to 6 for Float, 0
    // or 1 for Integer32.
    float floats[7];
    int ints[2];
    Math::Vec2<float> vec;

private:
    // Not owned: the registrar has to outlive the accessor, which Formulas ensures by declaring it
    // earlier.
    FunctionRegistrar* mRegistrar;
};

/// A Float or Integer32 variable: slot `id` of the accessor's array of its type.
template <class T>
class BenchVariable : public VariableMathValue<T> {
public:
    // Holds just the slot number, not a pointer to the value; the storage is found anew through
    // the accessor on each evaluation, so one parsed formula can be evaluated over different
    // accessors.
    explicit BenchVariable(unsigned int id) : mID(id) {}
    void getTypedValue(T& result, VariableAccessor* accessor) override { result = slots(accessor)[mID]; }
    bool isReferenceValue() const override { return true; }
    // Points into the accessor's own array, so the reference stays valid as long as that accessor
    // does, and a write through it changes the variable.
    void* getValueReference(VariableAccessor* accessor) override { return &slots(accessor)[mID]; }
    MathValue* clone() override { return new (this->getAllocatorOrTemp()) BenchVariable(mID); }
    // The class test has to come first: the cast to BenchVariable is valid only for a node of the
    // same instantiation, and Float slot 0 must not equal Integer32 slot 0.
    bool isEqual(MathValue* other) override {
        return this->isSameClass(other) && static_cast<BenchVariable*>(other)->mID == mID;
    }
    unsigned int getTypeID() override { return MathValueTypeIDHolder::getClassID(mClassID); }
    unsigned int getVariableAccessID() override { return mID; }

private:
    // Has no general definition, only the two specialisations below. Using the template with
    // another type therefore fails at link time until a specialisation picks an array for it.
    static T* slots(VariableAccessor* accessor);

    unsigned int mID;
    // Being a static member of a template, this exists once per instantiation, so the float and
    // int variables have separate class IDs.
    static inline std::atomic<unsigned int> mClassID{MathValueTypeIDHolder::NO_CLASS_ID};
};

// The specialisations must stand before the first code that instantiates the class, which is
// BenchResolver. Their static_cast is unchecked: formulas holding these variables may be evaluated
// only with a BenchAccessor.
template <>
float* BenchVariable<float>::slots(VariableAccessor* accessor) {
    return static_cast<BenchAccessor*>(accessor)->floats;
}
template <>
int* BenchVariable<int>::slots(VariableAccessor* accessor) {
    return static_cast<BenchAccessor*>(accessor)->ints;
}

/// The Vec2f variable, an untyped node the member call works on in place.
class BenchVectorVariable : public MathValue {
public:
    // The datatype ID is passed in because it is looked up by name at run time, when the resolver
    // reads the node.
    explicit BenchVectorVariable(DatatypeID datatype) : mDatatype(datatype) {}
    DatatypeID getDatatypeID() override { return mDatatype; }
    bool isConstant() override { return false; }
    // The caller's buffer must be a constructed Vec2 of float, since the value is assigned through
    // the untyped pointer.
    void getValue(void* result, VariableAccessor* accessor) override {
        *static_cast<Math::Vec2<float>*>(result) = static_cast<BenchAccessor*>(accessor)->vec;
    }
    bool isReferenceValue() const override { return true; }
    void* getValueReference(VariableAccessor* accessor) override { return &static_cast<BenchAccessor*>(accessor)->vec; }
    MathValue* clone() override { return new (getAllocatorOrTemp()) BenchVectorVariable(mDatatype); }
    // The accessor has a single vector, so two nodes of this class always mean the same variable
    // and there is no slot to compare.
    bool isEqual(MathValue* other) override { return isSameClass(other); }
    unsigned int getTypeID() override { return MathValueTypeIDHolder::getClassID(mClassID); }

private:
    DatatypeID mDatatype;
    static inline std::atomic<unsigned int> mClassID{MathValueTypeIDHolder::NO_CLASS_ID};
};

// Turns the variable elements written by variable() into nodes that read from BenchAccessor.
// Constants and custom values get a null pointer, as the formulas here use neither.
class BenchResolver : public VariableResolver {
public:
    MathValue* resolveVariable(XMLNodeElements* node, Expression::ErrorMsg&) override {
        DatatypeManager& manager = *ReflectionInterface::getDatatypeManager();
        DatatypeID datatype = manager.getDatatypeID(node->getAttributeString("datatype"));
        // Starts at 0 so that the slot has a defined value before the attribute is read into it.
        unsigned int id = 0;
        node->getAttributeUInt32(id, "id");
        SharedPtr<Memory::Allocator> const& allocator = Library::getTempAlloc();
        if (datatype == manager.getDatatypeID("Float")) {
            return new (allocator) BenchVariable<float>(id);
        }
        if (datatype == manager.getDatatypeID("Integer32")) {
            return new (allocator) BenchVariable<int>(id);
        }
        // Every datatype other than Float and Integer32 ends here, and the id is dropped. This
        // fits only Vec2f, the one other type the formulas use; a further type needs its own
        // branch above.
        return new (allocator) BenchVectorVariable(datatype);
    }
    MathValue* resolveConstant(XMLNodeElements*, Expression::ErrorMsg&) override { return nullptr; }
    MathValue* createCustomMathValue(XMLNodeElements*, FunctionEnvironment*, Expression::ErrorMsg&) override {
        return nullptr;
    }
};

// The bridge from the kit's untyped call to mix(). The count is checked before any argument is
// read, and the pointers are then taken as float without a type check, relying on the signature
// given in bindMix. A null result pointer means the value is computed but not stored.
bool invokeMix(void* result, CFunction*, void*, FunctionArgumentList const& arguments) {
    if (arguments.size() != 2) {
        return false;
    }
    float value = mix(*static_cast<float*>(arguments.getValuePtr(0)), *static_cast<float*>(arguments.getValuePtr(1)));
    if (result != nullptr) {
        *static_cast<float*>(result) = value;
    }
    return true;
}

class BenchRegistrar : public FunctionRegistrar {
public:
    using FunctionRegistrar::FunctionRegistrar;
    // Must run before a formula that names Mix is parsed; the Formulas constructor calls it first.
    void bindMix() {
        DatatypeID floatID = ReflectionInterface::getDatatypeManager()->getDatatypeID("Float");
        Signature signature(Library::getTempAlloc());
        // Three Float entries cover Mix's one result and two arguments. As they are all the same
        // type, their order does not matter here.
        signature.assign(3, floatID);
        // Static so that the address passed below remains valid after this method returns.
        static int const blob = 0;
        internalRegister("Mix", &invokeMix, &invokeMix, nullptr, 0, &blob, sizeof(blob), signature);
    }
};

// The tag is the role the parent element expects, such as lhs, rhs, argument or value, while the
// id becomes the accessor slot. For example, Float with id 5 is f, whose value is 0.625.
std::string variable(char const* tag, char const* datatype, unsigned int id) {
    return std::string("<") + tag + " datatype=\"" + datatype + "\" expressiontype=\"variable\" id=\"" +
           std::to_string(id) + "\"/>";
}
// The text is inserted without XML escaping, so it must hold no markup characters; the callers
// pass plain numbers.
std::string value(char const* tag, char const* datatype, char const* text) {
    return std::string("<") + tag + " datatype=\"" + datatype + "\" expressiontype=\"value\"><value>" + text +
           "</value></" + tag + ">";
}
// The datatype is that of the result, not of the operands: "smaller" is Boolean although it
// compares two Integer32 values. The operands are finished XML strings whose own tags must be lhs
// and rhs, which lets calls nest to any depth.
std::string binary(char const* tag, char const* datatype, char const* operation, std::string const& lhs,
                   std::string const& rhs) {
    return std::string("<") + tag + " datatype=\"" + datatype + "\" expressiontype=\"binaryoperator\" operatortype=\"" +
           operation + "\">" + lhs + rhs + "</" + tag + ">";
}

/// The reflection layer started while it lives.
struct ReflectionLayer {
    ReflectionLayer() {
        // Needed before any datatype can be looked up by name, so this object has to be
        // constructed before the registrar and the formulas.
        ReflectionInterface::init(SharedPtr<DatatypeManager>(new (Interface::getGlobalAllocator()) DatatypeManager()));
    }
    ~ReflectionLayer() { ReflectionInterface::close(); }
};

/// The reflection layer, the host function and the four parsed formulas, for as long as the
/// object lives (inside the started common library).
class Formulas {
public:
    // Members are initialised in the order of their declaration, so mLayer starts the reflection
    // layer before the declaration manager and the registrar are made, though it is not listed
    // here.
    Formulas()
        : mDeclarations(new (Interface::getGlobalAllocator()) FunctionDeclarationManager("bench")),
          mRegistrar(mDeclarations, Interface::getGlobalAllocator()),
          accessor(&mRegistrar) {
        mRegistrar.bindMix();
        // Built from the outside in, the division being the root. With the fixed values: (1.5 +
        // 2.25) * 3 = 11.25, less 0.75 is 10.5, divided by 1.25 gives 8.4.
        arithmetic = parse<float>(binary(
            "c", "Float", "div",
            binary("lhs", "Float", "sub",
                   binary("lhs", "Float", "mul",
                          binary("lhs", "Float", "add", variable("lhs", "Float", 0), variable("rhs", "Float", 1)),
                          variable("rhs", "Float", 2)),
                   variable("rhs", "Float", 3)),
            variable("rhs", "Float", 4)));
        // Ids count per type: Integer32 0 and 1 are i and j, Float 5 and 6 are f and g. Here 7 <
        // 10 and 0.625 > 0.5 both hold, so the left side alone makes the result true.
        comparisons = parse<bool>(binary(
            "c", "Boolean", "or",
            binary("lhs", "Boolean", "and",
                   binary("lhs", "Boolean", "smaller", variable("lhs", "Integer32", 0), value("rhs", "Integer32", "10")),
                   binary("rhs", "Boolean", "greater", variable("lhs", "Float", 5), value("rhs", "Float", "0.5"))),
            binary("rhs", "Boolean", "and",
                   binary("lhs", "Boolean", "equal", variable("lhs", "Integer32", 1), value("rhs", "Integer32", "3")),
                   binary("rhs", "Boolean", "smallerequal", variable("lhs", "Float", 6), value("rhs", "Float", "2")))));
        hostCall = parse<float>("<c datatype=\"Float\" expressiontype=\"function\"><functionname>Mix</functionname>"
                                "<argumentlist>" +
                                variable("argument", "Float", 0) + variable("argument", "Float", 1) +
                                "</argumentlist></c>");
        memberCall = parse<float>("<c datatype=\"Float\" expressiontype=\"memberfunction\">" +
                                  variable("value", "Vec2f", 0) +
                                  "<functionname>GetLength</functionname><argumentlist/></c>");
    }
    // The formulas are deleted in the body, before the members are destroyed, so the registrar,
    // the declarations and the reflection layer still exist while the nodes go.
    ~Formulas() {
        delete arithmetic;
        delete comparisons;
        delete hostCall;
        delete memberCall;
    }
    // The object owns its formulas through raw pointers; a copy would delete them twice.
    Formulas(Formulas const&) = delete;
    Formulas& operator=(Formulas const&) = delete;

    TypedMathValue<float>* arithmetic;
    TypedMathValue<bool>* comparisons;
    TypedMathValue<float>* hostCall;
    TypedMathValue<float>* memberCall;

private:
    template <class T>
    TypedMathValue<T>* parse(std::string const& xml) {
        // The formula is wrapped in an outer element, then copied to a vector to give the parser a
        // writable buffer. That buffer carries no terminating zero, so its size is passed along.
        std::string document = "<formula>" + xml + "</formula>";
        std::vector<char> text(document.begin(), document.end());
        Parser::XML::XMLParser parser;
        XMLNodeElements* root = parser.parseBuffer(text.data(), static_cast<unsigned int>(text.size()), false);
        BenchResolver resolver;
        FunctionEnvironment environment(mDeclarations, &mRegistrar, Library::getTempAlloc());
        MathValue* formula = Expression::parse(static_cast<XMLNodeElements*>(root->getNextNode()), &resolver,
                                               &environment, Library::getTempAlloc());
        // Stops the whole program, since a benchmark would otherwise evaluate through a null
        // pointer.
        if (formula == nullptr) {
            std::fprintf(stderr, "a benchmark formula did not parse\n");
            std::abort();
        }
        // Unchecked: T must match the datatype written on the outermost element, float for Float
        // and bool for Boolean.
        return static_cast<TypedMathValue<T>*>(formula);
    }

    // The order of these members matters. They are destroyed in reverse, so the accessor goes
    // first and the reflection layer last, after everything that depends on it.
    ReflectionLayer mLayer;
    SharedPtr<FunctionDeclarationManager> mDeclarations;
    BenchRegistrar mRegistrar;

public:
    BenchAccessor accessor;
};

// Lets the benchmark functions, which receive only their state, reach the formulas. It owns
// nothing and is set by main just while the formulas live.
Formulas* gFormulas = nullptr;

// Times evaluation alone, as parsing was done in the Formulas constructor. One iteration is one
// evaluation, so items per second reads as evaluations per second.
template <class T>
void evaluate(benchmark::State& state, TypedMathValue<T>* formula) {
    T result = T();
    for (auto _ : state) {
        formula->getTypedValue(result, &gFormulas->accessor);
        // Keeps the compiler from dropping an evaluation whose result nobody reads.
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_KitArithmetic(benchmark::State& state) {
    evaluate(state, gFormulas->arithmetic);
}
void BM_KitComparisons(benchmark::State& state) {
    evaluate(state, gFormulas->comparisons);
}
void BM_KitHostCall(benchmark::State& state) {
    evaluate(state, gFormulas->hostCall);
}
void BM_KitMemberCall(benchmark::State& state) {
    evaluate(state, gFormulas->memberCall);
}
// Registration happens during static initialisation, when gFormulas is still null; the functions
// read it only once main runs them.
BENCHMARK(BM_KitArithmetic)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_KitComparisons)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_KitHostCall)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_KitMemberCall)->Repetitions(VeskBench::ROUNDS);

#ifdef VESK_BENCH_WITH_MUPARSER

// Narrows to float so that the callback runs the very same mix() as the kit's host call.
double muMix(double a, double b) {
    return mix(static_cast<float>(a), static_cast<float>(b));
}

/// muparser over the same values, as doubles (its value type).
void evaluateMuparser(benchmark::State& state, char const* expression) {
    // muparser keeps the addresses of its variables, not their values, so these locals are
    // declared before the parser and outlive it.
    double vars[7];
    for (unsigned int i = 0; i < 7; ++i) {
        vars[i] = FLOATS[i];
    }
    double i = INTEGERS[0];
    double j = INTEGERS[1];
    double x = VEC_X;
    double y = VEC_Y;
    mu::Parser parser;
    char const* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    // The names follow the order of FLOATS, so "f" is bound to slot 5 just as in the kit's
    // formula.
    for (unsigned int k = 0; k < 7; ++k) {
        parser.DefineVar(names[k], &vars[k]);
    }
    parser.DefineVar("i", &i);
    parser.DefineVar("j", &j);
    parser.DefineVar("x", &x);
    parser.DefineVar("y", &y);
    parser.DefineFun("mix", &muMix);
    parser.SetExpr(expression);
    // muparser parses the expression on its first evaluation; doing that here keeps it out of the
    // timed loop.
    double result = parser.Eval();
    for (auto _ : state) {
        result = parser.Eval();
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MuparserArithmetic(benchmark::State& state) {
    evaluateMuparser(state, "((a + b) * c - d) / e");
}
void BM_MuparserComparisons(benchmark::State& state) {
    evaluateMuparser(state, "(i < 10 && f > 0.5) || (j == 3 && g <= 2)");
}
void BM_MuparserHostCall(benchmark::State& state) {
    evaluateMuparser(state, "mix(a, b)");
}
void BM_MuparserMemberCall(benchmark::State& state) {
    evaluateMuparser(state, "sqrt(x*x+y*y)");
}
// The part of each name after BM_Muparser must equal the part after BM_Kit, because main pairs the
// results by that suffix.
BENCHMARK(BM_MuparserArithmetic)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_MuparserComparisons)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_MuparserHostCall)->Repetitions(VeskBench::ROUNDS);
BENCHMARK(BM_MuparserMemberCall)->Repetitions(VeskBench::ROUNDS);

#endif

}  // namespace

int main(int argc, char** argv) {
    if (!VeskBench::readFlags(argc, argv)) {
        return 1;
    }
    // Declared outside the block below, so the common library is still up when the formulas are
    // destroyed.
    VeskBench::CommonLibrary common;
    int result = 0;
    {
        Formulas formulas;
        gFormulas = &formulas;
        VeskBench::RatioReporter reporter;
        result = VeskBench::runBenchmarks(&reporter);
#ifdef VESK_BENCH_WITH_MUPARSER
        char const* const names[] = {"Arithmetic", "Comparisons", "HostCall", "MemberCall"};
        for (char const* name : names) {
            double timeRatio = 0;
            // A pair without a ratio, as when a filter leaves out one side, prints nothing. The
            // ratio is of times, kit over peer, so its inverse compares speeds: 0.5 prints as
            // 2.00.
            if (reporter.timeRatio(std::string("BM_Kit") + name, std::string("BM_Muparser") + name, timeRatio)) {
                std::printf("%s, muparser: evaluations per second kit / peer = %.2f\n", name, 1.0 / timeRatio);
            }
        }
#else
        std::printf("muparser not found at build time: no comparison\n");
#endif
        gFormulas = nullptr;
    }
    return result;
}
