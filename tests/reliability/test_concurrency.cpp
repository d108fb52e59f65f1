// Several operators at once: qvstress processes run random adds, batch updates, deletes and list
// loads on 500 account sets. Afterwards every success must be explained by the store, every
// refusal must be one of the two refusals concurrency can cause, and nothing else may fail.
// QV_STRESS_SECONDS sets the length (10 s by default; the full run is 60 s).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "ReliabilitySupport.h"
#include "server/Admin.h"
#include "server/Schema.h"

namespace {

// The same two numbers seed the store and go to each child on its command line. The final check
// walks ids 1 to kAccounts, so parent and children have to agree on them.
constexpr int kAccounts = 500, kUsers = 20;

// atoi yields 0 for text that is not a number, so an unset, non-numeric, zero or negative setting
// falls back to 10.
int StressSeconds() {
  const char* s = std::getenv("QV_STRESS_SECONDS");
  int v = s ? std::atoi(s) : 0;
  return v > 0 ? v : 10;
}

// One line of a child's log. A negative rc is a refusal. t0 and t1 are compared between processes
// later, so all children must take them from one common clock.
struct Call {
  std::string kind;
  int64_t t0 = 0, t1 = 0;
  int rc = 0;
  std::vector<int> ids;
  std::string fzr, error;
};

// Splits each line at tabs into kind, t0, t1, rc, ids, fzr and error. getline yields nothing for
// an empty last field, so a line with no error text gives six parts and the padding restores the
// seventh.
std::vector<Call> ReadLog(const std::string& path) {
  std::vector<Call> calls;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
    while (f.size() < 7) f.emplace_back();
    Call c;
    c.kind = f[0];
    c.t0 = std::stoll(f[1]);
    c.t1 = std::stoll(f[2]);
    c.rc = std::stoi(f[3]);
    std::stringstream ids(f[4]);
    for (std::string id; std::getline(ids, id, ',');) c.ids.push_back(std::stoi(id));
    c.fzr = f[5];
    c.error = f[6];
    calls.push_back(std::move(c));
  }
  return calls;
}

// One successful write as a single account set sees it: a batch over three ids adds three entries
// with the same t0 and t1.
struct Write {
  int64_t t0, t1;
  std::string after;  // the user code, or "" for deleted
};

