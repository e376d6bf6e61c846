// Compiles every register overlay, and with it every offset check, into each
// firmware build.
#include "mspm0g3507.h"
