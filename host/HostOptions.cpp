/*
 * Turns the command line into a HostOptions and builds the help text. ParseHostOptions walks the
 * arguments once from left to right, taking an option's value from the same argument after an
 * equals sign or from the next argument, and then refuses combinations that exclude each other. It
 * stops at the first problem with a one-line error, and the options read before it stay filled in.
 * HostUsage assembles its text at run time, since the store paths and settings files it names come
 * from function calls.
 */
#include "host/HostOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/os/Paths.h"
#include "services/dataaccess/DataAccess.h"
#include "services/dataaccess/DemoStore.h"

namespace {

// Takes a whole decimal number or nothing: 12x fails because end stops at the x, and 3000000000
// fails the range check. value is left alone on failure.
bool ParseInt32(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a leftover error would
  // refuse a good number.
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

// Options come before the application object, so --help and bad options need no display.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inlineValue = false;
    // Only the first equals sign splits, so a conninfo keeps its own: "--store=host=db port=5432"
    // becomes --store with the value "host=db port=5432".
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inlineValue = true;
    }
    // Moves i past a value found in the next argument, so the loop does not read it as an option;
    // that argument is taken even when it starts with dashes. An empty value is refused because an
    // empty string in HostOptions means the option was not given.
    auto takeValue = [&](std::string& out) {
      if (inlineValue) {
        out = value;
      } else if (i + 1 < argc) {
        out = argv[++i];
      } else {
        error = arg + " needs a value";
        return false;
      }
      if (out.empty()) {
        error = arg + " needs a value";
        return false;
      }
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--user") {
      if (!takeValue(options.user)) return false;
    } else if (arg == "--store") {
      if (!takeValue(options.store)) return false;
    } else if (arg == "--module") {
      if (!takeValue(options.module)) return false;
    } else if (arg == "--screenshot") {
      if (!takeValue(options.screenshot)) return false;
    } else if (arg == "--automation" && !inlineValue) {
      // A switch written with a value, such as --automation=1, fails the condition above and ends
      // as an unknown option.
      options.automation = true;
    } else if (arg == "--demo" && !inlineValue) {
      options.demo = true;
    } else if (arg == "--echo" && !inlineValue) {
      options.echo = true;
    } else if (arg == "--select-book") {
      std::string text;
      if (!takeValue(text)) return false;
      int32_t n = 0;
      if (!ParseInt32(text, n) || n < 0) {
        error = "--select-book needs an account-set number, not '" + text + "'";
        return false;
      }
      // Zero is accepted; the optional keeps account set 0 apart from no selection at all.
      options.selectBook = n;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  // Combinations are checked after the loop so that the order of the options does not matter.
  if (options.echo && !options.automation) {
    error = "--echo needs --automation";
    return false;
  }
  // Only a --store on the command line conflicts with --demo; a store named in the settings is not
  // looked at here.
  if (options.demo && !options.store.empty()) {
    error = "--demo and --store exclude each other";
    return false;
  }
  if (options.automation && !options.screenshot.empty()) {
    error = "--automation and --screenshot exclude each other";
    return false;
  }
  return true;
}

std::string HostUsage() {
  return "Usage: qvhost [OPTION]...\n"
         "Opens the account-set responsible-person maintenance (账套负责人维护) of libqvZTFZRWH.so.\n"
         "\n"
         "  --user CODE       log in as this operator (default: [Host] User of the settings, else\n"
         "                    admin); on PostgreSQL the database role is the operator and CODE\n"
         "                    may only name it\n"
         "  --store CONN      sqlite:PATH, a PostgreSQL conninfo or demo (default: [Host] Store;\n"
         "                    with none, the installed program asks on its first start, and one\n"
         "                    run from its build tree opens the embedded SQLite file\n"
         "                    " +
         DefaultStorePath() +
         ", created with demo data)\n"
         "  --demo            open the demo store " +
         DemoStorePath() +
         "\n"
         "                    (made on first use; its operator is the demo user, 演示用户)\n"
         "  --module PATH     the module to load (default: libqvZTFZRWH.so beside qvhost, else in\n"
         "                    ../" QV_INSTALL_PKGLIBDIR
         " from it)\n"
         "  --select-book N   set the window's account-set picker to account set N after start-up\n"
         "  --screenshot FILE render the main window offscreen into a PNG after start-up and exit\n"
         "  --automation      read commands from standard input, one per line, and answer on\n"
         "                    standard output (offscreen unless a display is set)\n"
         "  --echo            with --automation: echo each command as \"> LINE\"\n"
         "  --help            show this text\n"
         "\n"
         "Settings ([Host] User, Store, Language (zh_CN unless set: a locale name, or system for the\n"
         "environment's), Schema, LockTimeout and StatementTimeout in seconds,\n"
         "GridRowColor, GridAltRowColor, GridSelectedColor, GridStateFontColor as #RRGGBB;\n"
         "[SysInfo] AccountDateStep), each key from the first of these files that holds it:\n" +
         [] {
           // THost::Start reads the settings from this same list, so the order printed is the
           // order of precedence.
           std::string list;
           for (const std::string& p : HostIniPaths()) list += "  " + p + "\n";
           return list;
         }();
}
