/*
 * Fills an FSM object from its XML element, reading variables, sub FSMs, states, events and then
 * transitions. The order matters: transitions refer by name to everything read before them, and a
 * sub FSM must already be complete in the FSMManager. Formulas and commands of one transition are
 * collected in a local FSMTransition, which fileTransition moves into a collection of the FSM once
 * all parts are valid. States and sub FSM entries do not hold transitions themselves but indices
 * into the FSM's mCollections, with one collection for each combination of source and trigger. A
 * method that returns false ends the load, while some faulty variables, commands and transitions
 * are reported and left out.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/parser/xml/xmltreereader.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/parser/formula/atomicmathvalue.h>
#include <vesk/common/parser/formula/functionenvironment.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/control/fsmmanager.h>

#include "formula/fsmvariableresolver.h"
#include "fsm/fsm.h"
#include "load/fsmloader.h"
#include "memory/storeditems.h"

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace VESK {
namespace Control {

using Common::BasicString;
using Common::GetIDWrapperValue;
using Common::SharedPtr;
using Common::Parser::Formula::Expression;
using Common::Parser::Formula::MathValue;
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
    // Runs on each way out of the scope, so the value is freed after a successful addValue as well
    // as after an early return. The memory therefore must not hold on to the pointer it was given.
    ~ValueGuard() { mDatatype->deleteValue(mValue, mAllocator); }
    // Copying is ruled out because two guards on one value would delete it twice.
    ValueGuard(ValueGuard const&) = delete;
    ValueGuard& operator=(ValueGuard const&) = delete;

private:
    DatatypeBase* mDatatype;
    void* mValue;
    // A reference, not a shared copy: the allocator variable passed in must outlive the guard. In
    // parseVariables it is declared outside the loop for that reason.
    SharedPtr<Common::Memory::Allocator> const& mAllocator;
};

// A text with the XML layer's character references decoded.
BasicString<char> decoded(char const* text) {
    BasicString<char> result(text);
    // The conversion changes the string in place, so it works on a copy and the text in the XML
    // tree stays as it was read.
    XMLParser::convertSpecialCharacters(result);
    return result;
}

FSMManager& manager() {
    return *FSMManager::getInstance();
}

}  // namespace

// Keeps a reference, so the FSM must outlive the loader.
FSMLoader::FSMLoader(FSM& fsm) : mFSM(fsm) {}

// Returns false at the first part that fails. What was stored in the FSM up to then is not rolled
// back here, so a caller must not treat the FSM as complete after false.
bool FSMLoader::parse(XMLNodeElements* element) {
    mFSM.mMemory.setFSMOwner(mFSM.mID);
    element->initSearch();
    char const* name = element->getAttributeString("name");
    if (name == nullptr) {
        XMLTreeReader::PrintTagNameError(element, "name");
        return false;
    }
    // Set before the checks below because their reports name the FSM through mName.
    mFSM.mName = name;
    if (mFSM.mID == FSMID()) {
        VESK_ASSERT(false, "own id unknown - unable to parse");
        return false;
    }
    // A variable handle keeps 16 bits of its FSM's ID.
    if (GetIDWrapperValue(mFSM.mID) >= FSM::MAX_FSM_ID) {
        reportTooMany("fsms");
        return false;
    }
    // The chain stops at the first failure and its order is needed: parseStates comes before any
    // state lookup, and parseSubFSMs creates the entries whose exit lists the transitions are
    // filed in.
    if (!parseVariables(element) || !parseSubFSMs(element) || !parseStates(element) || !parseEvents(element)) {
        return false;
    }
    return parseTransitions(element);
}

void FSMLoader::reportTooMany(char const* what) const {
    VESK_ASSERT_ALWAYS("Error in parsing xml: too many " << what << " in fsm: " << mFSM.mName);
}

// The "variables" element is optional. A variable without name or type ends the load, whereas one
// with an unusable datatype or value is skipped and the rest are still read.
bool FSMLoader::parseVariables(XMLNodeElements* element) {
    XMLNodeElements* variables = nullptr;
    if (!XMLTreeReader::ReadNodeElementsOpt(variables, element, "variables")) {
        return true;
    }
    SharedPtr<Common::Reflection::Datatype::DatatypeManager> const& datatypes =
        Common::Reflection::ReflectionInterface::getDatatypeManager();
    SharedPtr<Common::Memory::Allocator> const allocator = mFSM.getAllocatorOrTemp();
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
        // Without a datatype manager both lookups are bypassed and the datatype is null, so the
        // variable takes the same path as one with an unknown type.
        DatatypeID const datatypeID = datatypes.isNull() ? DatatypeID() : datatypes->getDatatypeID(typeName);
        DatatypeBase* datatype = datatypes.isNull() ? nullptr : datatypes->getDatatype(datatypeID);
        if (datatype == nullptr) {
            // Unknown, or "void": nothing can be made of it, so the variable is left out.
            VESK_ASSERT_COND(false, "datatypeID != DatatypeID() && datatypeID != GET_DATATYPE_ID(void)",
                             "unknown/invalid datatype: " << typeName);
            continue;
        }
        // An empty element gets the datatype's default value; otherwise the text is decoded first,
        // so the datatype parses the plain characters and not the XML references.
        void* value = variable->isEmpty() ? datatype->createDefaultValue(allocator)
                                          : datatype->parseValue(decoded(variable->text), allocator);
        if (value == nullptr) {
            continue;  // a datatype without text form, reported by parseValue
        }
        ValueGuard guard(datatype, value, allocator);
        // The limit applies to new names only. With MAX_VARIABLES variables stored, a repeated
        // name still passes, since it takes no further place, while a new name ends the load.
        if (!mFSM.mMemory.existsID(name) && mFSM.mMemory.getNumVariables() >= FSMMemory::MAX_VARIABLES) {
            reportTooMany("variables");
            return false;
        }
        // A repeated name keeps the first variable.
        mFSM.mMemory.addValue(name, value, datatypeID);
    }
    return true;
}

// The "subfsms" element is optional. Each reference carries its index in the attribute "id" and
// the name of the FSM as text; transitions later use that index in their "subfsm" attribute.
bool FSMLoader::parseSubFSMs(XMLNodeElements* element) {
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
        // Checked before addSubFSM, which grows its index table up to this number; without the
        // limit one large id would request a huge table.
        if (index >= FSM::MAX_SUBFSM_INDEX) {
            VESK_ASSERT_ALWAYS("Error in parsing xml: subfsm id " << index << " is too large in fsm: " << mFSM.mName);
            return false;
        }
        // Only a complete FSM can be entered: one read before this one.
        FSMID const subFSM = manager().getFSMID(mFSM.mFSMSetID, reference->text);
        if (subFSM == FSMID() || subFSM == mFSM.mID || manager().getFSM(subFSM) == nullptr) {
            VESK_ASSERT_ALWAYS("Error in parsing xml: subfsm " << reference->text
                                                               << " is not defined before fsm: " << mFSM.mName);
            return false;
        }
        if (!addSubFSM(index, subFSM)) {
            reportTooMany("variables");
            return false;
        }
    }
    return true;
}

// Enters a sub FSM under `index` and merges what it needs into this FSM. mSubFSMs maps the sparse
// indices to positions in the dense mSubFSMEntries: after ids 0 and 5 it has six slots, slot 0
// holds 0, slot 5 holds 1, slots 1 to 4 stay FREE_SUBFSM_SLOT, and there are two entries. Returns
// false when the memory of the sub FSM cannot be added, which the caller reports as too many
// variables.
bool FSMLoader::addSubFSM(uint32_t index, FSMID subFSM) {
    SharedPtr<Common::Memory::Allocator> const allocator = mFSM.getAllocatorOrTemp();
    if (index >= mFSM.mSubFSMs.size()) {
        mFSM.mSubFSMs.resize(index + 1, FSM::FREE_SUBFSM_SLOT);
    }
    if (mFSM.mSubFSMs[index] == FSM::FREE_SUBFSM_SLOT) {
        mFSM.mSubFSMEntries.emplace_back(allocator);
        mFSM.mSubFSMs[index] = static_cast<uint16_t>(mFSM.mSubFSMEntries.size() - 1);
    } else {
        // The later reference takes the index over.
        VESK_ASSERT_COND(false, "false", "SubFSMID is already used.");
    }
    FSM const* sub = manager().getFSM(subFSM);
    FSM::SubFSMEntry& entry = *mFSM.getSubFSM(index);
    entry.mFSMID = subFSM;
    // The exit lists are parallel to the end states of the sub FSM: a state's mEndStateIndex
    // selects its place in all three. With three end states the valid places are 0 to 2. This is
    // why the sub FSM must have its states before it is referenced.
    size_t const endStates = sub->mEndStates.size();
    entry.mExitDirectTransitions.resize(endStates, NO_COLLECTION);
    entry.mExitTimeBasedTransitions.resize(endStates, TimeBasedTransitions(allocator));
    entry.mExitEventTransitions.resize(endStates, EventTransitions(allocator));
    // Functions the sub FSM requires become requirements of this FSM too, so its own list also
    // covers what runs inside the sub FSM.
    for (Common::Reflection::Function::FunctionID required : sub->mFunctionRegistrar.getRequiredFunctions()) {
        mFSM.mFunctionRegistrar.addRequiredFunction(required);
    }
    return mFSM.mMemory.addFSMMemory(sub->mMemory);
}

// Reads the states and then the start state, both required. A state's ID is its position in
// mStates, which fileTransition relies on when it indexes mStates with an ID, so states must not
// be removed or reordered afterwards.
bool FSMLoader::parseStates(XMLNodeElements* element) {
    XMLNodeElements* states = nullptr;
    if (!XMLTreeReader::ReadNodeElementsReq(states, element, "states")) {
        return false;
    }
    SharedPtr<Common::Memory::Allocator> const allocator = mFSM.getAllocatorOrTemp();
    for (XMLNode* state = states->getNextNode("state"); state != nullptr; state = states->getNextNode("state")) {
        char const* name = state->getAttributeString("name");
        if (name == nullptr) {
            XMLTreeReader::PrintTagNameError(state, "name");
            return false;
        }
        bool end = false;
        state->getAttributeBool(end, "end");
        // Tested before the size is narrowed to 16 bits for the new ID.
        if (mFSM.mStates.size() >= FSM::MAX_STATES) {
            reportTooMany("states");
            return false;
        }
        FSMStateID const id(static_cast<uint16_t>(mFSM.mStates.size()));
        // The slot is made first and filled afterwards. If growing the vector throws, no state
        // exists yet that could be lost, and once the state is made it has its owner at once.
        mFSM.mStates.push_back(nullptr);
        mFSM.mStates.back() = Common::Memory::checkedNew(new (allocator) FSMState(allocator));
        // A repeated name now means the later state.
        mFSM.mStateIDs[name] = id;
        // End states get a second, dense numbering. For the states idle, run and stop, of which
        // run and stop are end states, the IDs are 0, 1 and 2, mEndStates becomes {1, 2}, and stop
        // has mEndStateIndex 1.
        if (end) {
            mFSM.mStates.back()->mEndStateIndex = static_cast<int32_t>(mFSM.mEndStates.size());
            mFSM.mEndStates.push_back(id);
        }
    }
    char const* start = nullptr;
    if (!XMLTreeReader::readRequired(element, "startstate", start)) {
        return false;
    }
    // Looked up after the whole list is read, so the start state may stand anywhere in it, and a
    // repeated name leads to the last state of that name.
    FSMStateID const startState = mFSM.getStateID(start);
    if (startState == FSMStateID()) {
        VESK_ASSERT(false, "startState " << start << " unknown");
        return false;
    }
    mFSM.mStartState = startState;
    return true;
}

// Events are created in the manager for the whole FSM set and not stored in this FSM. Doing so
// before the transitions lets parseTransition find their IDs by name.
bool FSMLoader::parseEvents(XMLNodeElements* element) {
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
        manager().createEventID(name, mFSM.mFSMSetID);
    }
    return true;
}

// State shared by all transitions of one parseTransitions call: the resolver gives formulas access
// to the FSM's variables, the environment to the set's function declarations and the FSM's
// registrar of required functions. It also carries the transition number for reports and the index
// of keys already filed.
struct FSMLoader::FormulaContext {
    FormulaContext(FSM& fsm, SharedPtr<Common::Memory::Allocator> const& allocator)
        : mAllocator(allocator),
          mFSM(fsm),
          mResolver(&fsm.mMemory, allocator),
          mEnvironment(manager().getFunctionDeclarations(fsm.mFSMSetID), &fsm.mFunctionRegistrar, allocator) {}

    // The formula whose root is `node`; null after the report "mathValue != NULL" with the
    // parser's reason and the place, the transition and the FSM. A text element is no
    // expression element and is reported the same way.
    MathValue* parse(XMLNode* node) {
        // This test protects the static_cast below, which is valid only for a node that really is
        // an XMLNodeElements. On success the caller owns the returned formula and must delete it
        // or hand it on.
        if (node->type == XMLNode::NODETYPE_TEXT) {
            VESK_ASSERT_COND(false, "mathValue != NULL", "expression element expected: " << node->name << where(", "));
            return nullptr;
        }
        Expression::ErrorMsg errorMsg;
        MathValue* formula = Expression::parse(static_cast<XMLNodeElements*>(node), &mResolver, &mEnvironment,
                                               mAllocator, errorMsg, true);
        if (formula == nullptr) {
            VESK_ASSERT_COND(false, "mathValue != NULL",
                             errorMsg.mMessage << where(errorMsg.mMessage.getLength() != 0 ? ", " : ""));
        }
        return formula;
    }

    // "in transition <n> of fsm: <name>" after `separator`: where the formula being read is.
    std::string where(char const* separator) const {
        // With the separator ", " the third transition of an FSM named door gives ", in transition
        // 3 of fsm: door". The caller passes an empty separator when the parser gave no reason, so
        // that the report does not begin with a comma.
        return separator + std::string("in transition ") + std::to_string(mTransition) + " of fsm: " +
               mFSM.mName.getCString();
    }

    SharedPtr<Common::Memory::Allocator> mAllocator;
    FSM const& mFSM;
    // The transition being read: its place in the FSM's "transitions", from 1.
    uint32_t mTransition = 0;

    // The collection of each (time or event list, key) filed so far: a list may hold
    // thousands of keys, and searching it per transition would make loading quadratic.
    std::map<std::pair<void const*, uint32_t>, CollectionIndex> mListKeys;
    FSMVariableResolver mResolver;
    Common::Parser::Formula::FunctionEnvironment mEnvironment;
};

namespace {

// Whether the number reader finds a number at the start of `text` (after blanks and a
// sign) rather than reading no digits at all as 0.
bool startsWithNumber(char const* text) {
    // The range from tab to carriage return covers the five control characters that count as white
    // space in C. Only the start of the text is judged: " -.5" and "1abc" pass, while "", "-",
    // ".", "+-1" and "nan" do not.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    if (*text == '+' || *text == '-') {
        ++text;
    }
    if (*text == '.') {
        ++text;
    }
    return *text >= '0' && *text <= '9';
}

// The child at `element`'s cursor when it is called `name`, without taking it; else null.
XMLNode* peek(XMLNodeElements* element, char const* name) {
    // Looks at the cursor position alone and does not search ahead. An optional element is
    // therefore found only at its expected place in the sequence, and the caller has to advance
    // the cursor itself after a hit.
    if (element->atLastNode() || std::strcmp((*element->searchPos)->name, name) != 0) {
        return nullptr;
    }
    return *element->searchPos;
}

bool isText(XMLNode const* node) {
    return node->type != XMLNode::NODETYPE_ELEMENTS;
}

// `command`, fresh from new (allocator); when the allocator had no room, `formula`, which
// the command was to own, is deleted before checkedNew throws.
template <class T>
T* madeOrRelease(T* command, MathValue* formula) {
    // With a null command no constructor has run, so nothing has taken over the formula and it
    // would be lost when checkedNew throws.
    if (command == nullptr) {
        delete formula;
    }
    return Common::Memory::checkedNew(command);
}

// Together with the overload for events this gives collectionIn one integer form for both kinds of
// key. A time and an event ID with the same number do not clash, because the list's address is
// part of the index key and a list holds one kind of entry.
uint32_t listKeyValue(uint32_t time) {
    return time;
}

uint32_t listKeyValue(FSMEventID event) {
    return GetIDWrapperValue(event);
}

}  // namespace

// Reads and files all transitions, then finishes the collections. The first transition that fails
// ends the load before normalizing and sorting.
bool FSMLoader::parseTransitions(XMLNodeElements* element) {
    XMLNodeElements* transitions = nullptr;
    if (!XMLTreeReader::ReadNodeElementsReq(transitions, element, "transitions")) {
        return false;
    }
    FormulaContext context(mFSM, mFSM.getAllocatorOrTemp());
    for (XMLNodeElements* transition = transitions->getNextElements("transition"); transition != nullptr;
         transition = transitions->getNextElements("transition")) {
        transition->initSearch();
        // Counted before parsing, so reports made while reading the first transition say 1.
        ++context.mTransition;
        if (!parseTransition(transition, context)) {
            return false;
        }
    }
    // Left until all transitions are filed, because transitions that share a source and trigger
    // may be scattered over the file and a collection's weights are complete only at the end.
    for (FSMTransitionCollection& collection : mFSM.mCollections) {
        collection.normalizeProbabilities();
    }
    // collectionIn appends times in file order, so the lists are sorted once here. The entries
    // refer to collections by index, which sorting does not disturb.
    mFSM.sortTimeBasedTransitions();
    return true;
}

// Reads the parts in a fixed order: type, time or event, condition, probability, source,
// destination, commands, debugger ID. An unknown type is reported but the rest is still read, so
// errors in it still end the load; fileTransition then decides what becomes of the transition.
bool FSMLoader::parseTransition(XMLNodeElements* element, FormulaContext& context) {
    char const* typeText = nullptr;
    if (!XMLTreeReader::readRequired(element, "type", typeText)) {
        return false;
    }
    TransitionType type = TT_INVALID;
    if (std::strcmp(typeText, "direct") == 0) {
        type = TT_DIRECT;
    } else if (std::strcmp(typeText, "timebased") == 0) {
        type = TT_TIMEBASED;
    } else if (std::strcmp(typeText, "event") == 0) {
        type = TT_EVENT;
    } else {
        VESK_ASSERT_COND(false, "transitionType != TT_INVALID", "unknown transition type: " << typeText);
    }
    unsigned int time = 0;
    // Stays invalid for all types but "event", and that value is the key under which
    // fileTransition files global transitions without an event.
    FSMEventID event = FSMManager::InvalidFSMEventID;
    if (type == TT_TIMEBASED && !XMLTreeReader::readRequired(element, "time", time)) {
        return false;
    }
    if (type == TT_EVENT) {
        char const* eventName = nullptr;
        if (!XMLTreeReader::readRequired(element, "event", eventName)) {
            return false;
        }
        event = manager().getEventID(mFSM.mFSMSetID, eventName);
    }

    // Everything made from here on belongs to `transition` until it is filed.
    FSMTransition transition(mFSM.getAllocatorOrTemp());
    // Cleans up on each return and on an exception, and is declared after `transition` so that it
    // runs before that object is destroyed. It also runs after successful filing, so moving from
    // an FSMTransition must leave nothing in it that cleanup would free.
    struct Release {
        FSMTransition& mTransition;
        ~Release() { mTransition.cleanup(); }
    } release{transition};

    if (!parseCondition(element, context, transition.mCondition)) {
        return false;
    }
    if (!XMLTreeReader::readRequired(element, "probability", transition.mProbability)) {
        return false;
    }
    float const probability = transition.mProbability;
    // The raw text is needed besides the parsed float, since a text without digits reads as 0 and
    // would pass the range check.
    XMLNode const* probabilityNode = element->getCurrentNode();
    // NaN fails both comparisons; a weight out of range or one the file does not state
    // would skew every choice of its collection.
    if (!startsWithNumber(probabilityNode->text) || !(probability >= 0.0f && probability <= FSM::MAX_PROBABILITY)) {
        std::stringstream place;
        XMLTreeReader::CreateNamedNodeHierarchy(place, probabilityNode);
        VESK_ASSERT_ALWAYS("Error in parsing xml: In " << place.str() << " the value '" << probabilityNode->text
                                                       << "' is no number from 0 to " << FSM::MAX_PROBABILITY
                                                       << " in fsm: " << mFSM.mName);
        return false;
    }
    // 0xFFFF and 0xFFFFFFFF mean "none given". parseSourceState leaves both untouched for a global
    // transition and changes the second only for a source inside a sub FSM.
    FSMStateID source(0xFFFF);
    uint32_t sourceSubFSM = 0xFFFFFFFFu;
    if (!parseSourceState(element, source, sourceSubFSM)) {
        return false;
    }
    bool const global = source == FSMStateID(0xFFFF);
    VESK_ASSERT_COND(!(global && type == TT_TIMEBASED), "!(global && transitionType == TT_TIMEBASED)",
                     "found global timebased transition - not supported");
    uint32_t destinationSubFSM = 0xFFFFFFFFu;
    if (!parseDestinationState(element, transition.mDestinationState, destinationSubFSM)) {
        return false;
    }
    // In the stored transition -1 marks a destination in this FSM itself. A destination with
    // subfsm="2" is stored as 2, and mDestinationState is then an ID of that sub FSM, not of this
    // one.
    transition.mDestinationSubFSM = destinationSubFSM == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(destinationSubFSM);
    if (!parseCommands(element, context, transition.mCommands)) {
        return false;
    }
    unsigned int debuggerID = 0;
    if (element->getNextUInt32(debuggerID, "debuggerID")) {
        transition.mDebuggerID = debuggerID;
    }
    return fileTransition(transition, type, event, time, source, sourceSubFSM, context);
}

// Produces the transition's condition; without a "condition" element it is a constant true. The
// formula belongs to this method until makeCondition succeeds, so each failure before that has to
// delete it.
bool FSMLoader::parseCondition(XMLNodeElements* transition, FormulaContext& context,
                               FSMTransition::Condition*& condition) {
    MathValue* formula = nullptr;
    if (XMLNode* element = peek(transition, "condition")) {
        // Takes the element peek has found, so that the cursor stands on the part after it for the
        // next read.
        transition->getNextNode();
        formula = context.parse(element);
        if (formula == nullptr) {
            return false;  // reported by the parser; a broken condition is never true
        }
    } else {
        formula = Common::Memory::checkedNew(new (context.mAllocator)
                                                 Common::Parser::Formula::AtomicMathValue<bool>(true));
    }
    // The node itself must be a truth value, whatever datatype it names: the condition is
    // read through getTypedValue.
    auto* typed = dynamic_cast<Common::Parser::Formula::TypedMathValue<bool>*>(formula);
    if (typed == nullptr || formula->getDatatypeID() != GET_DATATYPE_ID(bool)) {
        // Deleted before the report and through `formula`, not `typed`, which is null when the
        // cast failed.
        delete formula;
        VESK_ASSERT_ALWAYS("Error in parsing xml: A condition string is not evaluating to bool in fsm: "
                           << context.mFSM.mName.getCString());
        return false;
    }
    try {
        // On success the condition has taken the formula over. If making it throws, the formula is
        // still held here and is freed before the exception goes on.
        condition = FSMTransition::makeCondition(typed);
    } catch (...) {
        delete formula;
        throw;
    }
    return true;
}

// Returns true without changing the outputs when the transition is global: the element is missing,
// is no text element, or is empty. An element with an unknown state name or sub FSM index is an
// error instead.
bool FSMLoader::parseSourceState(XMLNodeElements* transition, FSMStateID& state, uint32_t& subFSM) {
    XMLNode* source = peek(transition, "sourcestate");
    if (source == nullptr || !isText(source)) {
        return true;
    }
    transition->getNextNode();
    if (source->text == nullptr || source->text[0] == '\0') {
        return true;  // an empty source is no source: a global transition
    }
    unsigned int index = 0;
    bool const fromSubFSM = source->getAttributeUInt32(index, "subfsm");
    FSMStateID found;
    if (fromSubFSM) {
        FSM::SubFSMEntry const* entry = mFSM.getSubFSM(index);
        if (entry == nullptr) {
            VESK_ASSERT_ALWAYS("Error in parsing xml: Invalid subfsmid as sourcefsm in fsm: " << mFSM.mName);
            return false;
        }
        // The name is looked up among the states of the sub FSM, so the ID found is valid there
        // only. The manager is known to have that FSM, since parseSubFSMs refuses references for
        // which getFSM gives null.
        found = manager().getFSM(entry->mFSMID)->getStateID(source->text);
    } else {
        found = mFSM.getStateID(source->text);
    }
    if (found == FSMStateID()) {
        VESK_ASSERT_COND(false, "false", "sourcestate " << source->text << " unknown");
        return false;
    }
    state = found;
    if (fromSubFSM) {
        subFSM = index;
    }
    return true;
}

// Unlike the source, the destination is required, so a missing or nested element ends the load.
// `subFSM` is written only for a destination in a sub FSM; otherwise it keeps the caller's marker.
bool FSMLoader::parseDestinationState(XMLNodeElements* transition, FSMStateID& state, uint32_t& subFSM) {
    XMLNode* destination = peek(transition, "destinationstate");
    if (destination == nullptr || !isText(destination)) {
        VESK_ASSERT_ALWAYS("Error in parsing xml: textnode expected in fsm: " << mFSM.mName);
        return false;
    }
    transition->getNextNode();
    // A missing text becomes an empty name, so that both the lookup and the reports below have a
    // string to work with.
    char const* name = destination->text != nullptr ? destination->text : "";
    unsigned int index = 0;
    if (!destination->getAttributeUInt32(index, "subfsm")) {
        state = mFSM.getStateID(name);
        if (state == FSMStateID()) {
            VESK_ASSERT_ALWAYS("Error in parsing xml: Unknown destination state: " << name
                                                                                   << " in fsm: " << mFSM.mName);
            return false;
        }
        return true;
    }
    FSM::SubFSMEntry const* entry = mFSM.getSubFSM(index);
    if (entry == nullptr) {
        VESK_ASSERT_ALWAYS("Error in parsing xml: Invalid subfsmid '" << index
                                                                      << "' as destination of transition in fsm: "
                                                                      << mFSM.mName);
        return false;
    }
    state = manager().getFSM(entry->mFSMID)->getStateID(name);
    if (state == FSMStateID()) {
        VESK_ASSERT_ALWAYS("Error in parsing xml: Unknown destination state in subfsm: " << index
                                                                                          << " in FSM: " << mFSM.mName);
        return false;
    }
    subFSM = index;
    return true;
}

// Finished commands go straight into the transition's own list. If a later one fails, the caller's
// release of the transition covers those already made.
bool FSMLoader::parseCommands(XMLNodeElements* transition, FormulaContext& context, FSMTransition::Commands& commands) {
    XMLNodeElements* list = nullptr;
    if (!XMLTreeReader::ReadNodeElementsOpt(list, transition, "commands")) {
        return true;
    }
    list->initSearch();
    for (XMLNode* element = list->getNextNode("command"); element != nullptr; element = list->getNextNode("command")) {
        Command* command = nullptr;
        if (!parseCommand(element, context, command)) {
            return false;
        }
        if (command != nullptr) {
            commands.push_back(command);
        }
    }
    return true;
}

// Has three outcomes: false ends the load, true with a command set adds it, and true with
// `command` still null means it was reported and left out. A new branch has to keep to this, as
// parseCommands tells the last two apart by the null pointer.
bool FSMLoader::parseCommand(XMLNode* element, FormulaContext& context, Command*& command) {
    char const* type = element->getAttributeString("type");
    if (type == nullptr) {
        XMLTreeReader::PrintTagNameError(element, "type");
        return false;
    }
    bool const hasChildren = element->type == XMLNode::NODETYPE_ELEMENTS;
    if (std::strcmp(type, "callFunc") == 0) {
        char const* expressionType = element->getAttributeString("expressiontype");
        // A missing "expressiontype" counts as "function".
        if (expressionType == nullptr || std::strcmp(expressionType, "function") == 0) {
            char const* name = element->getAttributeString("name");
            if (name == nullptr) {
                XMLTreeReader::PrintTagNameError(element, "name");
                return false;
            }
            ExternalFunctionCallCommand* call =
                Common::Memory::checkedNew(new (context.mAllocator) ExternalFunctionCallCommand(context.mAllocator));
            // Deletes the call on the early exits below, which are a broken argument and an
            // unknown function, and also if something throws. Only release() hands it to the
            // caller.
            std::unique_ptr<ExternalFunctionCallCommand, void (*)(ExternalFunctionCallCommand*)> guard(
                call, [](ExternalFunctionCallCommand* made) { delete made; });
            if (hasChildren) {
                XMLNodeElements* arguments = static_cast<XMLNodeElements*>(element);
                arguments->initSearch();
                for (XMLNode* argument = arguments->getNextNode("arg"); argument != nullptr;
                     argument = arguments->getNextNode("arg")) {
                    MathValue* formula = context.parse(argument);
                    if (formula == nullptr) {
                        return false;
                    }
                    call->mArguments.push_back(formula);
                }
            }
            // Found by argument types only: the arguments' own calls are required first.
            {
                auto const signature = ExternalFunctionCallCommand::buildArgumentSignature(call->mArguments);
                call->mSignature.assign(signature.begin(), signature.end());  // kept in the FSM's allocator
            }
            // The lookup uses the name together with the argument types, which is why all
            // arguments are parsed before it. The same name with other argument types is a
            // different function or an unknown one.
            Common::Reflection::Function::FunctionID const functionID =
                manager().getFunctionDeclarations(mFSM.mFSMSetID)->getFunctionID(name, call->mSignature);
            if (functionID == Common::Reflection::Function::FunctionID()) {
                VESK_ASSERT_COND(false, "functionID != FunctionID()",
                                 "unknown function: \"" << name << "\" in fsm: \"" << mFSM.mName << "\" in fsmset: \""
                                                        << manager().getFSMSetName(mFSM.mFSMSetID) << "\"");
                return true;  // left out; the FSM loads
            }
            call->mFunctionID = functionID;
            // Registered while the guard still owns the call, so an exception here does not lose
            // it.
            mFSM.mFunctionRegistrar.addRequiredFunction(functionID);
            command = guard.release();
            return true;
        }
        if (std::strcmp(expressionType, "memberfunction") == 0) {
            // The command element itself is the root of the formula, in contrast to "function",
            // where each "arg" child is one.
            MathValue* formula = context.parse(element);
            if (formula == nullptr) {
                return false;
            }
            MemberFunctionCallCommand* call =
                madeOrRelease(new (context.mAllocator) MemberFunctionCallCommand(), formula);
            call->mFunctionCall = formula;
            command = call;
            return true;
        }
        VESK_ASSERT_ALWAYS("unknown expressiontype of callFunc command: " << expressionType);
        return true;  // left out
    }
    // The new value is the formula under the element, so a setVar without children cannot be read
    // and falls through to the report at the end.
    if (std::strcmp(type, "setVar") == 0 && hasChildren) {
        char const* name = element->getAttributeString("name");
        if (name == nullptr) {
            XMLTreeReader::PrintTagNameError(element, "name");
            return false;
        }
        FSMVarID const variable = mFSM.mMemory.getID(name);
        VESK_ASSERT_COND(variable.isValid(), "varID.isValid()", "");
        DatatypeID const memoryType = mFSM.mMemory.getDatatypeID(variable);
        MathValue* formula = context.parse(element);
        if (formula == nullptr) {
            return false;
        }
        DatatypeID const valueType = formula->getDatatypeID();
        // int and unsigned int may be stored in each other. Any other difference is refused: an
        // int formula fits an unsigned int variable, a bool formula does not.
        bool const integerPair = (valueType == GET_DATATYPE_ID(int) && memoryType == GET_DATATYPE_ID(unsigned int)) ||
                                 (valueType == GET_DATATYPE_ID(unsigned int) && memoryType == GET_DATATYPE_ID(int));
        if (!variable.isValid() || (valueType != memoryType && !integerPair)) {
            delete formula;
            VESK_ASSERT_ALWAYS("parse error: mismatching type of change memory entry command and the memory entry: "
                               << name << " memory datatype: " << datatypeNameOf(memoryType)
                               << " value datatype: " << datatypeNameOf(valueType));
            return false;
        }
        // The command is given the formula in its constructor; if no memory was available that did
        // not happen, and madeOrRelease deletes the formula.
        command = madeOrRelease(new (context.mAllocator) FSMInternalCommand(formula, variable), formula);
        return true;
    }
    // Reached by an unknown type and by a setVar without children.
    VESK_ASSERT_COND(false, "false", "");
    return true;  // left out
}

// Returns the collection `slot` refers to, making one first if there is none. `slot` is updated in
// place: when it is a field of a state or sub FSM entry that is all the filing needed, but a
// caller passing a local copy has to store the new index itself. Returns null, after a report,
// when the FSM has no room for another collection.
FSMTransitionCollection* FSMLoader::collectionAt(CollectionIndex& slot) {
    if (slot == NO_COLLECTION) {
        if (mFSM.mCollections.size() >= FSM::MAX_COLLECTIONS) {
            reportTooMany("transition collections");
            return nullptr;
        }
        slot = mFSM.addTransitionCollection().mID;
    }
    // Relies on a collection's mID being its position in mCollections. The pointer is meant for
    // immediate use, before another collection is added.
    return &mFSM.mCollections[slot];
}

// Finds or makes the collection for a key in a list of (key, collection) entries. If two
// transitions leave one state after time 500, the first appends an entry with 500 and, say,
// collection 4; the second finds 4 in mListKeys and shares it, so both compete by their weights.
template <class Entry, class Key>
FSMTransitionCollection* FSMLoader::collectionIn(Common::Container::Vector<Entry>& list, Key key,
                                                 FormulaContext& context) {
    // The address of the list identifies it, so no list may move while transitions are read. That
    // holds because states and sub FSM entries are complete by then and only the contents of the
    // lists grow.
    std::pair<void const*, uint32_t> const indexKey(&list, listKeyValue(key.mValue));
    auto const known = context.mListKeys.find(indexKey);
    if (known != context.mListKeys.end()) {
        return &mFSM.mCollections[known->second];
    }
    // Applies to new keys only; a further transition for a known time needs no entry and passes
    // even when the list is full.
    if (list.size() >= FSM::MAX_TIMEBASED_PER_LIST && Key::LIMITED) {
        reportTooMany("timebased transitions");
        return nullptr;
    }
    CollectionIndex slot = NO_COLLECTION;
    FSMTransitionCollection* collection = collectionAt(slot);
    if (collection != nullptr) {
        Entry entry{};
        // The key type names the member to fill through a pointer to member, so the same code
        // writes mTime for TimeKey and mEvent for EventKey.
        entry.*Key::MEMBER = key.mValue;
        entry.mCollection = slot;
        list.push_back(entry);
        // Recorded after the entry is in the list, so the index does not name a collection that
        // the list lacks.
        context.mListKeys[indexKey] = slot;
    }
    return collection;
}

namespace {

// Tells collectionIn how to treat a time: which member of the entry holds it and that the list
// length is limited. A further kind of key needs the same three members and an overload of
// listKeyValue.
struct TimeKey {
    static constexpr uint32_t TimeBasedTransitionEntry::*MEMBER = &TimeBasedTransitionEntry::mTime;
    static constexpr bool LIMITED = true;
    uint32_t mValue;
};

// The counterpart for events leaving a sub FSM, whose lists have no length limit here.
struct EventKey {
    static constexpr FSMEventID EventTransitionEntry::*MEMBER = &EventTransitionEntry::mEvent;
    static constexpr bool LIMITED = false;
    FSMEventID mValue;
};

}  // namespace

// Picks the collection by source and type and moves the transition into it. The source is nothing
// (global), an end state of a sub FSM, or a state of this FSM. On false, and for a dropped
// transition, it is not moved and the caller's release frees its parts.
bool FSMLoader::fileTransition(FSMTransition& transition, TransitionType type, FSMEventID event, uint32_t time,
                         FSMStateID source, uint32_t sourceSubFSM, FormulaContext& context) {
    FSMTransitionCollection* collection = nullptr;
    if (source == FSMStateID(0xFFFF)) {
        // Direct, and after their reports time-based and invalid-type ones, under the invalid event.
        EventCollections::iterator found = mFSM.mGlobalTransitions.find(event);
        CollectionIndex slot = found == mFSM.mGlobalTransitions.end() ? NO_COLLECTION : found->second;
        collection = collectionAt(slot);
        if (collection != nullptr) {
            // `slot` is a copy, so the index is written back, and only on success; otherwise the
            // map would gain an entry without a collection.
            mFSM.mGlobalTransitions[event] = slot;
        }
    } else if (sourceSubFSM != 0xFFFFFFFFu) {
        FSM::SubFSMEntry& entry = *mFSM.getSubFSM(sourceSubFSM);
        FSM const* sub = manager().getFSM(entry.mFSMID);
        // `source` is an ID of the sub FSM here and is turned into the place in the exit lists. If
        // its end states are ok and fail, in that order, a transition from fail uses place 1. A
        // state that is no end state has no place, so the load ends.
        int32_t const endIndex = sub->mStates[GetIDWrapperValue(source)]->mEndStateIndex;
        if (endIndex < 0 || static_cast<size_t>(endIndex) >= entry.mExitDirectTransitions.size()) {
            VESK_ASSERT_ALWAYS("Error in parsing xml: Exittransition from a non endstate.");
            return false;
        }
        switch (type) {
            case TT_DIRECT:
                collection = collectionAt(entry.mExitDirectTransitions[endIndex]);
                break;
            case TT_TIMEBASED:
                collection = collectionIn(entry.mExitTimeBasedTransitions[endIndex], TimeKey{time}, context);
                break;
            case TT_EVENT:
                collection = collectionIn(entry.mExitEventTransitions[endIndex], EventKey{event}, context);
                break;
            case TT_INVALID:
                return true;  // dropped
        }
    } else {
        FSMState& state = *mFSM.mStates[GetIDWrapperValue(source)];
        switch (type) {
            case TT_DIRECT:
                collection = collectionAt(state.mDirectTransitions);
                break;
            case TT_TIMEBASED:
                collection = collectionIn(state.mTimeBasedTransitions, TimeKey{time}, context);
                break;
            case TT_EVENT: {
                // A state keeps its event transitions in a map from event to collection, so this
                // lookup needs no mListKeys, unlike the exit events of a sub FSM, which are in a
                // list.
                EventCollections::iterator found = state.mEventTransitions.find(event);
                CollectionIndex slot = found == state.mEventTransitions.end() ? NO_COLLECTION : found->second;
                collection = collectionAt(slot);
                if (collection != nullptr) {
                    state.mEventTransitions[event] = slot;
                }
                break;
            }
            case TT_INVALID:
                return true;  // dropped
        }
    }
    // Null comes only from a limit that was already reported, so nothing more is said here.
    if (collection == nullptr) {
        return false;
    }
    // The last step, taken when nothing else can be refused: from here the collection owns the
    // condition and commands.
    collection->mTransitions.push_back(std::move(transition));
    return true;
}

}  // namespace Control
}  // namespace VESK
