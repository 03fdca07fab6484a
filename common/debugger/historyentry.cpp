/*
 * Freezes what one breakpoint hit looked like: two times, the IDs of the breakpoint and the object
 * instance, and two variable snapshots. The constructor takes the stored variables first and the
 * watched ones through setWatches. Later, write puts both snapshots out as one list without
 * needing the instance again. The entry owns both snapshots.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/historyentry.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objectinstancememento.h>
#include <vesk/common/network/message/messagebuilder.h>

namespace VESK {
namespace Common {
namespace Debugger {

HistoryEntry::HistoryEntry(BreakpointInstance* breakpoint, ObjectInstance* instance, Platform::MilliSeconds gameTime,
                           Platform::MilliSeconds systemTime)
    : mGameTime(gameTime),
      mSystemTime(systemTime),
      mBreakpointInstanceID(breakpoint->getID()),
      mObjectInstanceID(instance->getID()),
      mStoredVariables(breakpoint->createStoredVariablesMemento(instance)),
      mWatches(nullptr) {
    // The destructor does not run for an object whose constructor throws, so the first snapshot is
    // freed here before the exception goes on.
    try {
        setWatches(instance);
    } catch (...) {
        delete mStoredVariables;
        throw;
    }
}

HistoryEntry::~HistoryEntry() {
    delete mStoredVariables;
    delete mWatches;
}

void HistoryEntry::setWatches(ObjectInstance* instance) {
    if (mWatches != nullptr) {
        VESK_ASSERT_ALWAYS("Tried to set watches within HistoryEntry for second time");
        return;
    }
    mWatches = ObjectInstanceMemento::make(instance->getID(), getAllocatorOrTemp(), [&](auto snapshot) {
        for (uint32_t const id : instance->getWatchedVariables()) {
            VariableInstance* variable = nullptr;
            if (!instance->getVariableInstance(variable, id)) {
                VESK_ASSERT_COND(false, "objectInstance->getVariableInstance(var, varID)",
                                 "Couldn't get variable ( " << id << " ) that has an active watch");
                // A watched ID that does not resolve is left out; the remaining watches are still
                // recorded.
                continue;
            }
            snapshot(*variable);
        }
    });
}

bool HistoryEntry::write(Network::Message::MessageBuilder* builder) const {
    builder->write(static_cast<unsigned int>(mGameTime));
    builder->write(static_cast<unsigned int>(mSystemTime));
    builder->write(static_cast<unsigned int>(mBreakpointInstanceID));
    ObjectInstanceMemento const* const parts[] = {mStoredVariables, mWatches};
    // The count goes ahead of the variables and covers both snapshots, a null one adding 0: 3
    // stored and 2 watched give 5, followed by the 3 and then the 2. A variable present in both is
    // counted and written twice.
    unsigned int count = 0;
    for (ObjectInstanceMemento const* part : parts) {
        count += part == nullptr ? 0u : static_cast<unsigned int>(part->getMementos().size());
    }
    builder->write(count);
    for (ObjectInstanceMemento const* part : parts) {
        if (part == nullptr) {
            continue;
        }
        for (VariableMemento const* memento : part->getMementos()) {
            memento->write(*builder);
        }
    }
    return true;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
