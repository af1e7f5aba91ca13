# The ThreadSanitizer run of the threaded pieces: the handle table, the main-thread call queue,
# the buffer pool, downloads and sounds. It is a build folder of its own (-DZEX_TSAN=ON), made by
# scripts/test.sh, in which only this program and what it links are built: the pieces under test
# lie in the platform and foundation layers, which call nothing above them, so the rest of the core
# is not compiled a second time with ThreadSanitizer.
find_package(GTest REQUIRED)
include(GoogleTest)

set(tests ${CMAKE_SOURCE_DIR}/tests)
add_executable(test_tsan
  ${tests}/platform/RtlTest.cpp
  ${tests}/foundation/ContainersTest.cpp
  ${tests}/foundation/BufferPoolThreadsTest.cpp
  ${tests}/services/DownloadTest.cpp
  ${tests}/services/SoundsTest.cpp)
file(GLOB_RECURSE tsan_foundation_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/foundation/*.cpp)
add_library(zex_tsan_base STATIC ${tsan_foundation_sources} ${ZEX_MESSAGE_TABLE_SOURCES})
target_link_libraries(zex_tsan_base PUBLIC zex_platform PkgConfig::SODIUM PkgConfig::NETTLE)
target_sources(test_tsan PRIVATE $<TARGET_OBJECTS:zex_resources>)
target_link_libraries(test_tsan PRIVATE zex_tsan_base)
target_link_libraries(test_tsan PRIVATE GTest::gtest GTest::gtest_main)
target_compile_definitions(test_tsan PRIVATE
  ZEX_TEST_DATA="${tests}/data"
  ZEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  ZEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
# The files hold other tests too; only those of the threaded pieces run here. The test of the
# sound caps counts sounds still playing within a two-second sample, which an instrumented build
# is too slow to keep to; the other sound tests play through the same threads.
gtest_discover_tests(test_tsan
  TEST_PREFIX "tsan."
  TEST_FILTER "HandleTableTest.*:ThreadsTest.*:BufferPool*.*:DownloadTest.*:Sounds.*:SoundsHome.*-Sounds.PlaysCapsAndSilences"
  DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
