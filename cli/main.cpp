// Entry of vorpelk-cli: standard output that keeps why a write failed, and no death by a signal
// or an allocation that fails.
#include "cli/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <streambuf>

#ifdef _WIN32
#include <io.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

// Standard output through a buffer of its own, so that the errno of the first failed write is
// the one kept (later calls may change errno before run_cli looks at the stream).
class StandardOutput : public std::streambuf {
  public:
    StandardOutput() { setp(buffer, buffer + sizeof buffer); }

  protected:
    int_type overflow(int_type ch) override {
        if (!drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof()))
            sputc(traits_type::to_char_type(ch));
        return traits_type::not_eof(ch);
    }
    int sync() override { return drain() && fflush(stdout) == 0 ? 0 : (keep_errno(), -1); }

  private:
    char buffer[1 << 16];

    bool drain() {
        size_t length = static_cast<size_t>(pptr() - pbase());
        bool written = length == 0 || fwrite(pbase(), 1, length, stdout) == length;
        setp(buffer, buffer + sizeof buffer);
        if (!written)
            keep_errno();
        return written;
    }
    static void keep_errno() {
        if (output_error == 0)
            output_error = errno ? errno : EIO;
    }
};

// Called by operator new instead of throwing, which this build cannot catch: a container that
// cannot grow ends the process with the reason and exit status 2, never with an abort.
void out_of_memory_exit() {
    const char message[] = "vorpelk-cli: not enough memory for the command\n";
    fwrite(message, 1, sizeof message - 1, stderr);
    fflush(stderr);
    std::_Exit(2);
}

} // namespace

int main(int argc, char **argv) {
    std::ios::sync_with_stdio(false);
    std::set_new_handler(out_of_memory_exit);
#ifdef _WIN32
    error_is_terminal = _isatty(_fileno(stderr)) != 0;
#else
    error_is_terminal = isatty(STDERR_FILENO) != 0;
    // A reader that went away is a failed write (EPIPE) that run_cli reports, not a silent end.
    signal(SIGPIPE, SIG_IGN);
#endif
    // stdout writes each drained buffer at once, so that its errors reach the stream.
    setvbuf(stdout, nullptr, _IONBF, 0);
    StandardOutput output;
    std::ostream out(&output);
    return run_cli(argc, argv, std::cin, out, std::cerr);
}
