#ifndef VESK_CONTROL_LOAD_FSMSETBUDGET_H
#define VESK_CONTROL_LOAD_FSMSETBUDGET_H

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

/// What loading one FSM set may make at most (FSMManager::setStateBudget and
/// setSubFSMTableBudget).
struct FSMSetBudgets {
    /// States made, counted over all FSMs of the set.
    uint64_t mStates;
    /// Entries of the sub-FSM tables, counted over all FSMs of the set: a slot of an FSM's
    /// sub-FSM table (up to the highest index it uses), one entry per end state of an entered
    /// sub-FSM in each of its three exit tables, and per entered sub-FSM one record plus one
    /// entry per variable in the FSM memory's sub-FSM maps, its own nested maps included.
    uint64_t mSubFSMTableEntries;
};

/// The elements of the tree under `root` (in), `root` included: every element at any depth,
/// whatever its kind; null has none. Cost: linear in the elements, recursion as deep as the
/// parser nests them (XMLParser::MAX_ELEMENT_DEPTH).
uint64_t countElements(Common::Parser::XML::XMLNode const* root);

/// The budget of one load of a set whose document has `elements` elements (countElements)
/// under the manager's setting `budget` (FSMManager::setStateBudget):
/// FSMManager::DERIVED_BUDGET gives FSMManager::BUDGET_PER_ELEMENT per element, at least
/// FSMManager::MIN_DERIVED_BUDGET and at most FSMManager::MAX_DERIVED_BUDGET; any other
/// value is the budget itself.
uint64_t loadBudget(uint32_t budget, uint64_t elements);

/// Checks, before anything of the set is made, that the set file `root` (in: the "fsmset"
/// element, read without moving any cursor) stays within `budgets`. The counts are upper
/// bounds of what the loader makes: every "fsm", "state", sub-FSM reference and "variable"
/// element is counted whether or not the loader gets to it, and a sub-FSM reference by the
/// name of any "fsm" element before it. When a budget is exceeded, raises "Error in parsing
/// xml: fsmset <setName> exceeds the <budget> of <limit> <unit> per load" (source file
/// fsmsetbudget) and answers false. Cost: linear in the elements of the file.
bool fitsLoadBudgets(Common::Parser::XML::XMLNodeElements const* root, char const* setName,
                     FSMSetBudgets const& budgets);

}  // namespace Control
}  // namespace VESK

#endif
