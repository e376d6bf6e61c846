# Registers the target tree's on-board test programs with this (host) tree's CTest.
set(TARGET_BUILD_DIR "" CACHE PATH "Build tree of the firmware and its on-board tests")
