// A firmware ELF as the board loads it: its loadable segments at their load
// (physical) addresses and its symbol table. Parsing checks everything the
// board cannot accept, so that loading into a Machine cannot fail half-way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <map>
#include <unordered_map>
#include <vector>

namespace vb {

class Machine;

enum class SymbolType { Object, Function, Other };

struct ElfSymbol {
  uint32_t address = 0;  // for functions: with the Thumb bit cleared
  uint32_t size = 0;
  SymbolType type = SymbolType::Other;
};

struct ElfSegment {
  uint32_t address = 0;         // load address: .data's image lands in flash here
  std::vector<uint8_t> bytes;   // the file's contents for the segment
  uint32_t zero_fill = 0;       // bytes cleared after `bytes` (SRAM segments only)
};

class ElfImage {
 public:
  // No file larger than this is read: a program for 128 KiB of flash, with
  // its symbols and debugging information, is far smaller.
  static constexpr size_t kMaxFileBytes = size_t(64) << 20;


  // Reads and checks a file; on failure returns nothing and explains why.
  static std::optional<ElfImage> read(const std::string& path, std::string* error);
  // The same from bytes already in memory (`name` is used in messages).
  static std::optional<ElfImage> parse(std::vector<uint8_t> file, const std::string& name,
                                       std::string* error);

  // Copies every segment into the machine's flash and SRAM.
  bool load_into(Machine& machine, std::string* error) const;

  std::optional<ElfSymbol> symbol(std::string_view name) const;
  // The function whose code holds `address`: a global name before a local
  // alias of the same code; a function of unknown size reaches to the next.
  std::optional<std::string> function_at(uint32_t address) const;
  // The data object that starts at `address` (the first name in order when several do).
  std::optional<std::string> object_at(uint32_t address) const;
  const std::vector<ElfSegment>& segments() const { return segments_; }
  uint32_t entry() const { return entry_; }

 private:
  friend class ElfReader;
  std::vector<ElfSegment> segments_;
  struct Function {
    uint32_t address, size;
    bool local;
    std::string name;
  };
  void index_symbols();

  std::unordered_map<std::string, ElfSymbol> symbols_;
  std::vector<Function> functions_;  // by address, then globals first, then name
  std::multimap<uint32_t, std::string> objects_;  // data objects by address
  uint32_t entry_ = 0;
};

}  // namespace vb
