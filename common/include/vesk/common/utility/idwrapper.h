#ifndef VESK_COMMON_UTILITY_IDWRAPPER_H
#define VESK_COMMON_UTILITY_IDWRAPPER_H

namespace VESK {
namespace Common {

/// A typed ID: an unsigned value `V` that only compares with IDs of the same `Owner` (and
/// tag `N`, for owners that hand out several kinds), so that a datatype ID cannot be passed
/// where a function ID is expected. Copied and compared by value; the default ID is all ones,
/// which every owner treats as invalid.
///
///     typedef IDWrapper<unsigned int, DatatypeManager, 0> DatatypeID;
///     DatatypeID id(3);
///     unsigned int index = GetIDWrapperValue(id);
template <class V, class Owner, int N>
class IDWrapper {
public:
    typedef V ValueType;

    /// The invalid ID: all bits of V set.
    constexpr IDWrapper() : mValue(static_cast<V>(~V(0))) {}
    constexpr explicit IDWrapper(V value) : mValue(value) {}

    constexpr bool operator==(IDWrapper const& other) const { return mValue == other.mValue; }
    constexpr bool operator!=(IDWrapper const& other) const { return mValue != other.mValue; }
    /// Order of the plain values, for ordered containers.
    constexpr bool operator<(IDWrapper const& other) const { return mValue < other.mValue; }

    constexpr V getValue() const { return mValue; }

private:
    V mValue;
};

/// The plain value of `id`.
template <class V, class Owner, int N>
constexpr V GetIDWrapperValue(IDWrapper<V, Owner, N> const& id) {
    return id.getValue();
}

}  // namespace Common
}  // namespace VESK

#endif
