/*
 * Folds a later update into an earlier one; an empty state or a missing picture leaves the earlier
 * in place.
 */
#include "pageserver/WebUpdate.h"

namespace vb::web {

void WebUpdate::merge(WebUpdate&& later) {
  if (!later.state_json.empty()) state_json = std::move(later.state_json);
  console += later.console;
  pins.insert(pins.end(), later.pins.begin(), later.pins.end());
  if (later.lcd_rgb) lcd_rgb = std::move(later.lcd_rgb);
}

}  // namespace vb::web
