/*
 * Finds the built-in type that belongs to the given ID, walks the function declarations of its
 * datatype and joins them into one line of text. The visitor supplies the C++ type that the cast
 * to the datatype needs, and a map between the walk and the joining puts the entries in order. An
 * ID outside the built-in range gives an empty text.
 */
#ifndef VESK_TESTS_COMMON_REFLECTION_SUPPORT_BOUNDFUNCTIONLIST_H
#define VESK_TESTS_COMMON_REFLECTION_SUPPORT_BOUNDFUNCTIONLIST_H

// The functions declared for a built-in datatype, in FunctionID order, as one compact text:
//
//     VeskTest::boundFunctionList(*layer.manager, 11)
//     // "0 GetComponent Float(UnsignedInteger32) | 1 SetComponent void(UnsignedInteger32,Float) | ..."

#include "common/reflection/support/builtintypes.h"

#include <vesk/common/reflection/datatype/datatype.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/function/functiondeclarationmanager.h>

#include <map>
#include <string>

namespace VeskTest {

inline std::string boundFunctionList(VESK::Common::Reflection::Datatype::DatatypeManager& manager, unsigned int id) {
    using namespace VESK::Common::Reflection;
    std::map<unsigned int, std::string> byID;
    forEachBuiltInType([&](auto type, unsigned int typeID, char const*) {
        typedef typename decltype(type)::Type T;
        // The visitor runs for each built-in type, because T must be known at compile time; the
        // other types drop out here.
        if (typeID != id) {
            return;
        }
        Datatype::DatatypeBase* datatype = manager.getDatatype(Datatype::DatatypeID(id));
        Function::FunctionRegistrar& registrar = static_cast<Datatype::Datatype<T>*>(datatype)->getFunctionRegistrar();
        Function::FunctionDeclarationManager::Signature signature(manager.getMemoryAllocator());
        for (auto it = registrar.getFunctionDeclarations()->getFunctionIterator(); !it.reachedEnd(); ++it) {
            it.getFullSignature(signature);
            std::string text = it.getFunctionName().getCString();
            for (size_t i = 0; i < signature.size(); ++i) {
                std::string name = signature[i] == Datatype::VOID_DATATYPE_ID
                                       ? "void"
                                       : manager.getDatatypeName(signature[i]).getCString();
                // Entry 0 of a signature is the return type and the arguments follow: {Float,
                // UnsignedInteger32} becomes " Float", then "(UnsignedInteger32", and the closing
                // bracket is added below.
                text += (i == 0 ? " " : i == 1 ? "(" : ",") + name;
            }
            text += signature.size() == 1 ? "()" : ")";
            byID[GetIDWrapperValue(it.getFunctionID())] = text;
        }
    });
    std::string list;
    for (auto const& entry : byID) {
        list += (list.empty() ? "" : " | ") + std::to_string(entry.first) + " " + entry.second;
    }
    return list;
}

}  // namespace VeskTest

#endif
