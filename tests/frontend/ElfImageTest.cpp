// The ELF loader: what it accepts, where it puts bytes, and the clear errors
// for every file the board cannot run.
#include "program/ElfImage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "ElfBuilder.h"
#include "TestFiles.h"
#include "core/Machine.h"

namespace vb::test {
namespace {

// Two routes into the loader are tested: parse() on bytes in memory, mostly small images from
// build_elf() with one thing wrong, and read() on paths. The rejection table demands no image and
// an error that starts with the file's name. The later tests take an accepted image and check its
// segments, symbols and function lookup, and finally load_into() on a Machine. Expected addresses
// follow from the layouts given to build_elf() or from the hello probe, so a change to that probe
// can move them.
std::vector<uint8_t> bytes_of(const char* text) { return {text, text + std::strlen(text)}; }

struct BadElfCase {
  const char* name;
  std::vector<uint8_t> file;
  const char* message;  // a part of the error
};

// gtest finds this overload through the namespace of BadElfCase and prints the case name on a
// failure, instead of dumping the struct with its file bytes.
void PrintTo(const BadElfCase& c, std::ostream* os) { *os << c.name; }

class ElfImageRejects : public ::testing::TestWithParam<BadElfCase> {};

TEST_P(ElfImageRejects, WithAClearMessage) {
  std::string error;
  // The name passed here only labels the error, since the bytes come from memory.
  const auto image = ElfImage::parse(GetParam().file, "bad.elf", &error);
  EXPECT_FALSE(image.has_value());
  EXPECT_NE(error.find("bad.elf: "), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// The table's address cases count on these 16 bytes: they decide where each segment ends.
const std::vector<uint8_t> kCode(16, 0x11);

// The file with one 16-bit header field replaced.
std::vector<uint8_t> with_field(std::vector<uint8_t> file, size_t offset, uint16_t value) {
  // The copy writes two bytes in host order at any alignment. The offset must leave both inside
  // the file, as nothing checks it. The file is taken by value, so the caller's bytes stay as they
  // were.
  std::memcpy(file.data() + offset, &value, sizeof value);
  return file;
}
constexpr size_t kPhentsizeOffset = offsetof(Elf32_Ehdr, e_phentsize), kShentsizeOffset = offsetof(Elf32_Ehdr, e_shentsize);

// Range cases sit just over an edge. PastFlashEnd starts 8 bytes below the end of flash, so half
// of its 16 bytes fall outside. ZeroFillPastSramEnd has bytes that end exactly at the end of SRAM,
// and only its memory size of 32 goes beyond. DataImageOverCode collides by load address, 8
// against code at 0 to 15, though the run addresses differ. ZeroFillOverNextSegment clears up to
// offset 64, across the segment at 32. The section header cases patch the real probe because
// build_elf() writes no sections.
INSTANTIATE_TEST_SUITE_P(
    Files, ElfImageRejects,
    ::testing::Values(
        BadElfCase{"TextFile", bytes_of("not an elf at all\n"), "not an ELF"},
        BadElfCase{"EmptyFile", {}, "not an ELF"},
        BadElfCase{"X86", build_elf({{0, 0, kCode}}, {EM_386}), "not ARM"},
        BadElfCase{"BigEndian", build_elf({{0, 0, kCode}}, {EM_ARM, ELFDATA2MSB}), "big-endian"},
        BadElfCase{"NoSegment", build_elf({}), "no loadable segment"},
        BadElfCase{"AboveSram", build_elf({{0x30000000, 0x30000000, kCode}}), "outside flash"},
        BadElfCase{"PastFlashEnd", build_elf({{kFlashSize - 8, 0, kCode}}), "outside flash"},
        BadElfCase{"BetweenFlashAndSram", build_elf({{0x20000000, 0x20000000, kCode}}), "outside flash"},
        BadElfCase{"ZeroFillPastSramEnd",
                   build_elf({{kSramBase + kSramSize - 16, kSramBase + kSramSize - 16, kCode, 32}}),
                   "outside flash"},
        BadElfCase{"DataPastEndOfFile",
                   [] {
                     auto file = build_elf({{0, 0, kCode}});
                     // The segment's data is the last thing in the file, so the program header
                     // still promises 16 bytes where 12 remain.
                     file.resize(file.size() - 4);
                     return file;
                   }(),
                   "truncated"},
        BadElfCase{"DataImageOverCode", build_elf({{0, 0, kCode}, {8, kSramBase, kCode}}), "segments overlap"},
        BadElfCase{"SameAddressTwice", build_elf({{0x100, 0x100, kCode}, {0x100, 0x100, kCode}}), "segments overlap"},
        BadElfCase{"ZeroFillOverNextSegment",
                   build_elf({{kSramBase, kSramBase, kCode, 64}, {kSramBase + 32, kSramBase + 32, kCode}}),
                   "segments overlap"},
        BadElfCase{"ProgramHeaderEntriesOf0", with_field(build_elf({{0, 0, kCode}}), kPhentsizeOffset, 0),
                   "program header entries of 0 bytes"},
        BadElfCase{"ProgramHeaderEntriesOf7", with_field(build_elf({{0, 0, kCode}}), kPhentsizeOffset, 7),
                   "program header entries of 7 bytes"},
        BadElfCase{"SectionHeaderEntriesOf0", with_field(read_file(probe("hello")), kShentsizeOffset, 0),
                   "section header entries of 0 bytes"},
        BadElfCase{"SectionHeaderEntriesOf7", with_field(read_file(probe("hello")), kShentsizeOffset, 7),
                   "section header entries of 7 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ElfImage, AcceptsSegmentsThatOnlyTouch) {
  std::string error;
  // The first segment fills 0 to 15 and the second loads at 16. An overlap check that counted the
  // end address as occupied would refuse this pair.
  EXPECT_TRUE(ElfImage::parse(build_elf({{0, 0, kCode}, {16, kSramBase, kCode}}), "touching.elf", &error)) << error;
}

// Only a regular file is read, and opening one never blocks: a FIFO with no
// writer, a directory and an endless device are refused at once.
TEST(ElfImage, RefusesWhatIsNotARegularFile) {
  const std::string fifo = ::testing::TempDir() + "elf_fifo";
  ::unlink(fifo.c_str());
  // mkfifo fails if the path exists, so a FIFO left by an interrupted run has to be removed first.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/tmp"), std::string("/dev/zero")}) {
    std::string error;
    EXPECT_FALSE(ElfImage::read(path, &error)) << path;
    EXPECT_EQ(error, path + ": not a regular file");
  }
  ::unlink(fifo.c_str());
}

TEST(ElfImage, RejectsFilesItCannotRead) {
  std::string error;
  EXPECT_FALSE(ElfImage::read("/nonexistent/program.elf", &error));
  EXPECT_NE(error.find("/nonexistent/program.elf: cannot open"), std::string::npos) << error;

  EXPECT_FALSE(ElfImage::read("/bin/true", &error));  // a 64-bit host ELF
  EXPECT_NE(error.find("not a 32-bit ELF"), std::string::npos) << error;
}

// Cut a real program at points inside each of its parts: no crash, no image.
TEST(ElfImage, RejectsEveryTruncationOfARealProgram) {
  const std::vector<uint8_t> whole = read_file(probe("hello"));
  // Every cut below must be shorter than the file, or the iterator sum would run past its end.
  // This size also puts the last cut, 40 bytes from the end, beyond 0x2010.
  ASSERT_GT(whole.size(), 0x2100u);
  // An ELF32 header takes 52 bytes: the cut at 10 falls inside it, and the cut at 52 leaves it
  // whole with nothing behind it.
  for (size_t cut : {size_t{10}, size_t{52}, size_t{70}, size_t{0x1010}, size_t{0x2010}, whole.size() - 40}) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    std::string error;
    EXPECT_FALSE(ElfImage::parse(part, "cut.elf", &error)) << "cut at " << cut;
    EXPECT_NE(error.find("cut.elf: "), std::string::npos) << "cut at " << cut << ": " << error;
  }
}

TEST(ElfImage, PlacesDataAtItsLoadAddressInFlash) {
  std::string error;
  const auto image = ElfImage::read(probe("hello"), &error);
  ASSERT_TRUE(image) << error;
  // An assertion that stops the test, since the next two lines index both segments.
  ASSERT_EQ(image->segments().size(), 2u);
  const ElfSegment& code = image->segments()[0];
  const ElfSegment& data = image->segments()[1];
  EXPECT_EQ(code.address, 0u);
  // .data runs at 0x20200000 but its image lies in flash right after the code.
  EXPECT_EQ(data.address, code.bytes.size());
  EXPECT_EQ(data.zero_fill, 0u) << "nothing is cleared in flash";
  const std::string greeting = "hello from the board\n";
  EXPECT_EQ(std::string(data.bytes.begin(), data.bytes.begin() + greeting.size()), greeting);
  // Bit 0 of the entry address is the Thumb bit. Symbol addresses are kept without it, so it is
  // masked off before comparing.
  EXPECT_EQ(image->entry() & ~1u, image->symbol("reset")->address);
}

TEST(ElfImage, ZeroFillsOnlySramSegments) {
  // Both segments ask for more memory than they have bytes. In flash the extra 48 are ignored and
  // the segment is still accepted; in SRAM 48 - 16 leaves 32 to clear.
  const std::vector<uint8_t> file = build_elf({{0x100, 0x100, kCode, 64}, {kSramBase, kSramBase, kCode, 48}});
  std::string error;
  const auto image = ElfImage::parse(file, "fill.elf", &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->segments()[0].zero_fill, 0u);
  EXPECT_EQ(image->segments()[1].zero_fill, 32u);
}

TEST(ElfImage, KeepsTheSymbolTable) {
  std::string error;
  const auto image = ElfImage::read(probe("hello"), &error);
  ASSERT_TRUE(image) << error;

  const auto greeting = image->symbol("greeting");
  ASSERT_TRUE(greeting);
  // Symbols carry run addresses, so greeting is at the start of SRAM even though its initial bytes
  // are loaded into flash.
  EXPECT_EQ(greeting->address, kSramBase);
  // One byte more than the 21 characters the program prints.
  EXPECT_EQ(greeting->size, 22u);
  EXPECT_EQ(greeting->type, SymbolType::Object);

  const auto irq0 = image->symbol("irq0");
  ASSERT_TRUE(irq0);
  EXPECT_EQ(irq0->type, SymbolType::Function);
  EXPECT_EQ(irq0->address % 2, 0u) << "the Thumb bit is not part of the address";

  const auto end = image->symbol("end");
  ASSERT_TRUE(end);
  // The label end lies just past loop_count, which is a 32-bit word.
  EXPECT_EQ(end->address, image->symbol("loop_count")->address + 4);
  EXPECT_FALSE(image->symbol("no_such_symbol"));
}

// irq0 has a size; the probe's other routines have none and reach to the next one.
TEST(ElfImage, FindsTheFunctionHoldingAnAddress) {
  std::string error;
  const auto image = ElfImage::read(probe("hello"), &error);
  ASSERT_TRUE(image) << error;
  const ElfSymbol irq0 = *image->symbol("irq0"), behaviour = *image->symbol("behaviour");
  // The size is pinned because the lookup of the last halfword, at offset 10 - 2 = 8, depends on
  // it.
  ASSERT_EQ(irq0.size, 10u);
  EXPECT_EQ(image->function_at(irq0.address), "irq0");
  EXPECT_EQ(image->function_at(irq0.address + irq0.size - 2), "irq0");
  EXPECT_EQ(image->function_at(behaviour.address), "behaviour");
  EXPECT_EQ(image->function_at(behaviour.address + 6), "behaviour") << "unsized: up to the next function";
  EXPECT_EQ(image->function_at(image->symbol("greeting")->address), std::nullopt) << "data in SRAM";
  EXPECT_EQ(image->function_at(0), std::nullopt) << "the vector table, before any function";
}

TEST(ElfImage, LoadsBytesAndClearsSram) {
  Machine machine;
  // A nonzero pattern makes clearing visible: zeros read back later must come from the load, and
  // surviving 0xAA bytes show it wrote nothing outside its segment.
  const std::vector<uint8_t> dirty(64, 0xAA);
  ASSERT_TRUE(machine.load(kSramBase, dirty.data(), dirty.size()));
  const std::vector<uint8_t> data = {1, 2, 3, 4};
  // The SRAM segment starts 8 bytes in, with 4 bytes of data and a memory size of 16, so offsets 8
  // to 11 get data and 12 to 23 get zeros.
  const auto image = ElfImage::parse(build_elf({{0x200, 0x200, data}, {kSramBase + 8, kSramBase + 8, data, 16}}),
                                     "load.elf", nullptr);
  ASSERT_TRUE(image);
  std::string error;
  ASSERT_TRUE(image->load_into(machine, &error)) << error;

  // The 28 bytes cover 8 before the segment, its 16, and 4 after, so a write too far on either
  // side shows.
  uint8_t flash[4], sram[28];
  ASSERT_TRUE(machine.debug_read(0x200, flash, sizeof flash));
  ASSERT_TRUE(machine.debug_read(kSramBase, sram, sizeof sram));
  EXPECT_EQ(std::vector<uint8_t>(flash, flash + 4), data);
  const std::vector<uint8_t> expected = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,  // untouched
                                         1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // bytes, zeros
                                         0xAA, 0xAA, 0xAA, 0xAA};                         // untouched
  EXPECT_EQ(std::vector<uint8_t>(sram, sram + 28), expected);
}

}  // namespace
}  // namespace vb::test
