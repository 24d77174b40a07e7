// Asking for a password at a terminal, read without echo.
#include <iostream>

#include "runtime/os/os.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace kova::os {

// Prompts on standard error and reads one line from standard input with the echo off. When
// standard input is not a terminal, nothing is asked and the caller gets nullopt.
bool stdin_is_terminal() {
#ifdef _WIN32
  return _isatty(0);
#else
  return isatty(0);
#endif
}

std::string read_line_without_echo() {
  std::string line;
#ifdef _WIN32
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  GetConsoleMode(h, &mode);
  SetConsoleMode(h, mode & ~ENABLE_ECHO_INPUT);
  std::getline(std::cin, line);
  SetConsoleMode(h, mode);
#else
  termios old{};
  bool tty = tcgetattr(0, &old) == 0;
  // Without terminal settings to read, the line is taken as it comes and nothing is put back
  // afterwards.
  if (tty) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(0, TCSANOW, &quiet);
  }
  std::getline(std::cin, line);
  if (tty) tcsetattr(0, TCSANOW, &old);
#endif
  return line;
}

std::optional<std::string> ask_password(const std::string& whom, const std::string& reason) {
  if (!stdin_is_terminal()) return std::nullopt;
  if (!reason.empty()) std::cerr << reason << "\n";
  std::cerr << "Password for " << whom << ": " << std::flush;
  std::string password = read_line_without_echo();
  // The user's Enter was not echoed either, so the cursor still stands on the prompt's line.
  std::cerr << "\n";
  return password;
}

}  // namespace kova::os
