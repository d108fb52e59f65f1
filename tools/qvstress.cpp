// qvstress: drives the business server the way one busy operator would, for the reliability tests.
//   qvstress run --store CONN --user CODE --seconds S --seed N --accounts A --users U --log FILE
//       random adds, batch updates, deletes and list loads on account sets 1..A with users
//       u000001..u00000U until S seconds are over; one line per call in FILE:
//       kind  start_ns  end_ns  rc  ids  fzr  error      (monotonic clock, tab-separated)
//       A list load whose answer does not match what was asked is logged as kind "badlist".
//   qvstress batch --store CONN --user CODE --fzr CODE --from A --to B
//       one Update_Ztfzrwh over A..B; prints "begin" before the call and the result after it.
// Exit codes: 0 done; 2 usage or store failure.

#include <time.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/data/RecordsetXml.h"
#include "server/BusinessServer.h"

namespace {

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return s;
}

std::string Join(const std::vector<int>& ids) {
  std::string s;
  for (int id : ids) s += (s.empty() ? "" : ",") + std::to_string(id);
  return s;
}

std::string UserCode(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "u%06d", n);
  return buf;
}

int64_t Number(const std::map<std::string, std::string>& o, const std::string& name, int64_t def) {
  auto it = o.find(name);
  if (it == o.end()) return def;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), v);
  if (ec != std::errc() || p != it->second.data() + it->second.size()) throw std::runtime_error("bad " + name);
  return v;
}

// The answer of a list load holds only account sets that were asked for, each once.
bool ListMatches(const std::string& answer, const std::set<int>& asked) {
  RecordsetPtr rs = ReadRecordsetXml(answer);
  if (!rs) return false;
  std::set<int> seen;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
    int id = static_cast<int>(rs->Value("L_ZTBH").ToInt64());
    if (!asked.count(id) || !seen.insert(id).second || rs->Value("VC_FZR").ToString().empty()) return false;
  }
  return true;
}

int Run(const std::map<std::string, std::string>& o, const std::string& store, const std::string& user) {
  const int64_t seconds = Number(o, "--seconds", 10), accounts = Number(o, "--accounts", 500),
                users = Number(o, "--users", 20);
  std::mt19937_64 rnd(static_cast<uint64_t>(Number(o, "--seed", 1)));
  auto it = o.find("--log");
  if (it == o.end()) throw std::runtime_error("missing --log");
  std::ofstream log(it->second);
  std::string error;
  auto server = OpenBusinessServer(store, user, &error);
  if (!server) throw std::runtime_error(error);
  auto pick = [&](int64_t n) { return static_cast<int>(1 + rnd() % static_cast<uint64_t>(n)); };
  const int64_t end = NowNs() + seconds * 1000000000;
  while (NowNs() < end) {
    int kind = static_cast<int>(rnd() % 10);
    std::string method, params, fzr, name;
    std::vector<int> ids;
    if (kind < 3) {
      name = "add";
      method = "Add_Ztfzrwh";
      ids = {pick(accounts)};
      fzr = UserCode(pick(users));
    } else if (kind < 6) {
      name = "update";
      method = "Update_Ztfzrwh";
      std::set<int> s;
      for (int k = 0, n = pick(8); k < n; ++k) s.insert(pick(accounts));
      ids.assign(s.begin(), s.end());
      fzr = UserCode(pick(users));
    } else if (kind < 8) {
      name = "delete";
      method = "delete_Ztfzrwh_item";
      ids = {pick(accounts)};
    } else {
      name = "list";
      method = "Get_Ztfzrwh_List";
      std::set<int> s;
      for (int k = 0, n = pick(40); k < n; ++k) s.insert(pick(accounts));
      ids.assign(s.begin(), s.end());
    }
    params = "<Param FundID=\"" + Join(ids) + "\"" + (fzr.empty() ? "" : " FZR=\"" + fzr + "\"") + "/>";
    std::string answer;
    error.clear();
    int64_t t0 = NowNs();
    int rc = server->Call(method, params, answer, error);
    int64_t t1 = NowNs();
    if (name == "list" && rc >= 0 && !ListMatches(answer, std::set<int>(ids.begin(), ids.end()))) name = "badlist";
    log << name << '\t' << t0 << '\t' << t1 << '\t' << rc << '\t' << Join(ids) << '\t' << fzr << '\t'
        << OneLine(error) << '\n';
  }
  log.flush();
  return log ? 0 : 2;
}

int Batch(const std::map<std::string, std::string>& o, const std::string& store, const std::string& user) {
  int64_t from = Number(o, "--from", 1), to = Number(o, "--to", 1);
  auto it = o.find("--fzr");
  if (it == o.end()) throw std::runtime_error("missing --fzr");
  std::string ids;
  ids.reserve(static_cast<size_t>(to - from + 1) * 7);
  for (int64_t i = from; i <= to; ++i) ids += (i == from ? "" : ",") + std::to_string(i);
  std::string error;
  auto server = OpenBusinessServer(store, user, &error);
  if (!server) throw std::runtime_error(error);
  std::cout << "begin" << std::endl;
  std::string answer;
  int rc = server->Call("Update_Ztfzrwh", "<Param FundID=\"" + ids + "\" FZR=\"" + it->second + "\"/>", answer, error);
  std::cout << rc << '\t' << error << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw std::runtime_error("usage: qvstress run|batch --store CONN --user CODE ...");
    std::map<std::string, std::string> o;
    for (int i = 2; i + 1 < argc; i += 2) o[argv[i]] = argv[i + 1];
    std::string store = o.count("--store") ? o["--store"] : "", user = o.count("--user") ? o["--user"] : "";
    if (store.empty()) throw std::runtime_error("missing --store");
    std::string cmd = argv[1];
    if (cmd == "run") return Run(o, store, user);
    if (cmd == "batch") return Batch(o, store, user);
    throw std::runtime_error("unknown command " + cmd);
  } catch (const std::exception& e) {
    std::cerr << "qvstress: " << e.what() << "\n";
    return 2;
  }
}
