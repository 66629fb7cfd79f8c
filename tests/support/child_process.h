// This program started again as a child process with other arguments, to be
// killed where it stands: TerminateProcess on Windows, SIGKILL elsewhere, so
// that nothing of the child runs after the kill.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace ampleform::testing {

class ChildProcess {
  public:
    // Arguments without spaces; the first is the child's argv[1].
    explicit ChildProcess(const std::vector<std::string>& arguments) {
#ifdef _WIN32
        wchar_t program[MAX_PATH];
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(program) + L"\"";
        for (const std::string& argument : arguments)
            command += L" " + std::wstring(argument.begin(), argument.end());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &started))
            throw std::runtime_error("cannot start the child");
        CloseHandle(started.hThread);
        process_ = started.hProcess;
#else
        std::vector<std::string> words = {"/proc/self/exe"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the child");
#endif
    }
    ~ChildProcess() {
        kill();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Ends the child at once and waits until it is gone.
    void kill() {
#ifdef _WIN32
        if (process_ == nullptr)
            return;
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
        process_ = nullptr;
#else
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
#endif
    }

  private:
#ifdef _WIN32
    HANDLE process_ = nullptr;
#else
    pid_t pid_ = 0;
#endif
};

} // namespace ampleform::testing
