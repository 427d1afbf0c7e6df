#include "textui/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/program_services.h"
#include "common/write_all.h"
#include "textui/screen/console.h"
#include "textui/terminal/input_delivery.h"
#include "textui/terminal/key_decoder.h"
#include "textui/terminal/size_notice.h"
#include "textui/terminal/terminal_modes.h"
#include "textui/terminal/terminal_render.h"

namespace textui {

namespace {

constexpr int In = STDIN_FILENO;
constexpr int Out = STDOUT_FILENO;

// How long the terminal may take to answer the start-up questions: longer
// than a round trip over a slow link, and waited in full only by a terminal
// that answers none of them.
constexpr int QueryWaitMs = 500;

const char* Program = "program";
termios Original{};
termios Raw{};
bool LinuxConsole = false;
TerminalReport Report;
// What takes the terminal over and what gives it back, made once at the start
// so that signal handlers can write them; empty until then.
std::string EnterText;
std::string RestoreText;
std::string_view Enter;
std::string_view Restore;
volatile sig_atomic_t Active = 0;
volatile sig_atomic_t Resized = 0;
volatile sig_atomic_t Resumed = 0;

KeyDecoder Decoder;
Frame Shown;
bool NeedFull = true;
bool ToneOn = false;
PointerTracker Pointer;
std::vector<DecodedInput> EarlyInput;  // typed while the terminal was being asked

long long Now_Ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// All of it to the terminal, as signal handlers may write it; a terminal
// that is gone takes nothing more.
void Write_All(const char* data, std::size_t size) { (void)matchkey::Write_All(Out, data, size); }

enum class Leaving { ForGood, ForNow };

// Reads and drops input until none has come for a moment: the rest of a long
// paste or of a burst of mouse reports may still be on its way when the
// program ends. Bounded, and only poll() and read(), as signal handlers may.
void Drop_Arriving_Input() {
    constexpr int QuietMs = 25;
    constexpr int MaxReads = 256;
    char buffer[4096];
    for (int i = 0; i < MaxReads; ++i) {
        pollfd p{In, POLLIN, 0};
        if (poll(&p, 1, QuietMs) <= 0 || (p.revents & POLLIN) == 0) break;
        if (read(In, buffer, sizeof buffer) <= 0) break;
    }
}

// At an ending, input not read yet is dropped: left there, the rest of a mouse
// report would land on the shell's command line. A suspension keeps it.
void Write_Restore(Leaving leaving) {
    Write_All(Restore.data(), Restore.size());
    if (leaving == Leaving::ForGood) Drop_Arriving_Input();
    tcsetattr(In, TCSADRAIN, &Original);
    if (leaving == Leaving::ForGood) tcflush(In, TCIFLUSH);
}

void Write_Enter() {
    tcsetattr(In, TCSADRAIN, &Raw);
    Write_All(Enter.data(), Enter.size());
}

// ---- Signals ------------------------------------------------------------------

const int FatalSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

void On_Fatal_Signal(int signal_number) {
    if (Active) Write_Restore(Leaving::ForGood);
    Active = 0;
    signal(signal_number, SIG_DFL);
    raise(signal_number);  // delivered on return, with the default action: status 128+N
}

void On_Suspend(int) {
    const int saved_errno = errno;
    if (Active) Write_Restore(Leaving::ForNow);
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops here until continued
    signal(SIGTSTP, On_Suspend);
    if (Active) Write_Enter();
    Resumed = 1;
    errno = saved_errno;
}

void On_Continue(int) { Resumed = 1; }
void On_Resize(int) { Resized = 1; }

void Install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a waiting poll() returns to look at the flags
    sigaction(signal_number, &action, nullptr);
}

// ---- Screen -------------------------------------------------------------------

void Terminal_Size(int& columns, int& rows) {
    winsize size{};
    if (ioctl(Out, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    } else {
        columns = ScreenColumns;
        rows = MaxScreenRows;
    }
}

[[noreturn]] void Input_Gone() {
    matchkey::Stop_Program(1, std::string(Program) + ": the terminal's input has ended.");
}

// Waits up to ms for the window to change size. Keys typed meanwhile, blind,
// are dropped.
void Wait_For_Resize(int ms) {
    Resized = 0;
    const long long end = Now_Ms() + ms;
    for (long long left = ms; !Resized && left > 0; left = end - Now_Ms()) {
        pollfd p{In, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) Input_Gone();
        char discard[256];
        if (read(In, discard, sizeof discard) == 0) Input_Gone();
    }
}

void Set_Mode_Bytes();

// Asks the terminal once to make its window large enough (the window
// operation of xterm, which its allowWindowOps may forbid, and urxvt; others
// ignore it), and gives it a moment. A window that grew is given its size
// back at the end.
void Ask_To_Resize(int columns, int rows) {
    static bool asked = false;
    if (asked || LinuxConsole) return;
    asked = true;
    const std::string ask = "\x1b[8;" + std::to_string(std::max(rows, MaxScreenRows)) + ";" +
                            std::to_string(std::max(columns, ScreenColumns)) + "t";
    Write_All(ask.data(), ask.size());
    constexpr int ResizeAnswerMs = 300;
    Wait_For_Resize(ResizeAnswerMs);
    int now_columns = 0, now_rows = 0;
    Terminal_Size(now_columns, now_rows);
    if (now_columns != columns || now_rows != rows) {
        Report.GrownFromColumns = columns;
        Report.GrownFromRows = rows;
        Set_Mode_Bytes();
    }
}

// Shows a notice and waits while the terminal is smaller than the screen.
void Wait_Until_Large_Enough() {
    for (int columns = 0, rows = 0;;) {
        Terminal_Size(columns, rows);
        if (columns >= ScreenColumns && rows >= MaxScreenRows) return;
        NeedFull = true;
        Ask_To_Resize(columns, rows);
        Terminal_Size(columns, rows);
        if (columns >= ScreenColumns && rows >= MaxScreenRows) return;
        std::string notice = "\x1b[0m\x1b[2J\x1b[1;1H";
        const Multiplexer under = Multiplexer_From(std::getenv("TMUX"), std::getenv("STY"), std::getenv("TERM"));
        const std::vector<std::string> lines = Size_Notice(Program, columns, rows, under);
        for (std::size_t i = 0; i < lines.size() && i < static_cast<std::size_t>(rows); ++i) {
            if (i > 0) notice += "\r\n";
            notice += lines[i];
        }
        Write_All(notice.data(), notice.size());
        Wait_For_Resize(1000);  // and look at the size again now and then
    }
}

void Show() {
    if (!Active) return;
    if (Resized || Resumed) {
        Resized = 0;
        Resumed = 0;
        NeedFull = true;
    }
    if (NeedFull) Wait_Until_Large_Enough();
    const Frame wanted = Current_Frame();
    TerminalTraits terminal;
    if (NeedFull) Terminal_Size(terminal.Columns, terminal.Rows);
    terminal.CursorColour = !LinuxConsole && May_Set_Cursor_Colour(Report);
    terminal.CursorShape = Report.CursorShape >= 0;
    const std::string bytes = Render_Frame(Shown, wanted, NeedFull, terminal);
    Write_All(bytes.data(), bytes.size());
    Shown = wanted;
    NeedFull = false;
}

// ---- Input --------------------------------------------------------------------

void Poll_Input(int wait_ms) {
    if (!EarlyInput.empty()) {
        Deliver_Input(Pointer, EarlyInput);
        EarlyInput.clear();
        return;
    }
    std::vector<DecodedInput> decoded;
    const long long start = Now_Ms();
    for (;;) {
        const long long now = Now_Ms();
        int timeout = wait_ms < 0 ? -1 : static_cast<int>(std::max<long long>(0, wait_ms - (now - start)));
        const int settle = Decode_Wait_Ms(Decoder, now);
        if (settle >= 0 && (timeout < 0 || settle < timeout)) timeout = settle;
        pollfd p{In, POLLIN, 0};
        const int ready = poll(&p, 1, timeout);
        if (ready < 0) {
            if (errno != EINTR) Input_Gone();
            if (Resized || Resumed) Show();
            continue;
        }
        if (ready > 0) {
            if (p.revents & POLLIN) {
                char bytes[4096];
                const ssize_t n = read(In, bytes, sizeof bytes);
                if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) Input_Gone();
                if (n > 0)
                    Decode_Bytes(Decoder, std::string_view(bytes, static_cast<std::size_t>(n)), Now_Ms(), decoded);
            } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                Input_Gone();
            }
        }
        Decode_Timeout(Decoder, Now_Ms(), decoded);
        if (!decoded.empty()) {
            Deliver_Input(Pointer, decoded);
            return;
        }
        if (wait_ms >= 0 && Now_Ms() - start >= wait_ms) return;
    }
}

