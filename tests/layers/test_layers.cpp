// The layer rules of docs/ARCHITECTURE.md, checked against every #include of the tree: an include
// from one folder into another needs an arrow in the table, and a header marked internal is
// included only from its own folder, save the exceptions the page lists with their reasons.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct Include {
  std::string file;  // the including file, relative to the source folder
  int line = 0;
  std::string header;  // the included file, relative to the source folder
};

struct Rules {
  std::map<std::string, std::set<std::string>> arrows;  // folder -> folders it may include ("*": any)
  std::set<std::pair<std::string, std::string>> exceptions;  // (file, header) allowed past the rules
  std::string error;  // why the page could not be read
};

fs::path SourceDir() { return fs::path(QV_SOURCE_DIR); }

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The backticked names of a table cell: "`a`, `b`" -> {a, b}.
std::vector<std::string> Ticked(const std::string& cell) {
  std::vector<std::string> out;
  static const std::regex kTick("`([^`]+)`");
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), kTick); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// The rows of the first table under a heading of the page.
std::vector<std::vector<std::string>> TableUnder(const std::vector<std::string>& page, const std::string& heading) {
  std::vector<std::vector<std::string>> rows;
  bool in = false, header = true;
  for (const std::string& line : page) {
    if (line.rfind("#", 0) == 0) {
      if (in) break;
      in = line.find(heading) != std::string::npos;
      continue;
    }
    if (!in) continue;
    if (line.rfind("|", 0) != 0) {
      if (!rows.empty()) break;
      continue;
    }
    if (header || line.rfind("|---", 0) == 0) {  // the title row and the rule under it
      header = line.rfind("|---", 0) != 0;
      continue;
    }
    rows.push_back(Cells(line));
  }
  return rows;
}

Rules ReadRules() {
  Rules r;
  const auto page = Lines(ReadText(SourceDir() / "docs/ARCHITECTURE.md"));
  for (const auto& cells : TableUnder(page, "Allowed includes")) {
    if (cells.size() < 2 || Ticked(cells[0]).size() != 1) {
      r.error = "a row of the arrow table names no single folder";
      return r;
    }
    auto& to = r.arrows[Ticked(cells[0])[0]];
    for (const std::string& t : Ticked(cells[1])) to.insert(t);
  }
  for (const auto& cells : TableUnder(page, "Exceptions to the include rules")) {
    if (cells.size() < 2 || Ticked(cells[0]).size() != 1 || Ticked(cells[1]).size() != 1) {
      r.error = "a row of the exceptions names no single file and header";
      return r;
    }
    r.exceptions.insert({Ticked(cells[0])[0], Ticked(cells[1])[0]});
  }
  if (r.arrows.empty()) r.error = "no arrow table under a heading \"Allowed includes\"";
  return r;
}

// The folder of the table a file belongs to: the longest one that holds it, "" for none.
std::string FolderOf(const Rules& r, const std::string& file) {
  std::string best;
  for (const auto& [folder, to] : r.arrows)
    if (file.rfind(folder + "/", 0) == 0 && folder.size() > best.size()) best = folder;
  return best;
}

bool IsSource(const fs::path& p) {
  const std::string e = p.extension().string();
  return e == ".h" || e == ".hpp" || e == ".cpp" || e == ".cc";
}

