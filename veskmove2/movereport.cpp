/*
 * Holds the common data of a move report and sends its allocation through the tagged functions, so
 * that a plain delete works for both forms of new.
 */
#include <vesk/veskmove2/movereport.h>

#include "taggedallocation.h"

namespace VESK {
namespace VeskMove2 {

MoveReport::MoveReport(int entityID, MoveBehaviourType::MoveBehaviourType behaviourType, ReportType reportType)
    : mEntityID(entityID), mBehaviourType(behaviourType), mReportType(reportType) {}

MoveReport::~MoveReport() = default;

void* MoveReport::operator new(std::size_t size) { return allocateTaggedOnHeap(size); }

// Being noexcept, a null from here makes the new expression yield null without running the
// constructor.
void* MoveReport::operator new(std::size_t size, Common::SharedPtr<Common::Memory::Allocator> const& allocator) noexcept {
    return allocateTagged(size, allocator);
}

void MoveReport::operator delete(void* object) { freeTagged(object); }

// Called by the language when a constructor throws after the matching new; the block's header
// already names the allocator.
void MoveReport::operator delete(void* object, Common::SharedPtr<Common::Memory::Allocator> const&) noexcept {
    freeTagged(object);
}

}  // namespace VeskMove2
}  // namespace VESK
