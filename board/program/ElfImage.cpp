/*
 * Reads a 32-bit ARM ELF into an image of segments and symbols, loads that image into a machine
 * and answers questions about names and addresses. read fetches the file's bytes and parse hands
 * them to ElfReader, which checks the header, copies the loadable segments and collects the
 * symbols, stopping at the first fault with a message. parse then calls index_symbols, which sorts
 * the functions and lists the objects by address; function_at and object_at rely on that. The
 * finished image holds its own copies and needs neither the file nor libelf.
 */
#include "program/ElfImage.h"

#include <fcntl.h>
#include <gelf.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libelf.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <tuple>
#include <utility>

#include "core/Machine.h"

namespace vb {
namespace {

// The result is false in all cases, so a caller can write "return fail(...)" or "ok = fail(...)".
// A caller that wants no message passes null.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// At least eight digits: 0x400 prints as 0x00000400. The longest result, 0x with 16 digits and the
// NUL, takes 19 of the 24 bytes.
std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
  return text;
}

// A range that ends exactly at base + span is still inside. The addresses and sizes come from
// 32-bit fields widened to 64 bits, so the sums do not wrap.
bool within(uint64_t address, uint64_t size, uint64_t base, uint64_t span) {
  return address >= base && address + size <= base + span;
}

bool in_flash(uint64_t address, uint64_t size) {
  return within(address, size, kFlashBase, kFlashSize);
}

bool in_sram(uint64_t address, uint64_t size) {
  return within(address, size, kSramBase, kSramSize);
}

// Owns a libelf descriptor over bytes that outlive it.
struct ElfHandle {
  Elf* elf = nullptr;
  explicit ElfHandle(std::vector<uint8_t>& bytes) {
    // libelf wants its version agreed before any other call. elf_memory gives null on failure,
    // which check_header tests first.
    elf_version(EV_CURRENT);
    elf = elf_memory(reinterpret_cast<char*>(bytes.data()), bytes.size());
  }
  ~ElfHandle() { elf_end(elf); }
  // A copy would end the same descriptor twice.
  ElfHandle(const ElfHandle&) = delete;
  ElfHandle& operator=(const ElfHandle&) = delete;
};

}  // namespace

// The steps of parsing, each of which may reject the file with a message.
class ElfReader {
 public:
  ElfReader(std::vector<uint8_t>& file, const std::string& name, ElfImage& image)
      : file_(file), name_(name), image_(image), handle_(file) {}

  bool run(std::string* error) {
    // The order matters: check_header sets the segment count that read_segments looks at, and &&
    // keeps the first failure's message from being replaced.
    return check_header(error) && read_segments(error) && read_symbols(error);
  }

 private:
  bool reject(std::string* error, const std::string& why) {
    return fail(error, name_ + ": " + why);
  }

  bool check_header(std::string* error) {
    if (!handle_.elf || elf_kind(handle_.elf) != ELF_K_ELF) return reject(error, "not an ELF file");
    if (gelf_getclass(handle_.elf) != ELFCLASS32)
      return reject(error, "not a 32-bit ELF (the board runs 32-bit little-endian ARM programs)");
    GElf_Ehdr header;
    if (!gelf_getehdr(handle_.elf, &header)) return reject(error, "truncated or corrupt ELF header");
    if (header.e_ident[EI_DATA] != ELFDATA2LSB)
      return reject(error, "big-endian ELF (the board runs 32-bit little-endian ARM programs)");
    if (header.e_machine != EM_ARM)
      return reject(error, "ELF for machine " + std::to_string(header.e_machine) +
                               ", not ARM (the board runs 32-bit little-endian ARM programs)");
    image_.entry_ = static_cast<uint32_t>(header.e_entry);
    segment_count_ = header.e_phnum;
    // The entry size is checked first, since the check of the section table multiplies by it.
    return check_entry_sizes(header, error) && check_section_table(header, error);
  }

  // libelf reads the tables with its own entry sizes whatever the header says;
  // a header that disagrees describes some other layout, and the board refuses it.
  bool check_entry_sizes(const GElf_Ehdr& header, std::string* error) {
    // With no entries the size is never used, so it may hold anything.
    if (header.e_phnum != 0 && header.e_phentsize != sizeof(Elf32_Phdr))
      return reject(error, "program header entries of " + std::to_string(header.e_phentsize) + " bytes, not " +
                               std::to_string(sizeof(Elf32_Phdr)));
    if (header.e_shoff != 0 && header.e_shentsize != sizeof(Elf32_Shdr))
      return reject(error, "section header entries of " + std::to_string(header.e_shentsize) + " bytes, not " +
                               std::to_string(sizeof(Elf32_Shdr)));
    return true;
  }

