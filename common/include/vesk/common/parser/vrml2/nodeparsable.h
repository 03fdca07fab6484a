#ifndef VESK_COMMON_PARSER_VRML2_NODEPARSABLE_H
#define VESK_COMMON_PARSER_VRML2_NODEPARSABLE_H

#include <vesk/common/api.h>
#include <vesk/common/interface.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/allocatorof.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

class ParseInterface;

/// Root of the three node families of a VRML 2.0 scene (T = SceneNode, GeometryNode or
/// GeometricProperty). A node reads its own body, copies itself deeply and names its type.
///
/// Ownership: a node owns every node in its node fields and node lists and deletes them in
/// its destructor; nothing is shared between nodes. Nodes are made from an allocator
/// (`new (allocator) Node(...)`) and deleted through the virtual destructor. A tree belongs
/// to one thread at a time.
template <class T>
class VESKCOMMON_API NodeParsable : public Memory::MemoryManaged {
public:
    ~NodeParsable() override {}

    /// Reads the node's body, '{' fields '}', from the parse context into the node's members
    /// and runs the class's checks. Throws VRML2ParserException on bad input; the node may
    /// then hold part of the body and is to be deleted by the caller.
    virtual void parseFields(ParseInterface* pi) = 0;
    /// A complete deep copy made from `allocator` (every node below is copied from it as
    /// well). Throws Memory::OutOfMemoryException when the allocator has no memory.
    virtual T* clone(SharedPtr<Memory::Allocator> const& allocator) const = 0;
    /// The node type name as written in VRML text ("Shape", "Box", ...); a constant of the
    /// class that lives as long as the program.
    virtual char const* getNodeName() const = 0;

protected:
    NodeParsable() {}
    NodeParsable(NodeParsable const& other) : Memory::MemoryManaged(other) {}

    /// The allocator that made this node, from which its lists and the nodes it reads are
    /// made; the global allocator for a node that was not made from one.
    SharedPtr<Memory::Allocator> getNodeAllocator() const {
        return Memory::allocatorOf(*this, Interface::getGlobalAllocator());
    }
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
