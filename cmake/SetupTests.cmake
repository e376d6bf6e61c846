# Checks of the set-up itself, run with every other test: that a fresh machine
# gets every package the build used, that no test can wait for ever, and that
# the board's layer check refuses what it must.
add_test(NAME setup.bootstrap_installs_every_package_used
         COMMAND bash ${PROJECT_SOURCE_DIR}/tools/check-packages.sh ${PROJECT_SOURCE_DIR}
                 ${TARGET_BUILD_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/../fuzz ${CMAKE_BINARY_DIR}/../sanitize)
set_tests_properties(setup.bootstrap_installs_every_package_used PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

add_test(NAME setup.every_test_has_a_timeout
         COMMAND ${CMAKE_COMMAND} -DTEST_DIR=${CMAKE_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckTestTimeouts.cmake)
set_tests_properties(setup.every_test_has_a_timeout PROPERTIES TIMEOUT 60)

add_test(NAME setup.layer_check_refuses_upward_includes
         COMMAND ${CMAKE_COMMAND} -DBOARD=${PROJECT_SOURCE_DIR}/board -DTABLE=${CMAKE_BINARY_DIR}/board/layers.txt
                 -DSCRATCH=${CMAKE_BINARY_DIR}/layer-check-test -P ${PROJECT_SOURCE_DIR}/tests/setup/LayerCheckTest.cmake)
set_tests_properties(setup.layer_check_refuses_upward_includes PROPERTIES TIMEOUT 120)