  // libelf quietly ignores a section table cut short; the board does not.
  // (With more than 0xff00 sections e_shnum is 0 and the table has at least one.)
  bool check_section_table(const GElf_Ehdr& header, std::string* error) {
    // An offset of 0 means that there is no table. Otherwise a table at 5000 with 10 entries of 40
    // bytes needs a file of at least 5400 bytes.
    const uint64_t count = header.e_shoff == 0 ? 0 : std::max<uint64_t>(header.e_shnum, 1);
    if (header.e_shoff + count * header.e_shentsize > file_.size())
      return reject(error, "truncated: the section table lies beyond the end of the file");
    return true;
  }

  bool read_segments(std::string* error) {
    size_t count = 0;
    if (segment_count_ == 0) return reject(error, "no loadable segment");
    if (elf_getphdrnum(handle_.elf, &count) != 0)
      return reject(error, "truncated or corrupt program header table");
    for (size_t i = 0; i < count; ++i) {
      GElf_Phdr segment;
      if (!gelf_getphdr(handle_.elf, static_cast<int>(i), &segment))
        return reject(error, "truncated or corrupt program header table");
      // Entries of other types, and those that take no memory, are passed over without an error.
      if (segment.p_type == PT_LOAD && segment.p_memsz > 0 && !add_segment(segment, error))
        return false;
    }
    // The header may list segments of which none is loadable, so the earlier test of the count is
    // not enough.
    if (image_.segments_.empty()) return reject(error, "no loadable segment");
    return check_no_overlap(error);
  }

  // Two segments loaded over the same bytes would leave the one loaded later
  // in place of the other (.data's image over the code, say): the linker
  // never makes such a file.
  bool check_no_overlap(std::string* error) {
    std::vector<std::pair<uint64_t, uint64_t>> spans;  // [start, end) of each segment's bytes and zero fill
    for (const ElfSegment& segment : image_.segments_) {
      const uint64_t size = segment.bytes.size() + uint64_t(segment.zero_fill);
      if (size > 0) spans.emplace_back(segment.address, segment.address + size);
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) {
      // The spans are sorted by start, so if any two overlap, some pair of neighbours does. Ends
      // are exclusive: 0x0-0x100 followed by a start at 0x100 passes, a start at 0xf0 does not.
      // The message prints the last byte, hence the - 1.
      if (spans[i].first < spans[i - 1].second)
        return reject(error, "segments overlap: " + hex(spans[i - 1].first) + "-" + hex(spans[i - 1].second - 1) +
                                 " and " + hex(spans[i].first) + "-" + hex(spans[i].second - 1));
    }
    return true;
  }

  bool add_segment(const GElf_Phdr& segment, std::string* error) {
    // The physical address is where the bytes are stored at load time. For initialised data that
    // is commonly a place in flash, from which startup code copies it to the address it runs at.
    const uint64_t address = segment.p_paddr, filesz = segment.p_filesz;
    // This has to pass before the iterators below are formed, or they could point past the end of
    // the file.
    if (segment.p_offset + filesz > file_.size())
      return reject(error, "truncated: a segment's data lies beyond the end of the file");
    // In SRAM the whole memory size counts, as the zero fill is written there too; in flash only
    // the bytes from the file are placed.
    const bool sram = in_sram(address, segment.p_memsz);
    if (!sram && !in_flash(address, filesz))
      return reject(error, "segment at " + hex(address) + " (" + std::to_string(segment.p_memsz) +
                               " bytes) lies outside flash (" + hex(kFlashBase) + ", 128 KiB) and SRAM (" +
                               hex(kSramBase) + ", 32 KiB)");
    ElfSegment loaded;
    loaded.address = static_cast<uint32_t>(address);
    const auto first = file_.begin() + static_cast<std::ptrdiff_t>(segment.p_offset);
    loaded.bytes.assign(first, first + static_cast<std::ptrdiff_t>(filesz));
    // With 0x10 bytes in the file and 0x50 in memory, 0x40 zeros follow. A segment in flash gets
    // no zero fill.
    if (sram && segment.p_memsz > filesz) loaded.zero_fill = static_cast<uint32_t>(segment.p_memsz - filesz);
    image_.segments_.push_back(std::move(loaded));
    return true;
  }

