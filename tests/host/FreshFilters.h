// Test fixture that starts every case with the LPF filters in their
// start-up state, as after reset.
#pragma once
#include <gtest/gtest.h>

#include "dsp/LPF_TestHooks.h"

class FreshFilters : public ::testing::Test {
 protected:
  void SetUp() override { LPF_ResetForTest(); }
};
