#ifndef VESK_COMMON_CONTAINER_VECTOR_H
#define VESK_COMMON_CONTAINER_VECTOR_H

#include <vesk/common/memory/stlallocator.h>

#include <iterator>
#include <utility>
#include <vector>

namespace VESK {
namespace Common {
namespace Container {

/// A growable array whose memory comes from a kit allocator given at construction (the
/// vector keeps the allocator alive). It is a std::vector with one rule of its own: when an
/// append must grow the storage, the new capacity is the larger of the needed size and the
/// old capacity plus half of it. reserve() allocates exactly what is asked for.
///
/// Not thread-safe; as thread-safe as its allocator for separate vectors.
template <class T>
class Vector : public std::vector<T, Memory::STLAllocator<T>> {
    typedef std::vector<T, Memory::STLAllocator<T>> Base;

public:
    typedef typename Base::size_type size_type;

    explicit Vector(SharedPtr<Memory::Allocator> const& allocator) : Base(Memory::STLAllocator<T>(allocator)) {}
    Vector(size_type count, T const& value, SharedPtr<Memory::Allocator> const& allocator)
        : Base(count, value, Memory::STLAllocator<T>(allocator)) {}
    Vector(Vector const&) = default;
    Vector(Vector&&) = default;
    Vector& operator=(Vector const&) = default;
    Vector& operator=(Vector&&) = default;

    void push_back(T const& value) {
        growFor(this->size() + 1);
        Base::push_back(value);
    }
    void push_back(T&& value) {
        growFor(this->size() + 1);
        Base::push_back(std::move(value));
    }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        growFor(this->size() + 1);
        return Base::emplace_back(std::forward<Args>(args)...);
    }
    void resize(size_type count) {
        growFor(count);
        Base::resize(count);
    }
    void resize(size_type count, T const& value) {
        growFor(count);
        Base::resize(count, value);
    }
    typename Base::iterator insert(typename Base::const_iterator position, T const& value) {
        size_type index = static_cast<size_type>(position - this->cbegin());
        growFor(this->size() + 1);
        return Base::insert(this->cbegin() + index, value);
    }
    typename Base::iterator insert(typename Base::const_iterator position, size_type count, T const& value) {
        size_type index = static_cast<size_type>(position - this->cbegin());
        growFor(this->size() + count);
        return Base::insert(this->cbegin() + index, count, value);
    }
    template <class InputIt, class = typename std::iterator_traits<InputIt>::iterator_category>
    typename Base::iterator insert(typename Base::const_iterator position, InputIt first, InputIt last) {
        size_type index = static_cast<size_type>(position - this->cbegin());
        growFor(this->size() + static_cast<size_type>(std::distance(first, last)));
        return Base::insert(this->cbegin() + index, first, last);
    }

private:
    void growFor(size_type needed) {
        size_type capacity = this->capacity();
        if (needed <= capacity) {
            return;
        }
        size_type grown = capacity + capacity / 2;
        if (grown < capacity || grown > this->max_size()) {
            grown = needed;
        }
        Base::reserve(needed > grown ? needed : grown);
    }
};

}  // namespace Container
}  // namespace Common
}  // namespace VESK

#endif
