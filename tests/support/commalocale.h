#ifndef VESK_TESTS_SUPPORT_COMMALOCALE_H
#define VESK_TESTS_SUPPORT_COMMALOCALE_H

#include <locale>
#include <string>

namespace VeskTest {

/// While it lives, the global C++ locale writes numbers with a decimal comma and groups
/// thousands with '.', as some hosts' locales do: texts that must not depend on the host's
/// locale are checked under it.
class CommaLocale {
public:
    CommaLocale() : mPrevious(std::locale::global(std::locale(std::locale::classic(), new CommaDecimals))) {}
    ~CommaLocale() { std::locale::global(mPrevious); }

    CommaLocale(CommaLocale const&) = delete;
    CommaLocale& operator=(CommaLocale const&) = delete;

private:
    struct CommaDecimals : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    std::locale mPrevious;
};

}  // namespace VeskTest

#endif