void RunStress(const std::string& conn, int processes) {
  {
    std::unique_ptr<Store> store = OpenStore(conn);
    EnsureSchema(*store);
    // 250 of the 500 account sets start assigned, so both adds and deletes find targets from the
    // first call.
    SeedData(*store, kAccounts, kUsers, kAccounts / 2);
  }
  std::map<int, std::string> initial;
  {
    std::unique_ptr<Store> store = OpenStore(conn);
    initial = Assignments(*store);
  }
  TempDir dir;
  const int seconds = StressSeconds();
  std::vector<std::thread> threads;
  // Sized before any thread starts. Each thread fills only its own element and the vector never
  // reallocates, so no lock is needed.
  std::vector<ChildResult> results(static_cast<size_t>(processes));
  for (int p = 0; p < processes; ++p)
    threads.emplace_back([&, p] {
      results[static_cast<size_t>(p)] =
          RunChild({QV_STRESS_BIN, "run", "--store", AsOperator(conn, kDemoOperator), "--user", kDemoOperator, "--seconds",
                    std::to_string(seconds), "--seed", std::to_string(1000 + p), "--accounts",
                    std::to_string(kAccounts), "--users", std::to_string(kUsers), "--log",
                    dir.Path() + "/p" + std::to_string(p) + ".log"});
    });
  for (std::thread& t : threads) t.join();

  std::map<std::string, int> ok, refused;
  std::vector<std::string> unexpected;
  std::map<int, std::vector<Write>> writes;
  size_t total = 0;
  for (int p = 0; p < processes; ++p) {
    ASSERT_EQ(results[static_cast<size_t>(p)].status, 0) << results[static_cast<size_t>(p)].out;
    std::vector<Call> calls = ReadLog(dir.Path() + "/p" + std::to_string(p) + ".log");
    ASSERT_FALSE(calls.empty());
    total += calls.size();
    for (const Call& c : calls) {
      std::string where = "process " + std::to_string(p) + " " + c.kind + " " + std::to_string(c.ids.front());
      if (c.rc < 0) {
        // The texts say that an account set already has, or does not have, a person assigned.
        // Neither can explain a failed list, so a refused list is unexpected whatever its text.
        bool expected = c.error.find("已有负责人") != std::string::npos || c.error.find("没有负责人") != std::string::npos;
        if (!expected || c.kind == "list") unexpected.push_back(where + ": " + (c.error.empty() ? "(no error text)" : c.error));
        ++refused[c.kind];
        continue;
      }
      ++ok[c.kind];
      if (c.kind == "badlist") unexpected.push_back(where + ": the list answer does not match the account sets asked");
      if (c.kind == "add" || c.kind == "delete" || c.kind == "update") {
        // A successful write returns the last id it was given: for ids 4,9,2 that is 2.
        if (c.rc != c.ids.back()) unexpected.push_back(where + ": returned " + std::to_string(c.rc));
        for (int id : c.ids) writes[id].push_back({c.t0, c.t1, c.kind == "delete" ? std::string() : c.fzr});
      }
    }
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " unexpected outcomes, first: " << unexpected.front();

  std::unique_ptr<Store> store = OpenStore(conn);
  EXPECT_EQ(CountOf(*store, "SELECT COUNT(*) FROM (SELECT l_ztbh FROM zt_fzr GROUP BY l_ztbh HAVING COUNT(*) > 1) d"), 0);
  EXPECT_EQ(CountOf(*store, "SELECT COUNT(*) FROM zt_fzr WHERE vc_fzr NOT IN (SELECT vc_code FROM qv_user)"), 0);
  std::map<int, std::string> final = Assignments(*store);
  // The last write of an account set is one that no other successful write on it began after.
  int explained = 0;
  for (int id = 1; id <= kAccounts; ++id) {
    std::string now = final.count(id) ? final[id] : std::string();
    auto w = writes.find(id);
    if (w == writes.end()) {
      // No process reported a write here, so the seeded value must still stand; this catches a
      // write that hit the wrong id.
      EXPECT_EQ(now, initial.count(id) ? initial[id] : std::string()) << "account set " << id << " changed unasked";
      continue;
    }
    // With writes [10,20], [15,40] and [30,35], lastStart is 30. The first ended before that and
    // cannot be last; the other two overlap, so the value of either is accepted.
    int64_t lastStart = 0;
    for (const Write& x : w->second) lastStart = std::max(lastStart, x.t0);
    bool found = false;
    for (const Write& x : w->second)
      if (x.t1 >= lastStart && x.after == now) found = true;
    EXPECT_TRUE(found) << "account set " << id << " holds '" << now << "', which no last successful write left";
    explained += found;
  }
  std::ostringstream summary;
  summary << processes << " processes x " << seconds << " s: " << total << " calls;";
  // operator[] inserts 0 for a kind that never occurred, so it prints as 0.
  for (const char* k : {"add", "update", "delete", "list"})
    summary << " " << k << " " << ok[k] << " done/" << refused[k] << " refused;";
  summary << " " << writes.size() << " account sets written, " << explained << " checked against the last write";
  std::cout << "[stress] " << summary.str() << std::endl;
  ::testing::Test::RecordProperty("stress", summary.str());
}

TEST(Concurrency, EightOperatorsOnPostgreSQL) {
  PgSchema pg;
  QV_REQUIRE_PG(pg.Conn());
  RunStress(pg.Conn(), 8);
}

TEST(Concurrency, TwoProcessesOnOneSqliteFile) {
  TempDir dir;
  RunStress("sqlite:" + dir.Path() + "/store.db", 2);
}

}  // namespace
