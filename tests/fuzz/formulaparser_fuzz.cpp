// Reads arbitrary bytes as an XML document and parses its root element as a formula (FSM
// conditions and the debugger's breakpoint conditions arrive this way), with a resolver whose
// variables hold values of their own and an environment with a few declared host functions,
// most of them registered. A formula that parses is evaluated, cloned, compared with its
// clone, merged, evaluated again and destroyed: no element tree may crash, hang, overread,
// recurse without bound or leak.

#include "fuzzsupport.h"

#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/functionenvironment.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/formula/mathvaluetypeidholder.h>
#include <vesk/common/parser/formula/variableaccessor.h>
#include <vesk/common/parser/formula/variablemathvalue.h>
#include <vesk/common/parser/formula/variableresolver.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/function/cfunction.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/reflection/reflectioninterface.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Parser::Formula;
using Parser::XML::XMLNodeElements;
using Reflection::Datatype::DatatypeBase;
using Reflection::Datatype::DatatypeID;
using Reflection::Datatype::DatatypeManager;
using Reflection::Function::CFunction;
using Reflection::Function::FunctionArgumentList;
using Reflection::Function::FunctionDeclarationManager;
using Reflection::Function::FunctionRegistrar;
using Reflection::ReflectionInterface;

namespace {

DatatypeManager& manager() {
    return *ReflectionInterface::getDatatypeManager();
}

DatatypeBase* datatypeOf(DatatypeID id) {
    return manager().getDatatype(id);
}

/// A variable of a typed datatype holding its own value (0, false).
template <class T>
class FuzzVariable : public VariableMathValue<T> {
public:
    explicit FuzzVariable(unsigned int id) : mID(id), mValue() {}
    void getTypedValue(T& result, VariableAccessor*) override { std::memcpy(&result, &mValue, sizeof(T)); }
    bool isReferenceValue() const override { return true; }
    void* getValueReference(VariableAccessor*) override { return &mValue; }
    void getContainingVariables(Container::Vector<unsigned int>& ids) const override { ids.push_back(mID); }
    void replaceVariableAccessID(unsigned int oldID, unsigned int newID) override {
        mID = mID == oldID ? newID : mID;
    }
    MathValue* clone() override { return new (this->getAllocatorOrTemp()) FuzzVariable(mID); }
    bool isEqual(MathValue* other) override {
        return this->isSameClass(other) && static_cast<FuzzVariable*>(other)->mID == mID;
    }
    unsigned int getTypeID() override { return MathValueTypeIDHolder::getClassID(mClassID); }
    unsigned int getVariableAccessID() override { return mID; }

private:
    unsigned int mID;
    T mValue;
    static inline std::atomic<unsigned int> mClassID{MathValueTypeIDHolder::NO_CLASS_ID};
};

/// A variable of any other datatype ("void" included, which has no value) holding its own
/// default value.
class FuzzUntypedVariable : public MathValue {
public:
    FuzzUntypedVariable(unsigned int id, DatatypeID datatype)
        : mID(id), mDatatypeID(datatype), mDatatype(datatypeOf(datatype)),
          mValue(mDatatype != nullptr ? mDatatype->createDefaultValue() : nullptr) {}
    ~FuzzUntypedVariable() override {
        if (mValue != nullptr) {
            mDatatype->deleteValue(mValue);
        }
    }
    DatatypeID getDatatypeID() override { return mDatatypeID; }
    bool isConstant() override { return false; }
    void getValue(void* result, VariableAccessor*) override {
        if (mValue != nullptr && result != nullptr) {
            mDatatype->assignValue(mValue, result);
        }
    }
    bool isReferenceValue() const override { return true; }
    void* getValueReference(VariableAccessor*) override { return mValue; }
    MathValue* clone() override { return new (getAllocatorOrTemp()) FuzzUntypedVariable(mID, mDatatypeID); }
    bool isEqual(MathValue* other) override {
        return isSameClass(other) && static_cast<FuzzUntypedVariable*>(other)->mID == mID;
    }
    unsigned int getTypeID() override { return MathValueTypeIDHolder::getClassID(mClassID); }

private:
    unsigned int mID;
    DatatypeID mDatatypeID;
    DatatypeBase* mDatatype;
    void* mValue;
    static inline std::atomic<unsigned int> mClassID{MathValueTypeIDHolder::NO_CLASS_ID};
};

class FuzzResolver : public VariableResolver {
public:
    MathValue* resolveVariable(XMLNodeElements* node, Expression::ErrorMsg&) override {
        // The parser has checked the datatype: it is registered, or "void".
        BasicString<char> name(node->getAttributeString("datatype"));
        Parser::XML::XMLParser::convertSpecialCharacters(name);
        DatatypeID datatype = manager().getDatatypeID(name);
        unsigned int id = 0;
        node->getAttributeUInt32(id, "id");
        SharedPtr<Memory::Allocator> const& allocator = Library::getTempAlloc();
        if (datatype == manager().getDatatypeID("Boolean")) {
            return new (allocator) FuzzVariable<bool>(id);
        }
        if (datatype == manager().getDatatypeID("UnsignedInteger32")) {
            return new (allocator) FuzzVariable<unsigned int>(id);
        }
        if (datatype == manager().getDatatypeID("Integer32")) {
            return new (allocator) FuzzVariable<int>(id);
        }
        if (datatype == manager().getDatatypeID("Integer64")) {
            return new (allocator) FuzzVariable<int64_t>(id);
        }
        if (datatype == manager().getDatatypeID("Float")) {
            return new (allocator) FuzzVariable<float>(id);
        }
        return new (allocator) FuzzUntypedVariable(id, datatype);
    }
    MathValue* resolveConstant(XMLNodeElements* node, Expression::ErrorMsg& errorMsg) override {
        return resolveVariable(node, errorMsg);
    }
    MathValue* createCustomMathValue(XMLNodeElements*, FunctionEnvironment*, Expression::ErrorMsg& errorMsg) override {
        errorMsg.mMessage = BasicString<char>("no custom expressions here");
        return nullptr;
    }
};

/// The host functions: each checks that every slot holds a value and leaves the result as it
/// was.
bool invokeHost(void*, CFunction*, void*, FunctionArgumentList const& arguments) {
    for (unsigned int i = 0; i < arguments.size(); ++i) {
        if (arguments.getValuePtr(i) == nullptr) {
            std::abort();  // a slot of the list always holds a value
        }
    }
    return true;
}

class FuzzRegistrar : public FunctionRegistrar {
public:
    using FunctionRegistrar::FunctionRegistrar;
    void bind(char const* name, std::initializer_list<char const*> types) {
        Signature signature(Library::getTempAlloc());
        for (char const* type : types) {
            signature.push_back(manager().getDatatypeID(type));
        }
        static int const blob = 0;
        internalRegister(name, &invokeHost, &invokeHost, nullptr, 0, &blob, sizeof(blob), signature);
    }
};

class FuzzAccessor : public VariableAccessor {
public:
    explicit FuzzAccessor(FunctionRegistrar* registrar) : mRegistrar(registrar) {}
    FunctionRegistrar* getFunctionRegistrar() const override { return mRegistrar; }

private:
    FunctionRegistrar* mRegistrar;
};

FuzzRegistrar* gRegistrar = nullptr;

// Evaluates `node` into a default value of its datatype; a node without a value (void)
// runs for its effect.
void evaluate(MathValue* node, FuzzAccessor& accessor) {
    DatatypeID datatype = node->getDatatypeID();
    if (datatype == Reflection::Datatype::VOID_DATATYPE_ID) {
        node->getValue(nullptr, &accessor);
        return;
    }
    DatatypeBase* object = datatypeOf(datatype);
    if (object == nullptr) {
        std::abort();  // every node the parser builds has a registered datatype or void
    }
    void* result = object->createDefaultValue();
    node->getValue(result, &accessor);
    object->deleteValue(result);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    ReflectionInterface::init(SharedPtr<DatatypeManager>(new (Interface::getGlobalAllocator()) DatatypeManager()));
    std::atexit([] { ReflectionInterface::close(); });  // runs before the library's close
    SharedPtr<FunctionDeclarationManager> declarations(
        new (Interface::getGlobalAllocator()) FunctionDeclarationManager("fuzz"));
    gRegistrar = new FuzzRegistrar(declarations, Interface::getGlobalAllocator());
    gRegistrar->bind("Add", {"Integer32", "Integer32", "Integer32"});
    gRegistrar->bind("Half", {"Float", "Float"});
    gRegistrar->bind("Flag", {"Boolean", "UnsignedInteger32"});
    gRegistrar->bind("Name", {"String"});
    gRegistrar->bind("Scale", {"Vec3f", "Vec3f", "Float"});
    gRegistrar->bind("Nothing", {"void", "Container[Integer32]"});
    // Declared, never registered: its calls parse, and the registrar refuses them.
    FunctionRegistrar::Signature unbound(Library::getTempAlloc());
    unbound.push_back(manager().getDatatypeID("Double"));
    unbound.push_back(manager().getDatatypeID("Integer32"));
    declarations->createFunctionDeclaration("Unbound", unbound);
    std::atexit([] { delete gRegistrar; });  // runs before the reflection layer closes
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size > 65536) {
        return 0;  // longer documents only repeat what short ones reach
    }
    // Exactly the input's bytes, nothing behind them: a read past the end is a finding.
    std::vector<char> buffer(data, data + size);
    Parser::XML::XMLParser* parser = new (Library::getTempAlloc()) Parser::XML::XMLParser();
    try {
        XMLNodeElements* root = parser->parseBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
        FuzzResolver resolver;
        FunctionEnvironment environment(gRegistrar->getFunctionDeclarations(), gRegistrar, Library::getTempAlloc());
        Expression::ErrorMsg errorMsg;
        MathValue* formula = Expression::parse(root, &resolver, &environment, Library::getTempAlloc(), errorMsg, true);
        if (formula != nullptr) {
            FuzzAccessor accessor(gRegistrar);
            evaluate(formula, accessor);
            MathValue* copy = formula->clone();
            if (copy != nullptr) {
                copy->isEqual(formula);
                formula->isEqual(copy);
                evaluate(copy, accessor);
                delete copy;
            }
            Container::Vector<unsigned int> ids(Library::getTempAlloc());
            formula->getContainingVariables(ids);
            formula->replaceVariableAccessID(0, 1);
            MathValue* merged = formula->merge();
            if (merged != nullptr) {
                delete formula;
                formula = merged;
            }
            evaluate(formula, accessor);
            delete formula;
        }
    }
    VESK_FUZZ_CATCH
    delete parser;
    return 0;
}
