#ifndef VESK_TESTS_SUPPORT_PYTHONPEER_H
#define VESK_TESTS_SUPPORT_PYTHONPEER_H

// Runs a Python 3 script (a peer of the library's network code, standard library only, on
// 127.0.0.1) for a test and talks to it line by line: commands go to its input, its reports
// are collected from its output by a reader thread. The test passes the interpreter; an
// empty one means python3 was not found, and started() is false.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace VeskTest {

class PythonPeer {
public:
    PythonPeer(std::string const& python, std::vector<std::string> const& arguments) {
        if (python.empty()) {
            return;
        }
        int toPeer[2];
        int fromPeer[2];
        if (::pipe2(toPeer, O_CLOEXEC) != 0 || ::pipe2(fromPeer, O_CLOEXEC) != 0) {
            std::abort();
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
        std::vector<char*> argv{const_cast<char*>(python.c_str())};
        for (std::string const& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, python.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            mPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(toPeer[0]);
        ::close(fromPeer[1]);
        mInput = toPeer[1];
        mOutput = fromPeer[0];
        mReader = std::thread([this] { readLines(); });
    }

    ~PythonPeer() {
        if (mInput < 0) {
            return;
        }
        command("quit");
        ::close(mInput);
        if (mPid > 0) {
            int status = 0;
            for (int i = 0; i < 200 && ::waitpid(mPid, &status, WNOHANG) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (::waitpid(mPid, &status, WNOHANG) == 0) {
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, &status, 0);
            }
        }
        mReader.join();
        ::close(mOutput);
    }

    PythonPeer(PythonPeer const&) = delete;
    PythonPeer& operator=(PythonPeer const&) = delete;

    bool started() const { return mPid > 0; }

    void command(std::string const& line) {
        std::string const text = line + "\n";
        ssize_t const wrote = ::write(mInput, text.data(), text.size());
        (void)wrote;
    }

    /// The first report not taken yet that starts with `prefix`, taken now; empty when none
    /// came within `timeoutMs`. `pump`, when given, runs between looks (the test's server
    /// loop step) instead of sleeping.
    std::string waitFor(std::string const& prefix, unsigned timeoutMs = 120000,
                        std::function<void()> const& pump = nullptr) {
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string found;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mLock);
                if (take(prefix, found)) {
                    return found;
                }
                if (std::chrono::steady_clock::now() >= end) {
                    return std::string();
                }
                if (!pump) {
                    mChanged.wait_until(lock, end);
                    continue;
                }
            }
            pump();
        }
    }

    /// Every report so far ("* " marks the untaken ones), for failure messages.
    std::string transcript() {
        std::lock_guard<std::mutex> guard(mLock);
        std::string all;
        for (Line const& line : mLines) {
            all += (line.taken ? "  " : "* ") + line.text + "\n";
        }
        return all;
    }

private:
    struct Line {
        std::string text;
        bool taken = false;
    };

    bool take(std::string const& prefix, std::string& found) {
        for (Line& line : mLines) {
            if (!line.taken && line.text.compare(0, prefix.size(), prefix) == 0) {
                line.taken = true;
                found = line.text;
                return true;
            }
        }
        return false;
    }

    void readLines() {
        std::string partial;
        char buffer[4096];
        for (;;) {
            ssize_t const got = ::read(mOutput, buffer, sizeof(buffer));
            if (got <= 0) {
                return;
            }
            partial.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = partial.find('\n')) != std::string::npos) {
                std::lock_guard<std::mutex> guard(mLock);
                mLines.push_back({partial.substr(0, end), false});
                partial.erase(0, end + 1);
                mChanged.notify_all();
            }
        }
    }

    pid_t mPid = -1;
    int mInput = -1;
    int mOutput = -1;
    std::thread mReader;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Line> mLines;
};

}  // namespace VeskTest

#endif
