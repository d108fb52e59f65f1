#pragma once
// A named POSIX shared-memory block of this user's, opened when it exists and created zero-filled
// otherwise.

#include <cstddef>
#include <stdexcept>
#include <string>

// The operating system's error, with its code and text.
class OSError : public std::runtime_error {
 public:
  OSError(int code, const std::string& what);
  int Code() const { return code_; }
 private:
  int code_;
};

class SharedMemoryBlock {
 public:
  SharedMemoryBlock() = default;
  ~SharedMemoryBlock();
  SharedMemoryBlock(const SharedMemoryBlock&) = delete;
  SharedMemoryBlock& operator=(const SharedMemoryBlock&) = delete;

  // Opens name (a POSIX name starting with '/') or creates it with size bytes, zero-filled and
  // mode 0600, then maps it read/write. An existing object is refused when it is smaller than
  // size, belongs to another user or grants group or others any access. Raises OSError; after a
  // failure nothing stays open. Returns true when the block was created here.
  bool OpenOrCreate(const std::string& name, size_t size, bool readOnlyMap = false);
  // Creates name afresh (zero-filled, 0600) and maps it read/write; false, with nothing open,
  // when the name exists already, whoever made it. OSError for any other failure.
  bool CreateExclusive(const std::string& name, size_t size);
  void Close();  // unmaps and closes; the object itself stays
  bool IsOpen() const { return data_ != nullptr; }
  void* Data() const { return data_; }
  size_t Size() const { return size_; }
  const std::string& Name() const { return name_; }
  static void Remove(const std::string& name);  // shm_unlink; silent when absent

 private:
  void Map(int fd, const std::string& name, size_t size, bool readOnlyMap, bool created);
  int fd_ = -1;
  void* data_ = nullptr;
  size_t size_ = 0;
  std::string name_;
};
