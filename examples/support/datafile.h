#ifndef VESK_EXAMPLES_SUPPORT_DATAFILE_H
#define VESK_EXAMPLES_SUPPORT_DATAFILE_H

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace VeskExample {

/// The folder of the running program (from /proc/self/exe), or "" when it cannot be read.
inline std::string executableDirectory() {
    char path[PATH_MAX];
    ssize_t const length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return std::string();
    }
    std::string const file(path, static_cast<std::size_t>(length));
    std::size_t const slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

/// The places an example looks for a file it ships with, in order: beside its executable
/// (a build tree, or a copied folder), in the installed share folder (`shareFromExecutable`,
/// relative to the executable's folder, e.g. "../share/vesk"), and in the source tree
/// (`sourceDirectory`). An empty folder is left out.
inline std::vector<std::string> dataFileCandidates(std::string const& name, std::string const& executableDirectory,
                                                   std::string const& shareFromExecutable,
                                                   std::string const& sourceDirectory) {
    std::vector<std::string> candidates;
    if (!executableDirectory.empty()) {
        candidates.push_back(executableDirectory + "/" + name);
        candidates.push_back(executableDirectory + "/" + shareFromExecutable + "/" + name);
    }
    if (!sourceDirectory.empty()) {
        candidates.push_back(sourceDirectory + "/" + name);
    }
    return candidates;
}

/// The first of `candidates` that is a regular file, or "" when none is.
inline std::string firstFile(std::vector<std::string> const& candidates) {
    for (std::string const& candidate : candidates) {
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            return candidate;
        }
    }
    return std::string();
}

/// The file `name` that the running program ships with, looked for in the order of
/// dataFileCandidates; "" when it is in none of those places, and then `error` lists them.
inline std::string findDataFile(std::string const& name, std::string const& shareFromExecutable,
                                std::string const& sourceDirectory, std::string& error) {
    std::vector<std::string> const candidates =
        dataFileCandidates(name, executableDirectory(), shareFromExecutable, sourceDirectory);
    std::string const found = firstFile(candidates);
    if (found.empty()) {
        error = name + " is in none of:";
        for (std::string const& candidate : candidates) {
            error += " " + candidate;
        }
    }
    return found;
}

}  // namespace VeskExample

#endif
