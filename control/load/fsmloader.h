#ifndef VESK_CONTROL_LOAD_FSMLOADER_H
#define VESK_CONTROL_LOAD_FSMLOADER_H

#include <vesk/common/container/vector.h>
#include <vesk/control/fsmids.h>

#include "fsm/fsm.h"
#include "fsm/fsmtransition.h"

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
class XMLNode;
class XMLNodeElements;
}  // namespace XML
}  // namespace Parser
}  // namespace Common

namespace Control {

/// Reads one "fsm" element of a set file into an FSM: variables, sub-FSMs, states and the
/// start state, events, and the transitions with their conditions and commands, filed in
/// the FSM's tables. Used by the set loader once per "fsm" element, on the loading thread;
/// holds the FSM (the caller's, made with its ID set) only while it reads.
///
/// Failures are assertions (source file fsmloader) after which parse answers false and the
/// set loader drops the FSM; the texts are quoted at each step in fsmloader.cpp.
class FSMLoader {
public:
    /// A reader filling `fsm` (in/out, empty as its constructor made it).
    explicit FSMLoader(FSM& fsm);

    FSMLoader(FSMLoader const&) = delete;
    FSMLoader& operator=(FSMLoader const&) = delete;

    /// Reads the "fsm" element `element` into the FSM. False after the first step that
    /// fails, with its report.
    bool parse(Common::Parser::XML::XMLNodeElements* element);

private:
    /// What the formulas of the FSM are parsed with: its variables and its set's functions.
    struct FormulaContext;
    enum TransitionType { TT_DIRECT, TT_TIMEBASED, TT_EVENT, TT_INVALID };

    bool parseTransitions(Common::Parser::XML::XMLNodeElements* element);
    bool parseTransition(Common::Parser::XML::XMLNodeElements* transition, FormulaContext& context);
    bool parseCondition(Common::Parser::XML::XMLNodeElements* transition, FormulaContext& context,
                        FSMTransition::Condition*& condition);
    bool parseSourceState(Common::Parser::XML::XMLNodeElements* transition, FSMStateID& state, uint32_t& subFSM);
    bool parseDestinationState(Common::Parser::XML::XMLNodeElements* transition, FSMStateID& state,
                               uint32_t& subFSM);
    bool parseCommands(Common::Parser::XML::XMLNodeElements* transition, FormulaContext& context,
                       FSMTransition::Commands& commands);
    /// The command of one "command" element; null when it is left out (after its report).
    /// False when the FSM fails.
    bool parseCommand(Common::Parser::XML::XMLNode* element, FormulaContext& context, Command*& command);
    /// Files `transition` (moved) in its table; false when the FSM fails.
    bool fileTransition(FSMTransition& transition, TransitionType type, FSMEventID event, uint32_t time,
                        FSMStateID source, uint32_t sourceSubFSM, FormulaContext& context);
    /// The collection under `slot`, made first when it holds NO_COLLECTION; null when the FSM
    /// has too many collections (reported).
    FSMTransitionCollection* collectionAt(CollectionIndex& slot);
    /// The collection of `list` with `key`, appended first when none has it; `context`
    /// indexes the lists' keys while the transitions are read.
    template <class Entry, class Key>
    FSMTransitionCollection* collectionIn(Common::Container::Vector<Entry>& list, Key key, FormulaContext& context);

    bool parseVariables(Common::Parser::XML::XMLNodeElements* element);
    bool parseSubFSMs(Common::Parser::XML::XMLNodeElements* element);
    bool parseStates(Common::Parser::XML::XMLNodeElements* element);
    bool parseEvents(Common::Parser::XML::XMLNodeElements* element);
    /// Enters FSM `subFSM` (complete, of this set) as sub-FSM `index`. False when its
    /// variables would not fit the FSM's memory.
    bool addSubFSM(uint32_t index, FSMID subFSM);
    /// Reports that the FSM exceeds a 16-bit handle with `what`.
    void reportTooMany(char const* what) const;

    FSM& mFSM;
};

}  // namespace Control
}  // namespace VESK

#endif
