#include <vesk/common/parser/formula/mathvaluetypeidholder.h>

#include <mutex>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

namespace {

std::atomic<unsigned int> gNextClassID(0);
// Serialises the first getTypeID of the classes, so that racing callers of one class agree
// on one number and the counter moves on by exactly one for it.
std::mutex gClassIDLock;

}  // namespace

unsigned int MathValueTypeIDHolder::getNewID() {
    unsigned int id = gNextClassID.fetch_add(1);
    if (id == NO_CLASS_ID) {
        // After 2^32 - 1 classes the counter would hand out the "no number" mark itself.
        id = gNextClassID.fetch_add(1);
    }
    return id;
}

unsigned int MathValueTypeIDHolder::getClassID(std::atomic<unsigned int>& classID) {
    unsigned int id = classID.load(std::memory_order_acquire);
    if (id != NO_CLASS_ID) {
        return id;
    }
    std::lock_guard<std::mutex> guard(gClassIDLock);
    id = classID.load(std::memory_order_relaxed);
    if (id == NO_CLASS_ID) {
        id = getNewID();
        classID.store(id, std::memory_order_release);
    }
    return id;
}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
