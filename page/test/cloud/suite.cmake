# The cloud suites: the page's own cloud functions in Chromium against the local emulators
# (Firebase Authentication and Cloud Firestore with the repository's firestore.rules). A fixture
# starts both once per run and stops them when the last cloud suite has finished; the suites
# share them and keep apart by using fresh accounts.
set(ZELTA_EMULATORS ${CMAKE_SOURCE_DIR}/tools/emulators/emulators.sh)
# A state folder of its own: the fixture stops only what it started, never emulators that a
# person started with the same script.
set(ZELTA_EMU_ENV "ZELTA_EMU_STATE=${CMAKE_BINARY_DIR}/cloud-fixture")

add_test(NAME cloud.emulators.start COMMAND bash ${ZELTA_EMULATORS} start)
add_test(NAME cloud.emulators.stop COMMAND bash ${ZELTA_EMULATORS} stop)
# The cloud suites are among the longest, so a parallel run starts them early (COST).
set_tests_properties(cloud.emulators.start PROPERTIES
  FIXTURES_SETUP cloud_emulators ENVIRONMENT "${ZELTA_EMU_ENV}" TIMEOUT 300 COST 500)
set_tests_properties(cloud.emulators.stop PROPERTIES
  FIXTURES_CLEANUP cloud_emulators ENVIRONMENT "${ZELTA_EMU_ENV}" TIMEOUT 60)

zelta_node_tests(cloud cloud FIXTURES_REQUIRED cloud_emulators COST 100)