// Every source file of the tree, relative to the source folder; build folders and hidden ones
// are not the tree.
std::vector<std::string> SourceFiles() {
  std::vector<std::string> out;
  const fs::path root = SourceDir();
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.rfind(".", 0) == 0 || (it.depth() == 0 && name.rfind("build", 0) == 0))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && IsSource(it->path())) out.push_back(fs::relative(it->path(), root).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The project's includes of a file: quoted names that are files of the tree (by the source
// folder, the one include path, or beside the file); generated and system headers are not.
std::vector<Include> IncludesOf(const std::string& file) {
  std::vector<Include> out;
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  const fs::path root = SourceDir();
  int n = 0;
  for (const std::string& line : Lines(ReadText(root / file))) {
    ++n;
    std::smatch m;
    if (!std::regex_search(line, m, kInclude)) continue;
    const std::string name = m[1];
    fs::path found;
    if (fs::is_regular_file(root / name)) {
      found = name;
    } else if (fs::is_regular_file(root / fs::path(file).parent_path() / name)) {
      found = fs::path(file).parent_path() / name;
    } else {
      continue;
    }
    out.push_back({file, n, found.lexically_normal().generic_string()});
  }
  return out;
}

// A header is internal to its folder when its name ends in _Internal.h or its opening comment
// (the comment lines right after #pragma once) says "Internal".
bool IsInternal(const std::string& header) {
  if (header.size() >= 11 && header.compare(header.size() - 11, 11, "_Internal.h") == 0) return true;
  static const std::regex kWord(R"(\bInternal\b)");
  for (const std::string& line : Lines(ReadText(SourceDir() / header))) {
    if (line.rfind("#pragma once", 0) == 0) continue;
    if (line.rfind("//", 0) != 0) break;
    if (std::regex_search(line, kWord)) return true;
  }
  return false;
}

class LayerRules : public ::testing::Test {
 protected:
  void SetUp() override {
    rules_ = ReadRules();
    ASSERT_EQ(rules_.error, "") << "docs/ARCHITECTURE.md";
    for (const std::string& f : SourceFiles()) {
      files_.push_back(f);
      for (Include& i : IncludesOf(f)) includes_.push_back(std::move(i));
    }
    ASSERT_FALSE(files_.empty()) << "no sources under " << SourceDir();
  }

  bool Excepted(const Include& i) const { return rules_.exceptions.count({i.file, i.header}) > 0; }

  // Every include the rules refuse, one line each, as the test reports them.
  std::vector<std::string> Refused() const {
    std::vector<std::string> out;
    for (const Include& i : includes_) {
      const std::string from = FolderOf(rules_, i.file), to = FolderOf(rules_, i.header);
      if (from.empty() || to.empty() || from == to || Excepted(i)) continue;
      const auto& allowed = rules_.arrows.at(from);
      if (allowed.count("*") == 0 && allowed.count(to) == 0)
        out.push_back(i.file + ":" + std::to_string(i.line) + " includes " + i.header + ": no arrow " + from + " -> " +
                      to);
      else if (IsInternal(i.header))
        out.push_back(i.file + ":" + std::to_string(i.line) + " includes " + i.header + ", internal to " + to);
    }
    return out;
  }

  Rules rules_;
  std::vector<std::string> files_;
  std::vector<Include> includes_;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "\n  " + l;
  return s;
}

TEST_F(LayerRules, EveryIncludeFollowsAnArrow) {
  const auto refused = Refused();
  EXPECT_TRUE(refused.empty()) << refused.size()
                               << " include(s) the table in docs/ARCHITECTURE.md does not allow:" << Joined(refused);
}

TEST_F(LayerRules, EverySourceIsInAFolderOfTheTable) {
  std::vector<std::string> homeless;
  for (const std::string& f : files_)
    if (FolderOf(rules_, f).empty()) homeless.push_back(f);
  EXPECT_TRUE(homeless.empty()) << "sources in no folder of the arrow table:" << Joined(homeless);
}

TEST_F(LayerRules, TheTableNamesRealFolders) {
  std::vector<std::string> unknown;
  for (const auto& [folder, to] : rules_.arrows) {
    if (!fs::is_directory(SourceDir() / folder)) unknown.push_back(folder + " (no such folder)");
    for (const std::string& t : to)
      if (t != "*" && rules_.arrows.count(t) == 0) unknown.push_back(folder + " -> " + t + " (not a row of the table)");
  }
  EXPECT_TRUE(unknown.empty()) << Joined(unknown);
}

// An exception nobody needs any more goes, so the list stays the list of what is left to mend.
TEST_F(LayerRules, EveryExceptionIsStillNeeded) {
  std::set<std::pair<std::string, std::string>> used;
  for (const Include& i : includes_)
    if (Excepted(i)) used.insert({i.file, i.header});
  std::vector<std::string> stale;
  for (const auto& e : rules_.exceptions)
    if (used.count(e) == 0) stale.push_back(e.first + " -> " + e.second);
  EXPECT_TRUE(stale.empty()) << "exceptions in docs/ARCHITECTURE.md that no include needs:" << Joined(stale);
}

}  // namespace
