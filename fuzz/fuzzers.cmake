# The libFuzzer targets, fuzz/<name>.cpp: built as fuzzers under RUNO_FUZZ (fuzz/CMakeLists.txt)
# and, in every build, into the ordinary replay of their kept inputs (tests/CMakeLists.txt).
set(RUNO_FUZZERS fuzz_catalogue fuzz_cddb_reply fuzz_cdtext fuzz_mb_json fuzz_reading fuzz_xml_import)
