// Builds small ELF files in memory for the loader's tests: a header and
// program headers with their data, nothing else. Fields are written in host
// (little-endian) order whatever the header claims.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace vb::test {

struct SegmentLayout {
  uint32_t paddr = 0;
  uint32_t vaddr = 0;
  std::vector<uint8_t> bytes;
  uint32_t memsz = 0;  // 0: the size of bytes
};

struct HeaderFields {
  uint16_t machine = EM_ARM;
  uint8_t data = ELFDATA2LSB;
};

inline std::vector<uint8_t> build_elf(const std::vector<SegmentLayout>& segments, HeaderFields fields = {}) {
  Elf32_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS32;
  header.e_ident[EI_DATA] = fields.data;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_EXEC;
  header.e_machine = fields.machine;
  header.e_version = EV_CURRENT;
  header.e_phoff = sizeof header;
  header.e_ehsize = sizeof header;
  header.e_phentsize = sizeof(Elf32_Phdr);
  header.e_phnum = static_cast<uint16_t>(segments.size());

  std::vector<uint8_t> file(sizeof header + segments.size() * sizeof(Elf32_Phdr));
  std::memcpy(file.data(), &header, sizeof header);
  for (size_t i = 0; i < segments.size(); ++i) {
    const SegmentLayout& s = segments[i];
    Elf32_Phdr program{};
    program.p_type = PT_LOAD;
    program.p_offset = static_cast<uint32_t>(file.size());
    program.p_vaddr = s.vaddr;
    program.p_paddr = s.paddr;
    program.p_filesz = static_cast<uint32_t>(s.bytes.size());
    program.p_memsz = s.memsz ? s.memsz : program.p_filesz;
    program.p_flags = PF_R;
    std::memcpy(file.data() + sizeof header + i * sizeof program, &program, sizeof program);
    file.insert(file.end(), s.bytes.begin(), s.bytes.end());
  }
  return file;
}

}  // namespace vb::test