  bool read_symbols(std::string* error) {
    // Starting from null, elf_nextscn gives the first section after the reserved one, and null
    // again at the end. A file without a symbol table is accepted and simply has no names.
    for (Elf_Scn* section = nullptr; (section = elf_nextscn(handle_.elf, section));) {
      GElf_Shdr header;
      if (!gelf_getshdr(section, &header)) return reject(error, "truncated or corrupt section table");
      if (header.sh_type != SHT_SYMTAB) continue;
      Elf_Data* data = elf_getdata(section, nullptr);
      if (!data || header.sh_offset + header.sh_size > file_.size())
        return reject(error, "truncated: the symbol table lies beyond the end of the file");
      add_symbols(header, data);
    }
    return true;
  }

  void add_symbols(const GElf_Shdr& header, Elf_Data* data) {
    // An entry size of 0 would divide by zero; such a table counts as empty.
    const size_t count = header.sh_entsize ? header.sh_size / header.sh_entsize : 0;
    // Entry 0 of an ELF symbol table is reserved and names nothing.
    for (size_t i = 1; i < count; ++i) {
      GElf_Sym symbol;
      if (!gelf_getsym(data, static_cast<int>(i), &symbol)) continue;
      // The section's link field says which string table holds the names.
      const char* name = elf_strptr(handle_.elf, header.sh_link, symbol.st_name);
      const int type = GELF_ST_TYPE(symbol.st_info);
      if (!name || !*name || type == STT_SECTION || type == STT_FILE) continue;
      add_symbol(name, symbol, type);
    }
  }

  // Globals win over file-local symbols of the same name.
  void add_symbol(const std::string& name, const GElf_Sym& symbol, int type) {
    ElfSymbol entry;
    entry.address = static_cast<uint32_t>(symbol.st_value);
    entry.size = static_cast<uint32_t>(symbol.st_size);
    entry.type = type == STT_FUNC ? SymbolType::Function
                 : type == STT_OBJECT ? SymbolType::Object : SymbolType::Other;
    // Bit 0 of a function's address marks Thumb code and is not part of the location: 0x101
    // becomes 0x100.
    if (entry.type == SymbolType::Function) entry.address &= ~1u;
    const bool local = GELF_ST_BIND(symbol.st_info) == STB_LOCAL;
    // A local goes in only if the name is still free, while a global replaces what is there, so
    // the order in the file does not decide between them. Of several locals the first stays, of
    // several globals the last.
    if (local)
      image_.symbols_.try_emplace(name, entry);
    else
      image_.symbols_.insert_or_assign(name, entry);
    // This list also keeps functions that lost their name in symbols_ to another, so that
    // function_at can still name their addresses.
    if (entry.type == SymbolType::Function) image_.functions_.push_back({entry.address, entry.size, local, name});
  }

  std::vector<uint8_t>& file_;
  const std::string& name_;
  ElfImage& image_;
  // Declared after file_, whose bytes it points into; its destructor ends the libelf descriptor.
  ElfHandle handle_;
  size_t segment_count_ = 0;
};

namespace {

// Reads a whole regular file of at most kMaxFileBytes. The file is opened
// without blocking (a FIFO with no writer would wait for one for ever) and
// checked before anything is read (a directory, a device or a pipe is no program).
std::optional<std::vector<uint8_t>> read_program_file(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fail(error, path + ": cannot open the file: " + std::strerror(errno));
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  struct stat status;
  bool ok = false;
  // The first test that fails sets the message and leaves ok false. The buffer then stays empty
  // and the loop is skipped, yet the file is still closed.
  if (::fstat(fd, &status) != 0) fail(error, path + ": cannot read the file: " + std::strerror(errno));
  else if (!S_ISREG(status.st_mode)) fail(error, path + ": not a regular file");
  else if (uint64_t(status.st_size) > ElfImage::kMaxFileBytes)
    fail(error, path + ": " + std::to_string(status.st_size) + " bytes, more than any program for the board (" +
                    std::to_string(ElfImage::kMaxFileBytes >> 20) + " MiB at most)");
  else ok = true;
  // One byte more than fstat said, to notice a file that grows while read.
  bytes.resize(ok ? size_t(status.st_size) + 1 : 0);
  size_t filled = 0;
  // A read may give less than was asked, so this goes on until the buffer is full or the file
  // ends; a call broken off by a signal is repeated.
  while (ok && filled < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = fail(error, path + ": cannot read the file: " + std::strerror(errno));
    if (got <= 0) break;
    filled += size_t(got);
  }
  ::close(fd);
  // For a file of 1000 bytes the buffer has 1001, and filling the last one means that the file
  // grew.
  if (ok && filled > size_t(status.st_size)) ok = fail(error, path + ": the file grew while it was read");
  if (!ok) return std::nullopt;
  bytes.resize(filled);
  return bytes;
}

}  // namespace

