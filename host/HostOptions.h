#pragma once
// The host's command line.

#include <cstdint>
#include <optional>
#include <string>

struct HostOptions {
  std::string user;  // empty: the settings' default
  std::string store;  // empty: the settings' store, else the embedded SQLite file
  std::string module;  // empty: libqvZTFZRWH.so beside the executable
  std::string screenshot;  // PNG to write after start-up, then exit
  std::optional<int32_t> selectBook;
  bool help = false;
  bool automation = false;  // read commands from standard input (the automation console)
  bool echo = false;  // the console echoes each command as "> LINE"
  bool demo = false;  // the demo store, whatever the settings say
  // With no store configured: ask (the first-start dialog) rather than open the embedded file.
  // The program asks unless it runs from its build tree.
  bool askForStore = false;
};

// false with a one-line error for an unknown option or a bad value.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);
std::string HostUsage();
