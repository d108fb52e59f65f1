// qvserver: the administrator's and scripts' command line over a store.
//   qvserver init [--demo] [--timezone ZONE] --store CONN
//   qvserver account add NUMBER NAME [--fullname TEXT] --store CONN
//   qvserver user add CODE NAME --store CONN
//   qvserver grant USER WINDOW LEVEL --store CONN
//   qvserver seed --accounts N --users M --assignments K --store CONN
//   qvserver call METHOD 'PARAMS' --store CONN [--user CODE]
//   qvserver import FILE [--sheet N] [--skip-errors] [--apply] --store CONN [--user CODE]
//   qvserver handover FROM TO [--fund LIST] [--apply] --store CONN [--user CODE]
//   qvserver undo BATCH --store CONN [--user CODE]
// Exit codes: 0 done; 1 a business call returned a negative value; 2 any other failure.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/RecordsetXml.h"
#include "server/Admin.h"
#include "server/BusinessServer.h"
#include "server/Schema.h"
#include "server/Store.h"
#include "services/core/AssignmentImport.h"

namespace {

// Printed to stdout by --help. A usage error prints only its own message and points to --help.
constexpr const char* kUsage =
    "usage: qvserver init [--demo] [--timezone ZONE] --store CONN\n"
    "       qvserver account add NUMBER NAME [--fullname TEXT] --store CONN\n"
    "       qvserver user add CODE NAME --store CONN\n"
    "       qvserver grant USER WINDOW LEVEL --store CONN\n"
    "       qvserver seed --accounts N --users M --assignments K --store CONN\n"
    "       qvserver call METHOD PARAMS --store CONN [--user CODE]\n"
    "       qvserver import FILE [--sheet N] [--skip-errors] [--apply] --store CONN [--user CODE]\n"
    "       qvserver handover FROM TO [--fund LIST] [--apply] --store CONN [--user CODE]\n"
    "       qvserver undo BATCH --store CONN [--user CODE]\n"
    "import and handover print the preview; with --apply they apply it as one batch.\n"
    "import reads the first sheet holding both titles, or sheet N (1-based); --skip-errors applies\n"
    "the rows without errors and lists the skipped ones.\n"
    "init --timezone sets the zone of a PostgreSQL store's changed-at times (default: the server's).\n"
    "CONN is sqlite:PATH or a PostgreSQL conninfo; on PostgreSQL the operator of a call is the\n"
    "database role (--user may only name it), and user add also creates the user's login role.\n";

// A mistake in the command line. It derives from runtime_error, so main must catch it ahead of
// std::exception to add the pointer to --help.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The command itself is positional[0], so its arguments start at index 1. Options are keyed by
// their full name, dashes included.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  bool demo = false;
  bool apply = false;
  bool skipErrors = false;
};

// Splits the command line without regard to the command: options may stand before, between or
// after the positional words, and an option the command doesn't use is accepted silently.
Args Parse(int argc, char** argv) {
  // A new option with a value must be added here, or it is rejected as unknown.
  static const std::vector<std::string> valued = {"--store", "--user",        "--fullname", "--accounts",
                                                  "--users", "--assignments", "--fund",     "--timezone", "--sheet"};
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--demo") {
      a.demo = true;
    } else if (s == "--apply") {
      a.apply = true;
    } else if (s == "--skip-errors") {
      a.skipErrors = true;
    } else if (s == "--help" || s == "-h") {
      std::cout << kUsage;
      // Leaves at once, so nothing after --help is examined; an error in an earlier word has
      // already been thrown.
      std::exit(0);
    } else if (s.rfind("--", 0) == 0 && s.size() > 2) {
      std::string name = s, value;
      size_t eq = s.find('=');
      // Splits at the first equals sign only, so a conninfo keeps its own: --store=host=db gives
      // the name --store and the value host=db.
      if (eq != std::string::npos) {
        name = s.substr(0, eq);
        value = s.substr(eq + 1);
      } else if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
        if (i + 1 >= argc) throw UsageError(name + " needs a value");
        // Takes the next word whatever it looks like, even one that starts with dashes.
        value = argv[++i];
      }
      // Checked after both spellings have been split. It also rejects a switch given a value, such
      // as --demo=1, since switches are not in the list.
      if (std::find(valued.begin(), valued.end(), name) == valued.end()) throw UsageError("unknown option " + name);
      // A repeated option replaces the earlier value.
      a.options[name] = value;
    } else {
      // A bare -- and single-dash words other than -h, such as -5, also end up here.
      a.positional.push_back(s);
    }
  }
  return a;
}