// Time passes, but input is read meanwhile: a mouse button let go during the
// wait is up after it. The screen is shown first, so that what a held button
// does each time shows while it is held.
void Wait_Reading_Input(unsigned ms) {
    Show();
    const long long end = Now_Ms() + ms;
    for (long long left = ms; left > 0; left = end - Now_Ms()) Poll_Input(static_cast<int>(left));
}

void Tone_On(unsigned) {
    if (!ToneOn) Write_All("\a", 1);  // a terminal has no tones: its bell rings once per tone
    ToneOn = true;
}

void Tone_Off() { ToneOn = false; }

void Sleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int Rows() { return MaxScreenRows; }

// TERM=linux and its variants (linux-16color, ...).
bool Is_Linux_Console(std::string_view term) { return term == "linux" || term.starts_with("linux-"); }

bool Terminal_Can_Show(const char* term) { return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0; }

// Asks the terminal what the program is going to change, and takes its
// answers until the last one comes or QueryWaitMs have passed. Keys typed
// meanwhile are kept for the program; answers that come later are dropped.
void Ask_Terminal() {
    Write_All(QueryBytes.data(), QueryBytes.size());
    const long long end = Now_Ms() + QueryWaitMs;
    std::vector<DecodedInput> decoded;
    for (long long left = QueryWaitMs; !Report.Answered && left > 0; left = end - Now_Ms()) {
        pollfd p{In, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (p.revents & POLLIN) == 0) break;  // a gone terminal is noticed at the first key
        char bytes[1024];
        const ssize_t n = read(In, bytes, sizeof bytes);
        if (n <= 0) break;
        decoded.clear();
        Decode_Bytes(Decoder, std::string_view(bytes, static_cast<std::size_t>(n)), Now_Ms(), decoded);
        for (DecodedInput& input : decoded) {
            if (input.IsReply) {
                Take_Reply(Report, input.Reply);
            } else {
                EarlyInput.push_back(std::move(input));
            }
        }
    }
}

