#include "backend/os/message_box.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace backend::os {
namespace {

bool DisplayCanShowBoxes() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// A box must not outlast the signals that end the program at other times. SDL's X11 box
// runs in a process SDL forks and waits for (on Wayland, a dialog program it starts), and
// SDL's own handler of these signals only leaves a quit event that nothing reads before
// the box is closed. So the box runs on a thread of its own (not in a process of ours: a
// forked copy of the program would share its X connection with SDL's state behind it)
// while the caller waits for the box or for one of these signals. A signal kills the
// box's process; once the box thread is back and the handlers are as before, the signal
// is raised again and does what it does at other times.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM};
constexpr int kSignalCount = 2;

// After a signal, how long the box thread may take to fork the box's process, and how
// long it may take to come back once that process is killed. A box that SDL shows in
// the box thread itself cannot be ended: that thread is left to the end of the program.
constexpr std::chrono::milliseconds kForkGrace(250);
constexpr std::chrono::milliseconds kReturnGrace(750);

// All that reaches the waiting caller comes through one pipe as records of one int, which
// a pipe never splits: a signal's number, the negated id of a process that the box thread
// forked, or 0 when the box thread is done.
int gPipe[2] = {-1, -1};

// The box thread while it shows its box (0 when none does); read by the fork handler.
std::atomic<pthread_t> gBoxThread{0};
// The process that shows the box: a forked process whose parent is gone already ends.
pid_t gProgram = 0;

// What the signals did before the box, and do again after it; the signals the caller's
// thread blocked.
struct sigaction gBefore[kSignalCount];
sigset_t gMaskBefore;

void Send(int record) { (void)!write(gPipe[1], &record, sizeof record); }

void NoteSignal(int signal) {
    const int saved = errno;
    Send(signal);
    errno = saved;
}

bool Ignored(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// In every forked process, and only the C library's async-signal-safe calls: when the box
// thread forked it, it is the box (or the dialog program that shows it). The signals end
// it by default there rather than waking the program's caller; it tells the caller who
// it is, and dies with the program, so that no box outlives it whatever ends it.
void InForkedProcess() {
    const pthread_t box = gBoxThread.load();
    if (box == 0 || !pthread_equal(pthread_self(), box)) return;
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        if (!Ignored(gBefore[i])) sigaction(kEndingSignals[i], &byDefault, nullptr);
    // SDL's threads block the signals; the caller's thread did not.
    sigprocmask(SIG_SETMASK, &gMaskBefore, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != gProgram) _exit(1);
    Send(-static_cast<int>(getpid()));
}

// The pipe and the fork handler, once per run; false when the pipe cannot be had.
bool Prepared() {
    static const bool prepared = [] {
        if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        return pthread_atfork(nullptr, nullptr, &InForkedProcess) == 0;
    }();
    return prepared;
}

// Records waiting in the pipe, in their order.
std::vector<int> Records() {
    std::vector<int> records;
    int buffer[64];
    ssize_t n;
    while ((n = read(gPipe[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) records.insert(records.end(), buffer, buffer + n / static_cast<ssize_t>(sizeof(int)));
    return records;
}

// Whether the program was asked to quit before the box: SDL's handler of the signals
// only notes the quit, which becomes an SDL_QUIT event when SDL's events are pumped, and
// that event then waits in the queue for the frame loop, which nothing runs while a box
// is up. The event is left there, for the frame loop to end the program with.
bool QuitAsked() {
    // Without SDL's events there is no handler of SDL's to have noted a quit, and a pump
    // would lose one noted before they stopped.
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
    // Only the thread that owns the video may pump its events: the program's first. Any
    // other only sees a quit that was pumped already.
    if (gettid() == getpid()) SDL_PumpEvents();
    return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

struct BoxRun {
    Uint32 flags;
    std::string caption, text;
    std::atomic<bool> done{false};
    int result = -1;
};

// Shows the box of the run it is given, which it then lets go of.
int BoxThread(void* data) {
    std::unique_ptr<std::shared_ptr<BoxRun>> shared(static_cast<std::shared_ptr<BoxRun>*>(data));
    BoxRun& run = **shared;
    gBoxThread.store(pthread_self());
    run.result = SDL_ShowSimpleMessageBox(run.flags, run.caption.c_str(), run.text.c_str(), nullptr);
    pthread_t self = pthread_self();
    gBoxThread.compare_exchange_strong(self, 0);
    run.done.store(true);
    Send(0);
    return 0;
}

// SDL's box for the duration; SDL's answer, or -1 when a signal ended the box.
int ShowBox(Uint32 flags, const std::string& caption, const std::string& text) {
    static std::mutex oneAtATime;
    std::lock_guard<std::mutex> lock(oneAtATime);
    if (!Prepared()) return SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr);
    Records();
    gProgram = getpid();
    pthread_sigmask(SIG_SETMASK, nullptr, &gMaskBefore);

    // An ignored signal stays ignored.
    struct sigaction ours = {};
    ours.sa_handler = &NoteSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    bool caught[kSignalCount];
    for (int i = 0; i < kSignalCount; ++i) {
        sigaction(kEndingSignals[i], nullptr, &gBefore[i]);
        caught[i] = !Ignored(gBefore[i]) && sigaction(kEndingSignals[i], &ours, nullptr) == 0;
    }

    auto restore = [&] {
        for (int i = 0; i < kSignalCount; ++i)
            if (caught[i]) sigaction(kEndingSignals[i], &gBefore[i], nullptr);
    };

    // A signal that came before ours were in is SDL's to end the program with, which it
    // does only once no box holds the program up; a later one comes to us. So the look
    // comes after ours are in: no signal falls between it and the box.
    if (QuitAsked()) {
        restore();
        for (int record : Records())
            for (int signal : kEndingSignals)
                if (record == signal) raise(signal);
        return -1;
    }

    auto run = std::make_shared<BoxRun>();
    run->flags = flags;
    run->caption = caption;
    run->text = text;
    // SDL's own thread: SDL keeps state per thread, which it frees only for its own.
    auto* shared = new std::shared_ptr<BoxRun>(run);
    SDL_Thread* box = SDL_CreateThread(&BoxThread, nullptr, shared);
    if (!box) {
        delete shared;
        restore();
        return SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr);
    }

    using Clock = std::chrono::steady_clock;
    bool raised[kSignalCount] = {false, false};
    bool signalled = false;
    Clock::time_point signalledAt;
    // Each process the box thread forked, with a process descriptor taken as soon as it
    // reports itself: the box thread reaps it, and its id may then be another's.
    struct Forked {
        pid_t pid;
        int fd;
    };
    std::vector<Forked> forked;
    auto take = [&](const std::vector<int>& records) {
        for (int record : records) {
            if (record < 0) forked.push_back({-record, static_cast<int>(syscall(SYS_pidfd_open, -record, 0))});
            for (int i = 0; i < kSignalCount; ++i)
                if (record == kEndingSignals[i]) raised[i] = true;
        }
    };
    size_t killed = 0;
    while (!run->done.load()) {
        int timeout = -1;
        if (!signalled && (raised[0] || raised[1])) {
            signalled = true;
            signalledAt = Clock::now();
        }
        if (signalled) {
            for (; killed < forked.size(); ++killed) {
                const Forked& f = forked[killed];
                if (f.fd >= 0)
                    syscall(SYS_pidfd_send_signal, f.fd, SIGKILL, nullptr, 0);
                else
                    kill(f.pid, SIGKILL);
            }
            if (Clock::now() - signalledAt >= (forked.empty() ? kForkGrace : kReturnGrace)) break;
            timeout = 20;
        }
        pollfd ready{gPipe[0], POLLIN, 0};
        poll(&ready, 1, timeout);
        take(Records());
    }
    const bool done = run->done.load();
    if (done)
        SDL_WaitThread(box, nullptr);
    else
        SDL_DetachThread(box);

    restore();
    // A signal caught after the last look is not lost.
    take(Records());
    for (const Forked& f : forked)
        if (f.fd >= 0) close(f.fd);
    for (int i = 0; i < kSignalCount; ++i)
        if (raised[i]) raise(kEndingSignals[i]);
    return done && !signalled ? run->result : -1;
}

}  // namespace

bool ShowWarningBox(const std::string& caption, const std::string& text) {
    if (!DisplayCanShowBoxes()) return false;
    return ShowBox(SDL_MESSAGEBOX_WARNING, caption, text) == 0;
}

void ReportStartupFailure(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (DisplayCanShowBoxes()) ShowBox(SDL_MESSAGEBOX_ERROR, caption, text);
}

}  // namespace backend::os