// Accepts a decimal number only if it fills the whole text: 12a stops at the a and is refused, as
// are an empty text, a leading space or plus sign, and a value beyond 64 bits. A minus sign is
// allowed.
int64_t Number(const std::string& what, const std::string& text) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || text.empty())
    throw UsageError(what + " is not a whole number: " + text);
  return v;
}

// An option given with an empty value, as in --store=, counts as missing.
std::string Required(const Args& a, const std::string& name) {
  auto it = a.options.find(name);
  if (it == a.options.end() || it->second.empty()) throw UsageError("missing " + name);
  return it->second;
}

// The count includes the command word: init expects 1, account add NUMBER NAME expects 4.
void Expect(const Args& a, size_t count) {
  if (a.positional.size() != count) throw UsageError("wrong number of arguments");
}

// Used by the administrator's commands, which bring the schema into place before they work. The
// business commands go through OpenBusinessServer instead.
std::unique_ptr<Store> Open(const Args& a) {
  std::unique_ptr<Store> store = OpenStore(Required(a, "--store"));
  EnsureSchema(*store);
  return store;
}

// Declared early because Refused needs it; the body follows Run.
std::string OneLine(std::string s);

// A failed business call: its reason on stderr, exit code 1.
int Refused(const std::string& error) {
  std::cerr << "qvserver: " << OneLine(error) << "\n";
  return 1;
}

