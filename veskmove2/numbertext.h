#ifndef VESK_VESKMOVE2_NUMBERTEXT_H
#define VESK_VESKMOVE2_NUMBERTEXT_H

#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace VeskMove2 {

/// `value` as printf's "%f" writes it in the C locale (six decimals, '.' whatever the host's
/// locale), for the numbers in exception messages.
Common::BasicString<char> fixedText(double value);

}  // namespace VeskMove2
}  // namespace VESK

#endif
