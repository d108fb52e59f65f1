/*
 * Checks named shared memory blocks against the real operating system, and the path of the host's
 * ini file. The tests that create objects build per-process names with UniqueName and hand them to
 * an Unlinker. It is declared before the blocks, so it is destroyed after them and removes the
 * name even when a fatal assertion leaves the test early.
 */
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/os/Paths.h"
#include "platform/os/SharedMemory.h"

namespace {

std::string UniqueName(const char* tag) {
  return std::string("/qvtest_") + tag + "_" + std::to_string(getpid());
}

struct Unlinker {
  std::string name;
  ~Unlinker() { SharedMemoryBlock::Remove(name); }
};

TEST(SharedMemory, CreatesZeroFilledAndSecondOpenSeesTheSameBlock) {
  Unlinker u{UniqueName("create")};
  SharedMemoryBlock a;
  EXPECT_TRUE(a.OpenOrCreate(u.name, 352));
  const unsigned char* p = static_cast<const unsigned char*>(a.Data());
  for (int i = 0; i < 352; ++i) ASSERT_EQ(p[i], 0) << i;
  // Offset 256 lies inside the 352 bytes. Reading this marker through b below shows that both map
  // the same memory, not a fresh zeroed block.
  static_cast<unsigned char*>(a.Data())[256] = 0x7f;

  SharedMemoryBlock b;
  EXPECT_FALSE(b.OpenOrCreate(u.name, 352, /*readOnlyMap=*/true));
  EXPECT_EQ(static_cast<const unsigned char*>(b.Data())[256], 0x7f);
}

TEST(SharedMemory, DifferentNamesAreSeparateBlocks) {
  Unlinker u1{UniqueName("one")}, u2{UniqueName("two")};
  SharedMemoryBlock a, b;
  a.OpenOrCreate(u1.name, 352);
  b.OpenOrCreate(u2.name, 352);
  static_cast<char*>(a.Data())[0] = 1;
  EXPECT_EQ(static_cast<char*>(b.Data())[0], 0);
}

TEST(SharedMemory, RefusesAnExistingObjectThatIsTooSmall) {
  Unlinker u{UniqueName("small")};
  // Made by hand with 100 bytes, so that OpenOrCreate meets a name that exists but is shorter than
  // the 352 bytes it asks for.
  int fd = shm_open(u.name.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 100), 0);
  close(fd);
  SharedMemoryBlock a;
  try {
    a.OpenOrCreate(u.name, 352);
    FAIL() << "a 100-byte block was accepted";
  } catch (const OSError& e) {
    EXPECT_NE(std::string(e.what()).find("100 bytes"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(a.IsOpen());
}

TEST(SharedMemory, ReportsTheSystemErrorForAnInvalidName) {
  SharedMemoryBlock a;
  EXPECT_THROW(a.OpenOrCreate("/bad/name/with/slashes", 352), OSError);
  EXPECT_FALSE(a.IsOpen());
}

TEST(Paths, HostIniIsTheExecutableWithIni) {
  std::string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(HostIniPath(), exe + ".ini");  // test executables have no extension
}

}  // namespace
