// Files for the front end's tests: the probe programs built with the ARM
// toolchain, and scratch files made from them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vb::test {

// probe_hello.elf, probe_spin.elf, ...: see fixtures/probe.S.
inline std::string probe(const std::string& behaviour) {
  return std::string(FRONTEND_FIXTURE_DIR) + "/probe_" + behaviour + ".elf";
}

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing test file " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string write_scratch_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace vb::test
