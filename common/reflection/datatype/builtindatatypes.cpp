// The registration of the 42 built-in value types, and with it their datatype classes,
// compiled once here for every module (datatypemanager.h declares it extern).
#include <vesk/common/reflection/datatype/datatypemanager.h>

namespace VESK {
namespace Common {
namespace Reflection {
namespace Datatype {

#define VESK_BIND_DATATYPE_INSTANTIATE(E)                                                                      \
    template DatatypeClassOf<E>* DatatypeManager::bindDatatype<E>(BasicString<char> const&, E const&,          \
                                                                 ValueParseFunction<E>, ModuleBinding<E> const&); \
    template DatatypeClassOf<Container::Vector<E>>* DatatypeManager::bindDatatype<Container::Vector<E>>(       \
        BasicString<char> const&, Container::Vector<E> const&, ValueParseFunction<Container::Vector<E>>,        \
        ModuleBinding<Container::Vector<E>> const&);
VESK_DATATYPE_SERIALIZER_ELEMENTS(VESK_BIND_DATATYPE_INSTANTIATE)
#undef VESK_BIND_DATATYPE_INSTANTIATE

}  // namespace Datatype
}  // namespace Reflection
}  // namespace Common
}  // namespace VESK
