/*
 * A one-second interval timer raises SIGALRM while a step runs, and the handler writes the step's
 * text straight to standard error. The handler shares the text, the counters and the terminal flag
 * with the ordinary code, so these are changed while the clock is stopped. enable(true) has to
 * come first, since now and done do nothing until then.
 */
#include "slow_step.h"

#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

namespace labelmex::jobs::slow_step {
namespace {

// Read by the SIGALRM handler: complete before the clock starts.
char text[512];
volatile sig_atomic_t seconds = 0;
volatile sig_atomic_t shown = 0;
bool enabled = false;
bool terminal = false;

void put(const char* s)
{
    const ssize_t ignored = write(STDERR_FILENO, s, strlen(s));
    (void)ignored;
}

// Only async-signal-safe calls: the number is formatted by hand.
void on_alarm(int)
{
    ++seconds;
    if (terminal) {
        char count[24];
        char* p = count + sizeof count - 1;
        *p = '\0';
        // Digits are written backwards from the terminator: 75 stores '5', then '7' before it, and
        // p ends at "75".
        for (long v = seconds; v > 0 && p > count; v /= 10) *--p = static_cast<char>('0' + v % 10);
        put("\r\033[Klabelmex: ");
        put(text);
        put(" (");
        put(p);
        put(" s)");
        shown = 1;
    } else if (!shown) {
        put("labelmex: ");
        put(text);
        put(" (more than a second so far)\n");
        shown = 1;
    }
}

void set_clock(long first_seconds)
{
    itimerval t{};
    t.it_value.tv_sec = first_seconds;
    t.it_interval.tv_sec = first_seconds;
    setitimer(ITIMER_REAL, &t, nullptr);
}

}  // namespace

void enable(bool on)
{
    enabled = on;
    if (!on) return;
    terminal = isatty(STDERR_FILENO) != 0;
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads and writes carry on across the tick
    sigaction(SIGALRM, &action, nullptr);
}

void now(const std::string& what)
{
    if (!enabled) return;
    // Stopping the previous step's clock first keeps a tick from printing text while it is being
    // overwritten.
    done();
    const std::size_t n = std::min(what.size(), sizeof text - 1);
    memcpy(text, what.data(), n);
    text[n] = '\0';
    set_clock(1);
}

void done()
{
    if (!enabled) return;
    // A zero time disarms the timer; were it still running, a tick could redraw the line after it
    // is cleared.
    set_clock(0);
    if (shown && terminal) put("\r\033[K");
    seconds = 0;
    shown = 0;
}

}  // namespace labelmex::jobs::slow_step
