#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/parser/xml/xmltreereader.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/control/fsmmanager.h>

#include "fsm/defaultfunctions.h"
#include "fsm/fsm.h"

#include <cstring>

namespace VESK {
namespace Control {

using Common::BasicString;
using Common::GetIDWrapperValue;
using Common::SharedPtr;
using Common::Parser::XML::XMLNode;
using Common::Parser::XML::XMLNodeElements;
using Common::Parser::XML::XMLParser;
using Common::Reflection::Datatype::DatatypeBase;
using Common::Reflection::Datatype::DatatypeID;
namespace XMLTreeReader = Common::Parser::XML::XMLTreeReader;

namespace {

// Frees a value made by a datatype on `allocator` when the scope ends.
class ValueGuard {
public:
    ValueGuard(DatatypeBase* datatype, void* value, SharedPtr<Common::Memory::Allocator> const& allocator)
        : mDatatype(datatype), mValue(value), mAllocator(allocator) {}
    ~ValueGuard() { mDatatype->deleteValue(mValue, mAllocator); }
    ValueGuard(ValueGuard const&) = delete;
    ValueGuard& operator=(ValueGuard const&) = delete;

private:
    DatatypeBase* mDatatype;
    void* mValue;
    SharedPtr<Common::Memory::Allocator> const& mAllocator;
};

// A text with the XML layer's character references decoded.
BasicString<char> decoded(char const* text) {
    BasicString<char> result(text);
    XMLParser::convertSpecialCharacters(result);
    return result;
}

FSMManager& manager() {
    return *FSMManager::getInstance();
}

}  // namespace

FSMState::FSMState(SharedPtr<Common::Memory::Allocator> const& allocator)
    : mEndStateIndex(-1),
      mTimeBasedTransitions(allocator),
      mDirectTransitions(NO_COLLECTION),
      mEventTransitions(EventCollections::allocator_type(allocator)) {}

FSM::SubFSMEntry::SubFSMEntry(SharedPtr<Common::Memory::Allocator> const& allocator)
    : mFSMID(),
      mExitDirectTransitions(allocator),
      mExitTimeBasedTransitions(allocator),
      mExitEventTransitions(allocator) {}

FSM::FSM(BasicString<char> const& name, FSMSetID set)
    : mName(name),
      mID(),
      mFSMSetID(set),
      mStartState(),
      mMemory(getAllocatorOrTemp()),
      mGlobalTransitions(EventCollections::allocator_type(getAllocatorOrTemp())),
      mSubFSMs(getAllocatorOrTemp()),
      mStateIDs(getAllocatorOrTemp()),
      mStates(getAllocatorOrTemp()),
      mEndStates(getAllocatorOrTemp()),
      mFunctionRegistrar(manager().getFunctionDeclarations(set), getAllocatorOrTemp()) {
    DefaultFunctions::registerAll(mFunctionRegistrar);
}

FSM::~FSM() {
    for (FSMState* state : mStates) {
        delete state;
    }
}

bool FSM::parse(XMLNodeElements* element) {
    mMemory.setFSMOwner(mID);
    element->initSearch();
    char const* name = element->getAttributeString("name");
    if (name == nullptr) {
        XMLTreeReader::PrintTagNameError(element, "name");
        return false;
    }
    mName = name;
    if (mID == FSMID()) {
        VESK_ASSERT(false, "own id unknown - unable to parse");
        return false;
    }
    // A variable handle keeps 16 bits of its FSM's ID.
    if (GetIDWrapperValue(mID) >= MAX_FSM_ID) {
        reportTooMany("fsms");
        return false;
    }
    if (!parseVariables(element) || !parseSubFSMs(element) || !parseStates(element) || !parseEvents(element)) {
        return false;
    }
    // The transitions are required; their content is not read yet.
    XMLNodeElements* transitions = nullptr;
    return XMLTreeReader::ReadNodeElementsReq(transitions, element, "transitions");
}

void FSM::reportTooMany(char const* what) const {
    VESK_ASSERT_ALWAYS("Error in parsing xml: too many " << what << " in fsm: " << mName);
}

bool FSM::parseVariables(XMLNodeElements* element) {
    XMLNodeElements* variables = nullptr;
    if (!XMLTreeReader::ReadNodeElementsOpt(variables, element, "variables")) {
        return true;
    }
    SharedPtr<Common::Reflection::Datatype::DatatypeManager> const& datatypes =
        Common::Reflection::ReflectionInterface::getDatatypeManager();
    SharedPtr<Common::Memory::Allocator> const allocator = getAllocatorOrTemp();
    for (XMLNode* variable = variables->getNextNode("variable"); variable != nullptr;
         variable = variables->getNextNode("variable")) {
        char const* name = variable->getAttributeString("name");
        if (name == nullptr) {
            XMLTreeReader::PrintTagNameError(variable, "name");
            return false;
        }
        char const* type = variable->getAttributeString("type");
        if (type == nullptr) {
            XMLTreeReader::PrintTagNameError(variable, "type");
            return false;
        }
        BasicString<char> const typeName = decoded(type);
        DatatypeID const datatypeID = datatypes.isNull() ? DatatypeID() : datatypes->getDatatypeID(typeName);
        DatatypeBase* datatype = datatypes.isNull() ? nullptr : datatypes->getDatatype(datatypeID);
        if (datatype == nullptr) {
            // Unknown, or "void": nothing can be made of it, so the variable is left out.
            VESK_ASSERT_COND(false, "datatypeID != DatatypeID() && datatypeID != GET_DATATYPE_ID(void)",
                             "unknown/invalid datatype: " << typeName);
            continue;
        }
        void* value = variable->isEmpty() ? datatype->createDefaultValue(allocator)
                                          : datatype->parseValue(decoded(variable->text), allocator);
        if (value == nullptr) {
            continue;  // a datatype without text form, reported by parseValue
        }
        ValueGuard guard(datatype, value, allocator);
        if (!mMemory.existsID(name) && mMemory.getNumVariables() >= FSMMemory::MAX_VARIABLES) {
            reportTooMany("variables");
            return false;
        }
        // A repeated name keeps the first variable.
        mMemory.addValue(name, value, datatypeID);
    }
    return true;
}

bool FSM::parseSubFSMs(XMLNodeElements* element) {
    XMLNodeElements* subFSMs = nullptr;
    if (!XMLTreeReader::ReadNodeElementsOpt(subFSMs, element, "subfsms")) {
        return true;
    }
    // The list is the run of "fsm" elements with text at the cursor.
    while (!subFSMs->atLastNode() && (*subFSMs->searchPos)->type == XMLNode::NODETYPE_TEXT &&
           std::strcmp((*subFSMs->searchPos)->name, "fsm") == 0) {
        XMLNode* reference = subFSMs->getNextNode("fsm");
        unsigned int index = 0;
        if (!reference->getAttributeUInt32(index, "id")) {
            XMLTreeReader::PrintAttribNameError(reference, "id");
            return false;
        }
        if (index >= MAX_SUBFSM_INDEX) {
            VESK_ASSERT_ALWAYS("Error in parsing xml: subfsm id " << index << " is too large in fsm: " << mName);
            return false;
        }
        // Only a complete FSM can be entered: one read before this one.
        FSMID const subFSM = manager().getFSMID(mFSMSetID, reference->text);
        if (subFSM == FSMID() || subFSM == mID || manager().getFSM(subFSM) == nullptr) {
            VESK_ASSERT_ALWAYS("Error in parsing xml: subfsm " << reference->text
                                                               << " is not defined before fsm: " << mName);
            return false;
        }
        if (!addSubFSM(index, subFSM)) {
            reportTooMany("variables");
            return false;
        }
    }
    return true;
}

bool FSM::addSubFSM(uint32_t index, FSMID subFSM) {
    SharedPtr<Common::Memory::Allocator> const allocator = getAllocatorOrTemp();
    if (index >= mSubFSMs.size()) {
        mSubFSMs.resize(index + 1, SubFSMEntry(allocator));
    } else {
        // The later reference takes the index over.
        VESK_ASSERT_COND(mSubFSMs[index].mFSMID == FSMID(), "false", "SubFSMID is already used.");
    }
    FSM const* sub = manager().getFSM(subFSM);
    SubFSMEntry& entry = mSubFSMs[index];
    entry.mFSMID = subFSM;
    size_t const endStates = sub->mEndStates.size();
    entry.mExitDirectTransitions.resize(endStates, NO_COLLECTION);
    entry.mExitTimeBasedTransitions.resize(endStates, TimeBasedTransitions(allocator));
    entry.mExitEventTransitions.resize(endStates, EventTransitions(allocator));
    for (Common::Reflection::Function::FunctionID required : sub->mFunctionRegistrar.getRequiredFunctions()) {
        mFunctionRegistrar.addRequiredFunction(required);
    }
    return mMemory.addFSMMemory(sub->mMemory);
}

bool FSM::parseStates(XMLNodeElements* element) {
    XMLNodeElements* states = nullptr;
    if (!XMLTreeReader::ReadNodeElementsReq(states, element, "states")) {
        return false;
    }
    SharedPtr<Common::Memory::Allocator> const allocator = getAllocatorOrTemp();
    for (XMLNode* state = states->getNextNode("state"); state != nullptr; state = states->getNextNode("state")) {
        char const* name = state->getAttributeString("name");
        if (name == nullptr) {
            XMLTreeReader::PrintTagNameError(state, "name");
            return false;
        }
        bool end = false;
        state->getAttributeBool(end, "end");
        if (mStates.size() >= MAX_STATES) {
            reportTooMany("states");
            return false;
        }
        FSMStateID const id(static_cast<uint16_t>(mStates.size()));
        mStates.push_back(nullptr);
        mStates.back() = Common::Memory::checkedNew(new (allocator) FSMState(allocator));
        // A repeated name now means the later state.
        mStateIDs[name] = id;
        if (end) {
            mStates.back()->mEndStateIndex = static_cast<int32_t>(mEndStates.size());
            mEndStates.push_back(id);
        }
    }
    char const* start = nullptr;
    if (!element->getNextText(start, "startstate")) {
        XMLTreeReader::PrintTagNameError(element, "startstate");
        return false;
    }
    FSMStateID const startState = getStateID(start);
    if (startState == FSMStateID()) {
        VESK_ASSERT(false, "startState " << start << " unknown");
        return false;
    }
    mStartState = startState;
    return true;
}

bool FSM::parseEvents(XMLNodeElements* element) {
    XMLNodeElements* events = nullptr;
    if (!XMLTreeReader::ReadNodeElementsReq(events, element, "events")) {
        return false;
    }
    for (XMLNode* event = events->getNextNode("event"); event != nullptr; event = events->getNextNode("event")) {
        char const* name = event->getAttributeString("name");
        if (name == nullptr) {
            XMLTreeReader::PrintTagNameError(event, "name");
            return false;
        }
        manager().createEventID(name, mFSMSetID);
    }
    return true;
}

FSMStateID FSM::getStateID(BasicString<char> const& name) const {
    Common::Container::StringLookUp<FSMStateID>::const_iterator found = mStateIDs.find(name);
    return found == mStateIDs.end() ? FSMStateID() : found->second;
}

BasicString<char> FSM::getStateName(FSMStateID state) const {
    for (auto const& entry : mStateIDs) {
        if (entry.second == state) {
            return entry.first;
        }
    }
    VESK_ASSERT_ALWAYS("Invalid state id: " << GetIDWrapperValue(state));
    return BasicString<char>("unknown state");
}

}  // namespace Control
}  // namespace VESK
