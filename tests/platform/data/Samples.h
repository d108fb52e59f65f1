#pragma once
// The recordset sample files saved by other programs live beside the project, not in it: tests that
// read them skip with the reason in a bare clone. Fixtures of our own live in fixtures/.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

inline std::string SampleDir() { return std::string(QV_SOURCE_DIR) + "/../shared/testdata/ado-xml/"; }
inline std::string FixtureDir() { return std::string(QV_SOURCE_DIR) + "/tests/platform/data/fixtures/"; }

inline bool SamplesPresent() {
  std::ifstream f(SampleDir() + "04-tablegram-flat_VarWChar_boundaries.xml");
  return f.good();
}
#define SKIP_WITHOUT_SAMPLES() \
  if (!SamplesPresent()) GTEST_SKIP() << "no sample files in " << SampleDir()

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
