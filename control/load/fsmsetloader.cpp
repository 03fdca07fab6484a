/*
 * Turns one parsed set document into entries of the manager's tables. load checks the root
 * element, name and version, measures the whole tree against the budgets, and then hands over to
 * parseFSMSet, which appends the set record, reads the function declarations and gives each "fsm"
 * element to an FSMLoader. Set and FSM IDs are positions in the manager's vectors, so an ID is
 * taken from the size just before the matching push, and entries are removed from the end. The
 * declarations come before the FSMs because the formulas of the FSMs are parsed with them.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/parser/xml/xmltreereader.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/control/fsmmanager.h>

#include "fsm/fsm.h"
#include "fsmset.h"
#include "load/fsmloader.h"
#include "load/fsmsetbudget.h"
#include "load/fsmsetloader.h"

#include <cstring>
#include <memory>

namespace VESK {
namespace Control {

using Common::BasicString;
using Common::SharedPtr;
using Common::Parser::XML::XMLNodeElements;
using Common::Reflection::Datatype::DatatypeID;
using Common::Reflection::Function::FunctionDeclarationManager;
using Common::Reflection::Function::FunctionID;
namespace XMLTreeReader = Common::Parser::XML::XMLTreeReader;

FSMSetLoader::FSMSetLoader(FSMManager& manager) : mManager(manager) {}

FSMSetID FSMSetLoader::load(Common::IO::Stream* stream) {
    // Held by a unique_ptr so that the early returns below, and an exception from parsing or from
    // the tables, release the parser.
    std::unique_ptr<Common::Parser::XML::XMLParser> parser(
        Common::Memory::checkedNew(new (mManager.getAllocatorOrTemp()) Common::Parser::XML::XMLParser()));
    XMLNodeElements* root = parser->parseStream(stream);
    if (std::strcmp(root->name, "fsmset") != 0) {
        VESK_ASSERT_ALWAYS("Rootnode has to be a \"fsmset\" node. file: " << stream->getName());
        return FSMManager::InvalidFSMSetID;
    }
    char const* name = root->getAttributeString("name");
    if (name == nullptr) {
        XMLTreeReader::PrintTagNameError(root, "name");
        return FSMManager::InvalidFSMSetID;
    }
    unsigned int version = 0;
    // A missing version counts as 0 and is reported as too old, 1 passes silently, 2 and above is
    // reported as too new. Neither report returns, so the load goes on with the document as it is.
    if (!root->getAttributeUInt32(version, "version") || version == 0) {
        VESK_ASSERT_ALWAYS("imported file format version is too old. please install the current version of "
                           "veskControl Creator and reexport all config files");
    } else if (version >= 2) {
        VESK_ASSERT_ALWAYS("imported file format version is too new. please install the current version of "
                           "veskControl library");
    }
    // Refused whole before anything is made: a small file can name huge tables. The budget
    // grows with the elements the document declares, not with its bytes, so that comments
    // and white space buy nothing.
    uint64_t const elements = countElements(root);
    // Both budgets come from the same element count, but each has its own manager setting, so one
    // can be fixed while the other is derived.
    FSMSetBudgets const budgets = {loadBudget(mManager.mStateBudget, elements),
                                   loadBudget(mManager.mSubFSMTableBudget, elements)};
    // The check leaves the cursors of the tree where they are, which the getNextElements loops
    // further down rely on to start at the first child.
    if (!fitsLoadBudgets(root, name, budgets)) {
        return FSMManager::InvalidFSMSetID;
    }
    // Equals the index that parseFSMSet's push_back fills: with three sets loaded the new ID is 3.
    // Nothing may be appended to mFSMSets between here and that push.
    FSMSetID const set(static_cast<uint32_t>(mManager.mFSMSets.size()));
    // The name is taken before the set is read: a reload re-points it, the old set stays.
    mManager.mFSMSetIDs[name] = set;
    // On false the caller gets the invalid ID, while the set record, its name entry and the FSMs
    // read so far stay in the tables.
    return parseFSMSet(root, set, name) ? set : FSMManager::InvalidFSMSetID;
}

bool FSMSetLoader::parseFSMSet(XMLNodeElements* root, FSMSetID setID, BasicString<char> const& name) {
    SharedPtr<Common::Memory::Allocator> const allocator = mManager.getAllocatorOrTemp();
    // The slot is made before the set, so a failing push has nothing to release, and a failing
    // allocation just takes the empty slot away again.
    mManager.mFSMSets.push_back(nullptr);
    try {
        // Every set's declarations are named after this placeholder, not after the set.
        mManager.mFSMSets.back() = Common::Memory::checkedNew(new (allocator) FSMSet("invalidSet"));
    } catch (...) {
        mManager.mFSMSets.pop_back();
        throw;
    }
    FSMSet& set = *mManager.mFSMSets.back();
    set.mName = name;
    // The result is ignored on purpose of the flow: FSMs are still read when the declarations stop
    // early, with the functions declared up to then.
    parseFunctionDeclarations(name, root, setID);
    for (XMLNodeElements* element = root->getNextElements("fsm"); element != nullptr;
         element = root->getNextElements("fsm")) {
        char const* fsmName = element->getAttributeString("name");
        if (fsmName == nullptr) {
            XMLTreeReader::PrintTagNameError(element, "name");
            return false;
        }
        // The first FSM of a name that loaded wins and later ones are skipped. One that failed had
        // its name erased by dropLastFSM, so a later element of the same name gets its chance.
        if (set.mFSMIDs.find(fsmName) != set.mFSMIDs.end()) {
            VESK_ASSERT_ALWAYS("FSM has double declaration: " << fsmName);
            continue;
        }
        FSMID const id(static_cast<uint32_t>(mManager.mFSMs.size()));
        // From this push to the end of the round the new FSM is the last entry, which dropLastFSM
        // needs. The ID is set after construction and before parsing, as FSMLoader expects.
        mManager.mFSMs.push_back(nullptr);
        bool parsed = false;
        try {
            set.mFSMIDs[fsmName] = id;
            mManager.mFSMs.back() = Common::Memory::checkedNew(new (allocator) FSM(fsmName, setID));
            mManager.mFSMs.back()->mID = id;
            parsed = FSMLoader(*mManager.mFSMs.back()).parse(element);
        } catch (...) {
            // The exception may come before the FSM exists. The slot is then still null and the
            // name perhaps not entered, and both the delete and the erase accept that.
            dropLastFSM(set, fsmName);
            throw;
        }
        if (!parsed) {
            // The set loads without it; the next FSM takes its ID.
            dropLastFSM(set, fsmName);
        }
    }
    return true;
}

// Works at the end of the table alone, since removing an entry further in would shift the IDs
// behind it. The name must be the one entered for that last FSM.
void FSMSetLoader::dropLastFSM(FSMSet& set, BasicString<char> const& name) {
    delete mManager.mFSMs.back();
    mManager.mFSMs.pop_back();
    set.mFSMIDs.erase(name);
}

bool FSMSetLoader::parseFunctionDeclarations(BasicString<char> const& setName, XMLNodeElements* root,
                                           FSMSetID setID) {
    FSMSet* set = mManager.findSet(setID);
    VESK_ASSERT_COND(set != nullptr, "GetIDWrapperValue(setID) < mManager.mFSMSets.size()", "invalid setID");
    if (set == nullptr) {
        return false;
    }
    SharedPtr<Common::Reflection::Datatype::DatatypeManager> const& datatypes =
        Common::Reflection::ReflectionInterface::getDatatypeManager();
    XMLNodeElements* functions = nullptr;
    // Missing datatypes end the reading without a report from here; the set then has no functions
    // from this file.
    if (datatypes.isNull() || !XMLTreeReader::ReadNodeElementsReq(functions, root, "functions")) {
        return false;
    }
    for (XMLNodeElements* function = functions->getNextElements("function"); function != nullptr;
         function = functions->getNextElements("function")) {
        char const* name = nullptr;
        if (!XMLTreeReader::readRequired(function, "name", name)) {
            return false;
        }
        char const* returnType = nullptr;
        if (!XMLTreeReader::readRequired(function, "returntype", returnType)) {
            return false;
        }
        DatatypeID const returnTypeID = datatypes->getDatatypeID(returnType);
        VESK_ASSERT(returnTypeID != DatatypeID(), "unknown datatype: \"" << returnType
                                                                         << "\" as returntype of function \"" << name
                                                                         << "\" in fsmset: \"" << setName << "\"");
        FunctionDeclarationManager::Signature signature(mManager.getAllocatorOrTemp());
        // Entry 0 is the return type and the argument types follow in document order: a function
        // returning A with types B and C gives A, B, C, and one without arguments gives A alone.
        signature.push_back(returnTypeID);
        XMLNodeElements* types = nullptr;
        if (!XMLTreeReader::ReadNodeElementsReq(types, function, "signature")) {
            return false;
        }
        char const* type = nullptr;
        // Each call moves on to the next "type" text, and the loop ends when there is none.
        while (types->getNextText(type, "type")) {
            DatatypeID const datatypeID = datatypes->getDatatypeID(type);
            VESK_ASSERT(datatypeID != DatatypeID(), "unknown datatype: \"" << type << "\" in signature of function \""
                                                                            << name << "\" in fsmset: \"" << setName
                                                                            << "\"");
            VESK_ASSERT_COND(datatypeID != Common::Reflection::Datatype::VOID_DATATYPE_ID,
                             "datatypeID != GET_DATATYPE_ID(void)",
                             "void is not a valid argumenttype. function \"" << name << "\" in fsmset: \""
                                                                             << setName << "\"");
            signature.push_back(datatypeID);
        }
        FunctionID const id = set->mFunctionDeclarations->createFunctionDeclaration(name, signature);
        // Integer32 and UnsignedInteger32 stand for each other: an existing declaration may
        // have been found with the other return type. It stays as it is.
        DatatypeID const existingReturnValueType = set->mFunctionDeclarations->getReturnValueType(id);
        VESK_ASSERT(existingReturnValueType == returnTypeID,
                    "function: \"" << name << "\" already exists with \""
                                   << datatypes->getDatatypeName(existingReturnValueType)
                                   << "\" as returnvalue type");
    }
    return true;
}
}  // namespace Control
}  // namespace VESK
