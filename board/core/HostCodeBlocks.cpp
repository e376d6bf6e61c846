// Blocks with host code and their versions: a block's code is made when the
// run first meets its start; a flash block under flash timing gets versions
// for the read path's states at its entry that it meets often, up to
// TranslatedBlock::kMaxFlashVersions, tried in turn before its own code.
#include "core/HostCode.h"

#ifdef VB_HOST_CODE

namespace vb {

using namespace host_code;

TranslatedBlock& Core::native_block_at(uint32_t start) {  // after host_code_ready()
  if (TranslatedBlock* found = translations->find(start)) return *found;
  const bool in_flash = start < kFlashSize;
  CodeRegion& region = in_flash ? translations->flash_code : translations->sram_code;
  if (region.free_bytes() < kMaxBlockBytes) {
    ++host_code_regions_emptied;
    in_flash ? flash_code_written() : sram_code_written();
  }
  auto block = translate_block(start, true);
  block->steady_loop = uint8_t(steady_loop_of(*block));
  if (!block->interpret) {
    // Under flash timing a flash block gets versions for the read path's
    // states it meets, beside its own code for any state.
    const bool versioned = flash_timed && in_flash && block->insns.front().op == kOpLine;
    const EmittedBlock made = emit_block(*this, *block, region, versioned);
    block->code = made.entry;
    if (versioned) {
      block->general = made.code;
      block->general_insns = made.insns;
      block->first_version = made.next;
      block->general_body = made.body;
    }
  }
  return translations->put(start, std::move(block));
}

FlashEntry Core::flash_entry(const TranslatedBlock& block) const {
  const uint32_t first = FlashLines::line_of(block.start);
  return {*flash_lines.cache_lines(), fetch_line == first, *flash_lines.prefetched_line() == first};
}

namespace {

const uint8_t* version_for(const TranslatedBlock& block, const FlashEntry& entry) {
  for (const FlashVersion& version : block.versions)
    if (version.entry == entry) return version.code;
  return nullptr;
}

}  // namespace

const uint8_t* Core::flash_version(const TranslatedBlock& block) const {
  return version_for(block, flash_entry(block));
}

const uint8_t* Core::new_flash_version(TranslatedBlock& block) {
  const FlashEntry entry = flash_entry(block);
  if (const uint8_t* made = version_for(block, entry)) return made;
  if (block.versions.size() == TranslatedBlock::kMaxFlashVersions) return nullptr;
  CodeRegion& region = translations->flash_code;
  if (region.free_bytes() < kMaxBlockBytes) {
    ++host_code_regions_emptied;
    flash_code_written();
    return nullptr;
  }
  const EmittedBlock made = emit_block(*this, block, region, false, &entry);
  // The new version is tried after the others, before the block's own code.
  *(block.versions.empty() ? block.first_version : block.versions.back().next) = made.entry;
  block.versions.push_back({entry, made.code, made.next});
  ++flash_versions_made;
  block.hot_count = TranslatedBlock::kHotEntries;
  if (block.versions.size() == TranslatedBlock::kMaxFlashVersions) *made.next = block.general_body;  // no more to ask for
  return made.code;
}

}  // namespace vb

#else  // no host code here: blocks for the threaded run

namespace vb {

TranslatedBlock& Core::native_block_at(uint32_t address) { return translated_block_at(address, nullptr); }

}  // namespace vb

#endif