// The bytes of taking over and giving back, set where a signal handler cannot
// see them half made.
void Set_Mode_Bytes() {
    EnterText = Enter_Bytes(LinuxConsole);
    RestoreText = Restore_Bytes(Report, LinuxConsole);
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    Enter = EnterText;
    Restore = RestoreText;
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

void Restore_Terminal() {
    if (!Active) return;
    Show();
    Active = 0;
    Write_Restore(Leaving::ForGood);
}

void Check_Terminal(const char* program_name, int failure_status) {
    Program = program_name;
    if (!isatty(In) || !isatty(Out)) {
        std::fprintf(stderr, "%s: standard input and output must be a terminal.\n", Program);
        std::exit(failure_status);
    }
    const char* term = std::getenv("TERM");
    if (!Terminal_Can_Show(term)) {
        std::fprintf(stderr,
                     "%s: this terminal (TERM=%s) cannot show a full screen; run it in a terminal such as xterm.\n",
                     Program, term ? term : "");
        std::exit(failure_status);
    }
}

void Start_Terminal(const char* program_name) {
    Check_Terminal(program_name);
    const char* term = std::getenv("TERM");
    if (tcgetattr(In, &Original) != 0) {
        std::fprintf(stderr, "%s: cannot read the terminal's settings: %s\n", Program, std::strerror(errno));
        std::exit(1);
    }
    // The Linux console reports no SGR mouse; every other terminal of today does.
    LinuxConsole = Is_Linux_Console(term);
    Decoder.EscTabIsShiftTab = LinuxConsole;
    Report.ResetsCursorColour = !std::string_view(term).starts_with("rxvt");
    Decoder.TimeoutMs = Esc_Timeout_From(std::getenv("ESCDELAY"));

    Raw = Original;
    Raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK));
    Raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | IEXTEN));
    Raw.c_lflag |= ISIG;  // Ctrl-C, Ctrl-Z and Ctrl-\ keep their meaning
    Raw.c_cflag |= CS8;
    Raw.c_cc[VMIN] = 1;
    Raw.c_cc[VTIME] = 0;

    for (int s : FatalSignals) {
        // A hangup ignored by whoever started us (nohup) stays ignored; the
        // end of input then ends the program instead.
        struct sigaction current {};
        if (s == SIGHUP && sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        Install(s, On_Fatal_Signal);
    }
    Install(SIGTSTP, On_Suspend);
    Install(SIGCONT, On_Continue);
    Install(SIGWINCH, On_Resize);

    // Raw and without echo already while the terminal answers; a signal
    // meanwhile gives back the settings.
    Active = 1;
    Write_Enter();
    if (!LinuxConsole) Ask_Terminal();
    Set_Mode_Bytes();
    Write_All(Enter.data(), Enter.size());
    Mouse.Reporting = !LinuxConsole;
    NeedFull = true;
    matchkey::Stop_Cleanup_Hook = Restore_Terminal;
    std::atexit(Restore_Terminal);
    Set_Console_Backend({Show, Poll_Input, Tone_On, Tone_Off, Sleep, Rows, Wait_Reading_Input});
}

}  // namespace textui
