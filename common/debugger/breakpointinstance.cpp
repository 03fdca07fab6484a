/*
 * Decides, each time a thread reaches a breakpoint, whether that thread is held or the hit is only
 * written to the module's history. The decision weighs one-shot stop requests, the breakpoint's
 * own active state and condition, client flags and a pending step, and is made under the server's
 * breakpoint and server locks. A condition is parsed from XML into a Boolean formula that the
 * breakpoint owns and evaluates against the object instance that was hit. The named variables to
 * be stored are copied out into a memento on request.
 */
#include "debugger/idsetter.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/breakpointtype.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/debuggervariableaccessor.h>
#include <vesk/common/debugger/debuggervariableresolver.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/library.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objectinstancememento.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/parser/formula/expression.h>
#include <vesk/common/parser/formula/mathvalue.h>
#include <vesk/common/parser/xml/xmlparser.h>
#include <vesk/common/reflection/datatype/typeddatatype.h>

#include <mutex>

namespace VESK {
namespace Common {
namespace Debugger {

BreakpointInstance::BreakpointInstance(BasicString<char> const& name, BreakpointType* type, ObjectType* objectType,
                                       NameList const& storedVariables)
    : mType(type),
      mName(name),
      mID(INVALID_BREAKPOINT_INSTANCE_ID),
      mActive(false),
      mObjectType(objectType),
      mCondition(nullptr),
      mStoredVariables(storedVariables) {
    // Needs mType, mName and mID set. The ID is still the invalid one here, so the full name is
    // provisional until setBreakpointInstanceID builds it again.
    buildFullName();
}

BreakpointInstance::~BreakpointInstance() {
    removeCondition();
    // The check avoids the assertion that setActive raises for a breakpoint that is already
    // inactive.
    if (mActive) {
        setActive(false);
    }
}

void BreakpointInstance::buildFullName() {
    // Type "Enter", name "Loop" and ID 7 give "Enter_Loop_7".
    mFullName = mType->getName() + "_" + mName + "_" + BasicString<char>(static_cast<unsigned int>(mID));
}

void BreakpointInstance::setBreakpointInstanceID(uint32_t id) {
    // The full name contains the ID, so it is rebuilt, but only when the ID was accepted.
    if (setNodeIDOnce(mID, id, "Tried to set BreakpointInstanceID for second time",
                      "Tried to set BreakpointInstanceID with INVALID_BREAKPOINT_INSTANCE_ID")) {
        buildFullName();
    }
}

void BreakpointInstance::getStoredVariables(NameList& out) const {
    // Appends to the list and keeps what the caller already has in it.
    out.insert(out.end(), mStoredVariables.begin(), mStoredVariables.end());
}

void BreakpointInstance::removeCondition() {
    delete mCondition;
    mCondition = nullptr;
}

void BreakpointInstance::setActive(bool active) {
    if (active == mActive) {
        char const* const text = active ? "Tried to set Breakpoint active while it is already active"
                                        : "Tried to set Breakpoint inactive while it is already inactive";
        VESK_ASSERT_ALWAYS(text);
        return;
    }
    mActive = active;
}

namespace {

// Gives the server's breakpoint and server locks back however enterBreakpoint ends.
class BreakpointLocks {
public:
    // Takes no lock itself: it must be created right after both locks are taken, and it gives them
    // back on each way out.
    explicit BreakpointLocks(Server& server) : mServer(server) {}
    ~BreakpointLocks() { mServer.releaseBreakpointLocks(); }
    BreakpointLocks(BreakpointLocks const&) = delete;
    BreakpointLocks& operator=(BreakpointLocks const&) = delete;

private:
    Server& mServer;
};

}  // namespace

void BreakpointInstance::enterBreakpoint(ObjectInstance* triggerObjInst) {
    if (triggerObjInst == nullptr) {
        VESK_ASSERT_COND(false, "triggerObjInst != NULL",
                         "Tried to enter Breakpoint with NULL pointer instead of a valid ObjectInstance");
        return;
    }
    VESK_ASSERT(triggerObjInst->isAttached(), "Tried to enter Breakpoint with unattached ObjectInstance");
    Server* server = Server::getInstance();
    // Without a server there is nobody to hold for, and the hit leaves no trace.
    if (server == nullptr) {
        return;
    }
    if (server->mServerLock.isHeldByCurrentThread()) {
        // The breakpoint lock comes before the server lock: a thread held at a breakpoint keeps
        // it while it waits for the server thread, which would then never get the server lock
        // back from us, and a hold would keep the server lock through the wait.
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Tried to enter Breakpoint ( " << mFullName.getCString()
                                                << " ) while holding the debugger server lock (a message handler or "
                                                   "a function called under it): refused, nothing recorded");
        return;
    }
    server->mBreakpointLock.lock();
    server->mServerLock.lock();
    BreakpointLocks locks(*server);

    // Ask only once per hit, since the answer can use up a one-shot stop request.
    bool hold = wantsHold(triggerObjInst);
    if (hold && server->isServerThread()) {
        // The server thread would wait for a continue that only it can deliver.
        VESK_ASSERT_ALWAYS("Tried to enter a holding Breakpoint on the debugger server thread");
        hold = false;
    }
    if (!hold) {
        // A hit that doesn't hold is recorded here; for a holding one this method adds no entry
        // and leaves the rest to holdBreakpoint.
        mType->getModule()->addHistoryEntry(this, triggerObjInst);
        return;
    }
    if (!mObjectType->holdBreakpoint(triggerObjInst, this)) {
        VESK_ASSERT_ALWAYS("Couldn't enter breackpoint ( " << mFullName.getCString() << " ) (Breakpoint NOT holding)");
    }
}

bool BreakpointInstance::wantsHold(ObjectInstance* instance) {
    // The exchange reads and clears the flag in one step, so only one hit can use up the request,
    // even when several threads arrive together.
    if (instance->mStopInNextBreakpoint.exchange(false)) {
        return true;
    }
    Module* module = mType->getModule();
    {
        // Test and reset happen under the module's lock, for the same reason. The block ends the
        // lock before a condition is evaluated.
        std::lock_guard<Threading::Mutex> guard(module->mLock);
        if (module->mStopInNextBreakpoint) {
            module->mStopInNextBreakpoint = false;
            return true;
        }
    }
    // The condition is evaluated only for an active breakpoint. An inactive one, or one whose
    // condition is false, can still hold for the reasons below.
    if (mActive && conditionHolds(instance)) {
        return true;
    }
    if (instance->hasClientBreakpoint()) {
        return true;
    }
    ClientInfo const* client = instance->getClient();
    if (client != nullptr && client->breakFlag) {
        return true;
    }
    Server* server = module->mServer;
    // While the filter names no client, no step is pending and the match is not asked for.
    return server->mMakeStepFilter.client != nullptr &&
           server->matchesMakeStepFilter(module, mType->getID(), instance->getID());
}

bool BreakpointInstance::conditionHolds(ObjectInstance* instance) const {
    // No condition means no restriction: an active breakpoint then holds on each hit.
    if (mCondition == nullptr) {
        return true;
    }
    bool holds = false;
    // A constant condition reads no variable, so it needs no accessor.
    mCondition->getValue(&holds, mCondition->isConstant() ? nullptr : instance->getVariableAccessor());
    return holds;
}

// Whatever the result, the former condition is gone once this returns: an empty stream removes it,
// a valid formula replaces it, and a refused one leaves none.
uint8_t BreakpointInstance::setCondition(IO::Stream* conditionStream) {
    if (conditionStream->getPosition() == conditionStream->getLength()) {
        removeCondition();
        return CONDITION_SET;
    }
    SharedPtr<Memory::Allocator> const allocator = getAllocatorOrTemp();
    Parser::Formula::MathValue* formula = nullptr;
    Parser::XML::XMLParser* parser = Memory::checkedNew(new (allocator) Parser::XML::XMLParser());
    try {
        Parser::XML::XMLNodeElements* root = parser->parseStream(conditionStream);
        DebuggerVariableResolver resolver(allocator, mObjectType);
        Parser::Formula::Expression::ErrorMsg errorMsg;
        formula = Parser::Formula::Expression::parse(root, &resolver, nullptr, allocator, errorMsg, true);
    } catch (Exceptions::Exception* e) {
        // Damaged condition bytes come from the client: refused, never out of the server thread.
        delete e;
        formula = nullptr;
    } catch (...) {
        // For other exceptions only the parser is cleaned up before they pass on; the former
        // condition is still in place then.
        delete parser;
        throw;
    }
    // The formula is used after this point, so it must not depend on the parser or its nodes.
    delete parser;
    removeCondition();
    if (formula == nullptr) {
        return CONDITION_REFUSED;
    }
    // conditionHolds has the formula write its value into a bool, so a formula of another type
    // must never be stored. The refused one is deleted here because nothing else owns it yet.
    if (formula->getDatatypeID() != Reflection::Datatype::getDatatypeID<bool>()) {
        VESK_ASSERT_ALWAYS("Tried to set new Condition to Breakpoint (" << mName.getCString()
                                                                        << ") that isn't of type bool");
        delete formula;
        return CONDITION_REFUSED;
    }
    mCondition = formula;
    return CONDITION_SET;
}

ObjectInstanceMemento* BreakpointInstance::createStoredVariablesMemento(ObjectInstance* instance) {
    // make passes in the snapshot function, and the lambda calls it for each stored variable it
    // finds in the instance.
    return ObjectInstanceMemento::make(instance->getID(), getAllocatorOrTemp(), [&](auto snapshot) {
        for (BasicString<char> const& name : mStoredVariables) {
            VariableInstance* variable = nullptr;
            if (!instance->getVariableInstance(variable, name)) {
                VESK_ASSERT_COND(false, "objectInstance->getVariableInstance(var, *iter)",
                                 "Breakpoint (" << mName.getCString() << ") tries to store unknown Variable ("
                                                << name.getCString() << ") for ObjectInstance ("
                                                << instance->getName().getCString() << ")");
                // An unknown name raises an assertion and is skipped, so the memento still gets
                // the remaining variables.
                continue;
            }
            snapshot(*variable);
        }
    });
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