std::optional<ElfImage> ElfImage::read(const std::string& path, std::string* error) {
  std::optional<std::vector<uint8_t>> bytes = read_program_file(path, error);
  if (!bytes) return std::nullopt;
  return parse(std::move(*bytes), path, error);
}

// file is taken by value because the reader's libelf handle points into it for as long as the
// reader works. name only serves to start the messages.
std::optional<ElfImage> ElfImage::parse(std::vector<uint8_t> file, const std::string& name,
                                        std::string* error) {
  ElfImage image;
  if (!ElfReader(file, name, image).run(error)) return std::nullopt;
  image.index_symbols();
  return image;
}

// Stops at the first segment that does not fit; those before it are already in the machine by
// then.
bool ElfImage::load_into(Machine& machine, std::string* error) const {
  for (const ElfSegment& segment : segments_) {
    const std::vector<uint8_t> zeros(segment.zero_fill, 0);
    const uint32_t fill_at = segment.address + static_cast<uint32_t>(segment.bytes.size());
    // An empty part counts as placed without a call: a segment may consist of zero fill alone.
    const bool placed = segment.bytes.empty() ||
                        machine.load(segment.address, segment.bytes.data(), segment.bytes.size());
    const bool filled = zeros.empty() || machine.load(fill_at, zeros.data(), zeros.size());
    if (!placed || !filled)
      return fail(error, "segment at " + hex(segment.address) + " does not fit the board's memory");
  }
  return true;
}

std::optional<ElfSymbol> ElfImage::symbol(std::string_view name) const {
  const auto found = symbols_.find(std::string(name));
  if (found == symbols_.end()) return std::nullopt;
  return found->second;
}

void ElfImage::index_symbols() {
  for (const auto& [name, symbol] : symbols_)
    if (symbol.type == SymbolType::Object) objects_.emplace(symbol.address, name);
  // At one address globals come before locals, as false sorts before true, and then names decide.
  // function_at needs the order by address for its searches and takes the first match.
  std::sort(functions_.begin(), functions_.end(), [](const Function& a, const Function& b) {
    return std::tie(a.address, a.local, a.name) < std::tie(b.address, b.local, b.name);
  });
}

std::optional<std::string> ElfImage::function_at(uint32_t address) const {
  // Finds the first function that starts beyond the address; the one before it has the nearest
  // start. With functions at 0x100 (size 0x20) and 0x140, address 0x110 leads to the first and
  // lies in it, while 0x130 is past its end and gets no name.
  auto after = std::upper_bound(functions_.begin(), functions_.end(), address,
                                [](uint32_t a, const Function& f) { return a < f.address; });
  if (after == functions_.begin()) return std::nullopt;
  const uint32_t start = std::prev(after)->address;
  // Several names may share that start, so the search goes back to the first of them.
  const auto first = std::lower_bound(functions_.begin(), after, start,
                                      [](const Function& f, uint32_t a) { return f.address < a; });
  for (auto f = first; f != after; ++f) {
    if (address - start < f->size) return f->name;
  }
  const bool unsized = std::all_of(first, after, [](const Function& f) { return f.size == 0; });
  const bool same_segment = std::any_of(segments_.begin(), segments_.end(), [&](const ElfSegment& s) {
    // The subtraction is unsigned: an address below the segment wraps to a huge number, so one
    // comparison tests both ends. A function without a size thus reaches no further than the file
    // bytes of its own segment.
    return start - s.address < s.bytes.size() && address - s.address < s.bytes.size();
  });
  if (unsized && same_segment) return first->name;  // reaches to the next function
  return std::nullopt;
}

}  // namespace vb

namespace vb {

// Matches only the address where an object starts, not one inside it. If several objects start
// there, the alphabetically first name is taken, so the answer does not depend on how they are
// stored.
std::optional<std::string> ElfImage::object_at(uint32_t address) const {
  const auto [first, last] = objects_.equal_range(address);
  std::optional<std::string> found;
  for (auto it = first; it != last; ++it)
    if (!found || it->second < *found) found = it->second;
  return found;
}

}  // namespace vb
