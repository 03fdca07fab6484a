#ifndef VESK_MAP_BUILD_CLOCALETEXT_H
#define VESK_MAP_BUILD_CLOCALETEXT_H

#include <locale>
#include <sstream>
#include <string>

namespace VESK {
namespace Map {
namespace Build {

/// The parts written one after another, numbers in the C locale whatever the host's is: the
/// build's texts are part of its contract.
template <class... Parts>
std::string cLocaleText(Parts const&... parts) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    (text << ... << parts);
    return text.str();
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