// Runs import, handover and undo. Undo is sent straight away; the other two load a directory of
// the current state, print a preview and send one call only when --apply is given. Refusals return
// 1, while usage errors and a store that does not open are thrown and become 2 in main.
int RunBulk(const Args& a, const std::string& cmd) {
  Expect(a, cmd == "handover" ? 3 : 2);
  std::string user;
  if (auto it = a.options.find("--user"); it != a.options.end()) user = it->second;
  // As the window and call do: the store is not made here, and on PostgreSQL --user must be the role.
  std::string openError;
  std::unique_ptr<BusinessServer> opened = OpenBusinessServer(Required(a, "--store"), user, &openError);
  if (!opened) throw std::runtime_error(openError);
  BusinessServer& server = *opened;
  // Lets the import helpers reach the server through a plain function. It holds a reference, so it
  // must not outlive the server.
  TBusinessCall call = [&](const std::string& m, const std::string& p, std::string& answer, std::string& error) {
    return server.Call(m, p, answer, error);
  };
  std::string answer, error;
  if (cmd == "undo") {
    // Handled before the directory is loaded, as undo needs only the batch from the command line.
    if (server.Call("Undo_Ztfzrwh", UndoParams(a.positional[1]), answer, error) < 0) return Refused(error);
    RecordsetPtr rs = ReadRecordsetXml(answer);
    // An answer that cannot be read as a recordset is reported as 0 account sets; the undo itself
    // has succeeded by then.
    std::cout << "已撤销批次" << a.positional[1] << "：" << (rs ? rs->RecordCount() : 0) << "个账套\n";
    return 0;
  }

  ImportDirectory dir;
  if (!LoadImportDirectory(call, dir, error)) return Refused(error);
  std::vector<std::pair<std::string, std::string>> users;
  if (server.Dictionary("用户列表", users, &error) < 0) return Refused(error);
  dir.users = users;
  // The directory carries the user's level for the maintenance window, so it has to be set before
  // the preview is built from it.
  dir.level = server.FormGrant(kMaintenanceWindow);

  if (cmd == "import") {
    std::vector<ImportSourceRow> rows;
    SheetChoice sheet;
    // No sheet chosen. A given --sheet counts from 1 and is stored from 0, so --sheet 2 becomes
    // index 1.
    sheet.index = -1;
    if (auto it = a.options.find("--sheet"); it != a.options.end())
      sheet.index = static_cast<int>(Number("--sheet", it->second)) - 1;
    // Also reports back through sheet: the names and index are used for the message below.
    if (!ReadImportFile(a.positional[1], rows, error, {}, nullptr, &sheet)) return Refused(error);
    if (sheet.names.size() > 1)
      std::cout << "工作表：" << sheet.names[sheet.index] << "（第" << sheet.index + 1 << "个，共" << sheet.names.size()
                << "个）\n";
    ImportPreview preview = BuildImportPreview(rows, dir);
    std::cout << FormatImportPreview(preview);
    // A preview alone still tells a script whether the file is usable: 1 if rows have errors and
    // --skip-errors is absent, otherwise 0.
    if (!a.apply) return preview.errors && !a.skipErrors ? 1 : 0;
    // Without --skip-errors a single bad row stops the whole import before anything is sent.
    if (preview.errors && !a.skipErrors)
      return Refused("有" + std::to_string(preview.errors) + "行错误，未导入任何数据");
    if (!preview.CanApply(a.skipErrors)) return Refused("没有需要导入的变更");
    if (preview.errors) std::cout << "跳过" << preview.errors << "行：\n" << preview.SkippedText();
    // A negative result is a refusal; otherwise it is the number of account sets imported.
    int n = server.Call("Import_Ztfzrwh", ImportApplyParams(preview), answer, error);
    if (n < 0) return Refused(error);
    std::cout << "已导入" << n << "个账套\n";
    return 0;
  }

  // Hand-over: the account sets FROM holds now, all or those of --fund.
  const std::string& from = a.positional[1];
  const std::string& to = a.positional[2];
  std::vector<int32_t> chosen;
  // Splits the list at its commas: 3,12 gives 3 and then 12. An empty piece, as after a trailing
  // comma, reaches Number as an empty text and ends in a usage error.
  if (auto it = a.options.find("--fund"); it != a.options.end()) {
    std::string_view rest(it->second);
    for (;;) {
      size_t comma = rest.find(',');
      chosen.push_back(static_cast<int32_t>(Number("--fund", std::string(rest.substr(0, comma)))));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  std::map<int32_t, std::string> names(dir.accounts.begin(), dir.accounts.end());
  std::vector<int32_t> ids;
  // Walks the current holders, not the chosen numbers. A number that FROM does not hold is
  // therefore left out without a message, and one listed twice appears once. If FROM holds 3 and
  // 7, --fund 3,9 selects only 3.
  for (const auto& [id, holder] : dir.holders)
    if (holder == from && (chosen.empty() || std::find(chosen.begin(), chosen.end(), id) != chosen.end()))
      ids.push_back(id);
  // Gives the preview and the request the same ascending order.
  std::sort(ids.begin(), ids.end());
  std::cout << from << "负责的账套" << ids.size() << "个移交给" << to << "\n账套\t账套名称\n";
  // An account set without a known name prints an empty one.
  for (int32_t id : ids) std::cout << id << "\t" << names[id] << "\n";
  // Checked before --apply, so a preview with nothing to hand over returns 1 as well.
  if (ids.empty()) return Refused(from + "没有可移交的账套");
  if (!a.apply) return 0;
  int n = server.Call("Handover_Ztfzrwh", HandoverParams(from, to, ids), answer, error);
  if (n < 0) return Refused(error);
  std::cout << "已移交" << n << "个账套\n";
  return 0;
}

// Picks the command by its first word. Counts and numbers are checked before a store is opened, so
// a mistyped argument leaves the store untouched.
int Run(const Args& a) {
  if (a.positional.empty()) throw UsageError("no command");
  const std::string& cmd = a.positional[0];
  if (cmd == "init") {
    Expect(a, 1);
    auto store = Open(a);
    if (auto it = a.options.find("--timezone"); it != a.options.end()) SetStoreTimeZone(*store, it->second);
    // Existing data is no failure: the message goes to stderr and init carries on.
    if (a.demo && !LoadDemoData(*store)) std::cerr << "qvserver: the store already holds data; demo data not loaded\n";
    std::cout << "schema version " << SchemaVersion(*store) << "\n";
    // A non-empty text describes the problem and makes init return 2, although the schema and any
    // demo data are already in place.
    if (std::string open = SchemaOpenToOthers(*store); !open.empty()) {
      std::cerr << "qvserver: " << open << "\n";
      return 2;
    }
    return 0;
  }
  if (cmd == "account") {
    // The size test comes first, since positional[1] may not exist; Expect then checks the full
    // count.
    if (a.positional.size() < 2 || a.positional[1] != "add") throw UsageError("expected: account add NUMBER NAME");
    Expect(a, 4);
    int64_t number = Number("NUMBER", a.positional[2]);
    // Keeps a missing option apart from an empty one: without --fullname no value is passed, with
    // --fullname= an empty text is.
    std::optional<std::string> full;
    if (auto it = a.options.find("--fullname"); it != a.options.end()) full = it->second;
    auto store = Open(a);
    AddAccount(*store, number, a.positional[3], full);
    return 0;
  }
  if (cmd == "user") {
    if (a.positional.size() < 2 || a.positional[1] != "add") throw UsageError("expected: user add CODE NAME");
    Expect(a, 4);
    auto store = Open(a);
    AddUser(*store, a.positional[2], a.positional[3]);
    return 0;
  }
  if (cmd == "grant") {
    Expect(a, 4);
    int64_t level = Number("LEVEL", a.positional[3]);
    auto store = Open(a);
    Grant(*store, a.positional[1], a.positional[2], level);
    return 0;
  }
  if (cmd == "seed") {
    Expect(a, 1);
    int64_t accounts = Number("--accounts", Required(a, "--accounts"));
    int64_t users = Number("--users", Required(a, "--users"));
    int64_t assignments = Number("--assignments", Required(a, "--assignments"));
    auto store = Open(a);
    SeedData(*store, accounts, users, assignments);
    return 0;
  }
  if (cmd == "call") {
    Expect(a, 3);
    std::string user;
    if (auto it = a.options.find("--user"); it != a.options.end()) user = it->second;
    // As the window does: the store is not made here, and on PostgreSQL --user must be the role.
    std::string openError;
    std::unique_ptr<BusinessServer> server = OpenBusinessServer(Required(a, "--store"), user, &openError);
    if (!server) throw std::runtime_error(openError);
    std::string answer, error;
    int rc = server->Call(a.positional[1], a.positional[2], answer, error);
    // Prints the result code, the error and the answer in this order, whether or not the call
    // succeeded. The error is not reduced to one line here, unlike in Refused.
    std::cout << rc << "\n" << error << "\n" << answer << "\n";
    return rc < 0 ? 1 : 0;
  }
  if (cmd == "import" || cmd == "handover" || cmd == "undo") return RunBulk(a, cmd);
  throw UsageError("unknown command " + cmd);
}

// Replaces each line break character with a space, so the length stays the same and a CR LF pair
// becomes two spaces.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

// Turns exceptions into exit code 2, while results of business calls come back through Run as 0 or
// 1. The handlers go from the specific to the general, because the first one that matches is
// taken.
int main(int argc, char** argv) {
  try {
    return Run(Parse(argc, argv));
  } catch (const UsageError& e) {
    std::cerr << "qvserver: " << e.what() << " (qvserver --help)\n";
  } catch (const StoreError& e) {
    // The window's sentence, never the statement that failed.
    std::cerr << "qvserver: " << OneLine(StoreErrorSentence(e)) << "\n";
  } catch (const std::exception& e) {
    // The text of an unexpected exception may quote the connection string, so passwords are
    // stripped before it is printed.
    std::cerr << "qvserver: " << OneLine(StripPasswords(e.what())) << "\n";
  }
  return 2;
}
