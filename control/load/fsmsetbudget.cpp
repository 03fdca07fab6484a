#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/xml/xmlnode.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/memory/fsmmemory.h>

#include "fsm/fsm.h"
#include "load/fsmsetbudget.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <string>

namespace VESK {
namespace Control {

using Common::Parser::XML::XMLNode;
using Common::Parser::XML::XMLNodeElements;

namespace {

// What entering an FSM as a sub-FSM copies, at most.
struct Shape {
    uint64_t mEndStates = 0;
    // Variables after its own sub-FSMs' are merged in (a memory holds at most MAX_VARIABLES).
    uint64_t mVariables = 0;
    // Records and entries of its memory's sub-FSM maps; entering it copies them again.
    uint64_t mMapEntries = 0;
};

// Sums saturate: a chain of sub-FSMs grows its counts by a power of the chain's length.
uint64_t plus(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t times(uint64_t a, uint64_t b) {
    return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b;
}

// The children of `parent` called `name`; `each` sees every one. A parent without children
// has none.
template <class Each>
void forChildren(XMLNode const* parent, char const* name, Each each) {
    if (parent == nullptr || parent->type != XMLNode::NODETYPE_ELEMENTS) {
        return;
    }
    for (XMLNode const* child : static_cast<XMLNodeElements const*>(parent)->elements) {
        if (child->name != nullptr && std::strcmp(child->name, name) == 0) {
            each(child);
        }
    }
}

// The first child of `parent` called `name`; null when none.
XMLNode const* firstChild(XMLNode const* parent, char const* name) {
    XMLNode const* found = nullptr;
    forChildren(parent, name, [&found](XMLNode const* child) {
        if (found == nullptr) {
            found = child;
        }
    });
    return found;
}

// The counts of one "fsm" element, added to `states` and `entries`; `shapes` holds the FSMs
// before it by name.
Shape measure(XMLNode const* fsm, std::map<std::string, Shape> const& shapes, uint64_t& states,
              uint64_t& entries) {
    Shape shape;
    forChildren(firstChild(fsm, "states"), "state", [&](XMLNode const* state) {
        states = plus(states, 1);
        bool end = false;
        if (state->getAttributeBool(end, "end") && end) {
            ++shape.mEndStates;
        }
    });
    forChildren(firstChild(fsm, "variables"), "variable", [&shape](XMLNode const*) { ++shape.mVariables; });
    uint64_t slots = 0;
    forChildren(firstChild(fsm, "subfsms"), "fsm", [&](XMLNode const* reference) {
        unsigned int index = 0;
        if (!reference->getAttributeUInt32(index, "id") || index >= FSM::MAX_SUBFSM_INDEX) {
            return;  // refused by the loader before it makes anything
        }
        slots = std::max<uint64_t>(slots, uint64_t{index} + 1);
        auto const found = shapes.find(reference->text != nullptr ? reference->text : "");
        if (found == shapes.end()) {
            return;  // not defined before: the loader refuses it
        }
        Shape const& sub = found->second;
        entries = plus(entries, times(sub.mEndStates, 3));
        shape.mMapEntries = plus(shape.mMapEntries, plus(1, plus(sub.mVariables, sub.mMapEntries)));
        shape.mVariables = plus(shape.mVariables, sub.mVariables);
    });
    shape.mVariables = std::min<uint64_t>(shape.mVariables, FSMMemory::MAX_VARIABLES);
    entries = plus(entries, plus(slots, shape.mMapEntries));
    return shape;
}

}  // namespace

uint64_t countElements(XMLNode const* root) {
    if (root == nullptr) {
        return 0;
    }
    uint64_t count = 1;
    // The parser nests elements at most XMLParser::MAX_ELEMENT_DEPTH deep: so does this.
    if (root->type == XMLNode::NODETYPE_ELEMENTS) {
        for (XMLNode const* child : static_cast<XMLNodeElements const*>(root)->elements) {
            count += countElements(child);
        }
    }
    return count;
}

uint64_t loadBudget(uint32_t budget, uint64_t elements) {
    if (budget != FSMManager::DERIVED_BUDGET) {
        return budget;
    }
    uint64_t const derived = times(elements, FSMManager::BUDGET_PER_ELEMENT);
    return std::min<uint64_t>(std::max<uint64_t>(derived, FSMManager::MIN_DERIVED_BUDGET),
                              FSMManager::MAX_DERIVED_BUDGET);
}

bool fitsLoadBudgets(XMLNodeElements const* root, char const* setName, FSMSetBudgets const& budgets) {
    std::map<std::string, Shape> shapes;
    uint64_t states = 0;
    uint64_t entries = 0;
    bool fits = true;
    forChildren(root, "fsm", [&](XMLNode const* fsm) {
        if (!fits) {
            return;
        }
        Shape const shape = measure(fsm, shapes, states, entries);
        if (states > budgets.mStates) {
            VESK_ASSERT_ALWAYS("Error in parsing xml: fsmset " << setName << " exceeds the state budget of "
                                                               << budgets.mStates << " states per load");
            fits = false;
            return;
        }
        if (entries > budgets.mSubFSMTableEntries) {
            VESK_ASSERT_ALWAYS("Error in parsing xml: fsmset " << setName << " exceeds the sub-FSM table budget of "
                                                               << budgets.mSubFSMTableEntries
                                                               << " entries per load");
            fits = false;
            return;
        }
        char const* name = fsm->getAttributeString("name");
        if (name == nullptr) {
            return;
        }
        // A later FSM of the same name may load where the first failed: keep the larger counts.
        Shape& known = shapes[name];
        known.mEndStates = std::max(known.mEndStates, shape.mEndStates);
        known.mVariables = std::max(known.mVariables, shape.mVariables);
        known.mMapEntries = std::max(known.mMapEntries, shape.mMapEntries);
    });
    return fits;
}

}  // namespace Control
}  // namespace VESK
