#ifndef VESK_EXAMPLES_SUPPORT_COMMANDLINE_H
#define VESK_EXAMPLES_SUPPORT_COMMANDLINE_H

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace VeskExample {

/// The exit code of a program whose command line is wrong.
constexpr int EXIT_USAGE = 2;

/// The line that ends every example's usage text.
constexpr char const* HELP_OPTION = "  -h, --help  print this help and exit\n";

/// True for the arguments that ask for the usage: "--help" and "-h".
inline bool asksForHelp(std::string const& argument) {
    return argument == "--help" || argument == "-h";
}

/// True for an argument that reads as an option: a '-' followed by anything but a digit or a
/// '.', so that "-5" is still taken as a (negative) number and refused as one.
inline bool isOption(std::string const& argument) {
    return argument.size() > 1 && argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9') &&
           argument[1] != '.';
}

/// Prints `usage` (the "usage: ..." line and one line per argument) and the help option's
/// line on stdout; the exit code of a program asked for help, 0.
inline int showHelp(char const* usage) {
    std::printf("%s%s", usage, HELP_OPTION);
    return 0;
}

/// Prints "`program`: `error`" and the usage as showHelp does, on stderr; EXIT_USAGE.
inline int usageError(char const* program, std::string const& error, char const* usage) {
    std::fprintf(stderr, "%s: %s\n%s%s", program, error.c_str(), usage, HELP_OPTION);
    return EXIT_USAGE;
}

/// Reads all of `text` as a decimal integer in [min, max] into `value`. Leading blanks,
/// trailing characters ("10abc"), other bases, exponents ("1e3") and values outside the
/// range are refused: then `value` is unchanged and `error` says why, naming `text`.
inline bool parseInteger(char const* text, long long min, long long max, long long& value, std::string& error) {
    std::string const shown = std::string("'") + text + "'";
    char const* digits = text;
    if (*digits == '+' || *digits == '-') {
        ++digits;
    }
    if (*digits < '0' || *digits > '9') {
        error = shown + " is not a whole number";
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long const parsed = std::strtoll(text, &end, 10);
    if (*end != '\0') {
        error = shown + " is not a whole number";
        return false;
    }
    if (errno == ERANGE || parsed < min || parsed > max) {
        error = shown + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")";
        return false;
    }
    value = parsed;
    return true;
}

/// Reads all of `text` as a finite decimal number ("1.5", "2", "1e-1") in [min, max] into
/// `value`. Blanks, trailing characters, hexadecimal, "inf", "nan" and values outside the
/// range are refused: then `value` is unchanged and `error` says why, naming `text`.
inline bool parseNumber(char const* text, double min, double max, double& value, std::string& error) {
    std::string const shown = std::string("'") + text + "'";
    char const* digits = text;
    if (*digits == '+' || *digits == '-') {
        ++digits;
    }
    bool const startsWell = (*digits >= '0' && *digits <= '9') || (*digits == '.' && digits[1] >= '0' && digits[1] <= '9');
    bool const decimal = std::string(digits).find_first_of("xXpP") == std::string::npos;
    char* end = nullptr;
    errno = 0;
    double const parsed = startsWell && decimal ? std::strtod(text, &end) : 0.0;
    if (!startsWell || !decimal || *end != '\0') {
        error = shown + " is not a number";
        return false;
    }
    if (errno == ERANGE || !std::isfinite(parsed) || parsed < min || parsed > max) {
        char range[64];
        std::snprintf(range, sizeof(range), " is out of range (%g to %g)", min, max);
        error = shown + range;
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace VeskExample

#endif
