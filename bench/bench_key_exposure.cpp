// How long a one-time key given as -K<key> stays readable in /proc/<pid>/cmdline, where every
// user of the machine can read it. Starts each program again and again, each time as a first
// instance (its own runtime, config and tool set folders) on the offscreen platform, or on the
// one QT_QPA_PLATFORM names (xcb with a DISPLAY shows a real desktop start), polls its
// command line from the spawn on and prints when the key was first and last seen. The programs
// take turns, so a busy machine weighs on each of them alike.
// Usage: bench_key_exposure [-r rounds] [-t poll milliseconds] PROGRAM...
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double MillisecondsSince(TClock::time_point Start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

std::string RandomKey() {
    std::random_device Source;
    std::string Key;
    for (int I = 0; I < 32; ++I)
        Key += "0123456789ABCDEF"[Source() % 16];
    return Key;
}

// The whole command line in Path (/proc/<pid>/cmdline), NULs and all; empty once the process
// is gone.
std::string ReadCommandLine(const std::string& Path) {
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return {};
    std::string Text;
    char Buffer[4096];
    for (;;) {
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            break;
        Text.append(Buffer, static_cast<std::size_t>(N));
    }
    ::close(Fd);
    return Text;
}

struct TRound {
    double FirstSeenMs = -1; // when the program's own arguments showed up (-1: never)
    double LastSeenMs = -1;
    bool Ok = false;
};

TRound MeasureOnce(const char* Program, double PollMs) {
    TRound Round;
    char Template[] = "/tmp/key-exposure-XXXXXX";
    if (!::mkdtemp(Template)) {
        std::perror("mkdtemp");
        return Round;
    }
    const std::string Folder = Template;
    const std::string Runtime = Folder + "/run";
    const std::string Config = Folder + "/config";
    const std::string Tools = Folder + "/tools";
    if (::mkdir(Runtime.c_str(), 0700) != 0 || ::mkdir(Config.c_str(), 0700) != 0 ||
        ::mkdir(Tools.c_str(), 0700) != 0) {
        std::perror("mkdir");
        std::filesystem::remove_all(Folder);
        return Round;
    }
    const std::string Key = RandomKey();
    const std::string Argument = "-K" + Key;

    const TClock::time_point Start = TClock::now();
    const pid_t Pid = ::fork();
    if (Pid < 0) {
        std::perror("fork");
        std::filesystem::remove_all(Folder);
        return Round;
    }
    if (Pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
        ::setenv("AVR_TOOLS_PATH", Tools.c_str(), 1);
        const int Null = ::open("/dev/null", O_WRONLY);
        if (Null >= 0) {
            ::dup2(Null, STDOUT_FILENO);
            ::dup2(Null, STDERR_FILENO);
        }
        char* const Argv[] = {const_cast<char*>(Program), const_cast<char*>(Argument.c_str()),
                              nullptr};
        ::execv(Program, Argv);
        ::_exit(127);
    }
    const std::string Path = "/proc/" + std::to_string(Pid) + "/cmdline";
    Round.Ok = true;
    // The window never ends by itself: poll for a fixed time, then end it.
    while (MillisecondsSince(Start) < PollMs) {
        const std::string Line = ReadCommandLine(Path);
        const double At = MillisecondsSince(Start);
        if (Line.find(Key) != std::string::npos) {
            if (Round.FirstSeenMs < 0)
                Round.FirstSeenMs = At;
            Round.LastSeenMs = At;
        }
        int Status = 0;
        if (::waitpid(Pid, &Status, WNOHANG) == Pid) {
            std::fprintf(stderr, "the program ended early (status %d)\n", Status);
            Round.Ok = false;
            std::filesystem::remove_all(Folder);
            return Round;
        }
    }
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
    std::filesystem::remove_all(Folder);
    return Round;
}

struct TFigures {
    std::vector<double> Values;

    void Print(const char* What) const {
        std::vector<double> Sorted = Values;
        std::sort(Sorted.begin(), Sorted.end());
        std::printf("  %s: min %.1f ms, median %.1f ms, max %.1f ms\n", What, Sorted.front(),
                    Sorted[Sorted.size() / 2], Sorted.back());
    }
};

struct TProgram {
    const char* Path;
    TFigures LastSeen;
    TFigures Exposed; // from the first sight to the last
};

} // namespace

int main(int argc, char** argv) {
    int Rounds = 20;
    double PollMs = 1500;
    int Opt = 0;
    while ((Opt = ::getopt(argc, argv, "r:t:")) != -1) {
        if (Opt == 'r')
            Rounds = std::max(1, std::atoi(optarg));
        else if (Opt == 't')
            PollMs = std::max(100, std::atoi(optarg));
        else
            return 2;
    }
    if (optind >= argc) {
        std::fprintf(stderr, "usage: %s [-r rounds] [-t poll milliseconds] PROGRAM...\n", argv[0]);
        return 2;
    }
    std::vector<TProgram> Programs;
    for (int I = optind; I < argc; ++I)
        Programs.push_back({argv[I], {}, {}});
    for (int I = 0; I < Rounds; ++I) {
        for (TProgram& Program : Programs) {
            const TRound Round = MeasureOnce(Program.Path, PollMs);
            if (!Round.Ok || Round.FirstSeenMs < 0) {
                std::fprintf(stderr, "%s: the key was never seen\n", Program.Path);
                return 1;
            }
            Program.LastSeen.Values.push_back(Round.LastSeenMs);
            Program.Exposed.Values.push_back(Round.LastSeenMs - Round.FirstSeenMs);
        }
    }
    for (const TProgram& Program : Programs) {
        std::printf("%s, %d rounds:\n", Program.Path, Rounds);
        Program.LastSeen.Print("key last seen after the spawn");
        Program.Exposed.Print("key seen from the first sight to the last");
    }
    return 0;
}
