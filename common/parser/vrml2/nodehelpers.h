#ifndef VESK_COMMON_PARSER_VRML2_NODEHELPERS_H
#define VESK_COMMON_PARSER_VRML2_NODEHELPERS_H

// Making, copying and deleting the nodes a VRML2 node owns.

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/parser/vrml2/scenenode.h>

#include <utility>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {
namespace Detail {

/// `new (allocator) T(args...)`, throwing Memory::OutOfMemoryException when the allocator
/// has no memory.
template <class T, class... Args>
T* makeNode(SharedPtr<Memory::Allocator> const& allocator, Args&&... args) {
    return Memory::checkedNew(new (allocator) T(std::forward<Args>(args)...));
}

/// Deletes the node it holds unless released: keeps a node from leaking when reading or
/// copying it fails.
template <class T>
class NodeHolder {
public:
    explicit NodeHolder(T* node) : mNode(node) {}
    ~NodeHolder() { delete mNode; }
    NodeHolder(NodeHolder const&) = delete;
    NodeHolder& operator=(NodeHolder const&) = delete;

    T* get() const { return mNode; }
    T* release() {
        T* node = mNode;
        mNode = nullptr;
        return node;
    }

private:
    T* mNode;
};

template <class T>
T* cloneNode(T const* node, SharedPtr<Memory::Allocator> const& allocator) {
    return node == nullptr ? nullptr : node->clone(allocator);
}

/// Appends copies of `from` to `to` (null entries stay null).
template <class T>
void cloneNodes(Container::Vector<T*>& to, Container::Vector<T*> const& from,
                SharedPtr<Memory::Allocator> const& allocator) {
    to.reserve(to.size() + from.size());  // the appends below cannot fail then
    for (T const* node : from) {
        to.push_back(cloneNode(node, allocator));
    }
}

template <class T>
void deleteNodes(Container::Vector<T*>& nodes) {
    for (T* node : nodes) {
        delete node;
    }
    nodes.clear();
}

inline void setParents(Container::Vector<SceneNode*>& children, SceneNode* parent) {
    for (SceneNode* child : children) {
        if (child != nullptr) {
            child->mParent = parent;
        }
    }
}

/// A copy of `node` from `allocator` (Node's copy constructor copies the values), whose
/// owned nodes `copyNodes(copy)` then fills in; the copy is deleted when that fails.
template <class Node, class CopyNodes>
Node* cloneWith(Node const& node, SharedPtr<Memory::Allocator> const& allocator, CopyNodes copyNodes) {
    NodeHolder<Node> copy(makeNode<Node>(allocator, node));
    copyNodes(*copy.get());
    return copy.release();
}

}  // namespace Detail
}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
