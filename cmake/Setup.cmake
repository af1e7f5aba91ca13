# The installer zex_setup: the code under setup/ over the platform layer only, with a resource
# table of its own that holds the payload container FILES and the string table STRS, packed by
# tools/setuppack from the built program, the licence, the icon and setup/payload/.
set(ZEX_SETUP_PUBLISHER "Quorvale" CACHE STRING "Publisher named in the installer's records")
set(ZEX_SETUP_GEN ${CMAKE_BINARY_DIR}/setup/generated)
file(MAKE_DIRECTORY ${ZEX_SETUP_GEN}/files ${ZEX_SETUP_GEN}/strs)
# The placeholder host names no real site: the help page lines stay empty then.
set(zex_setup_web ${ZEX_MAKER_WEB_HOST})
if(zex_setup_web STREQUAL "zex.invalid")
  set(zex_setup_web "")
endif()
set(zex_setup_icons)
set(zex_setup_icon_lines)
foreach(size 16 32 48 256)
  list(APPEND zex_setup_icons ${ZEX_GENERATED_RES_DIR}/png/ZEXICON${size}.png)
  string(APPEND zex_setup_icon_lines "Icons\\${size}x${size}\\zex.png\t${ZEX_GENERATED_RES_DIR}/png/ZEXICON${size}.png\n")
endforeach()
set(ZEX_SETUP_LIST ${ZEX_SETUP_GEN}/payload.list)
file(GENERATE OUTPUT ${ZEX_SETUP_LIST} CONTENT
"zex\t$<TARGET_FILE:zex>
License.txt\t${CMAKE_SOURCE_DIR}/LICENSE
THIRD-PARTY.md\t${CMAKE_SOURCE_DIR}/THIRD-PARTY.md
${zex_setup_icon_lines}Templates\\\t${CMAKE_SOURCE_DIR}/setup/payload/Templates
Clip Library\\\t${CMAKE_SOURCE_DIR}/setup/payload/Clip Library
")
file(GLOB_RECURSE zex_setup_payload_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/setup/payload/*)
add_custom_command(OUTPUT ${ZEX_SETUP_GEN}/files/FILES ${ZEX_SETUP_GEN}/strs/STRS
  COMMAND setuppack ${ZEX_SETUP_LIST} ${CMAKE_SOURCE_DIR}/setup/strings.txt ${ZEX_SETUP_GEN}/files/FILES
          ${ZEX_SETUP_GEN}/strs/STRS "${zex_setup_web}" "${ZEX_SETUP_PUBLISHER}"
  DEPENDS setuppack zex ${ZEX_SETUP_LIST} ${CMAKE_SOURCE_DIR}/setup/strings.txt ${CMAKE_SOURCE_DIR}/LICENSE
          ${CMAKE_SOURCE_DIR}/THIRD-PARTY.md ${zex_setup_payload_files} ${zex_setup_icons}
  COMMENT "Packing the installer's payload and strings"
  VERBATIM)

file(GLOB_RECURSE zex_setup_own_resources CONFIGURE_DEPENDS LIST_DIRECTORIES false ${CMAKE_SOURCE_DIR}/setup/resources/*/*)
list(FILTER zex_setup_own_resources EXCLUDE REGEX ".*/(README[^/]*|[^/]*\\.md)$")
# The wizard's picture beside its pages, drawn from SVG at its size.
file(MAKE_DIRECTORY ${ZEX_SETUP_GEN}/png)
add_custom_command(OUTPUT ${ZEX_SETUP_GEN}/png/LOGO.png
  COMMAND ${RSVG_CONVERT} --format=png --width=120 --height=260 --output=${ZEX_SETUP_GEN}/png/LOGO.png
          ${CMAKE_SOURCE_DIR}/setup/art/logo.svg
  DEPENDS ${CMAKE_SOURCE_DIR}/setup/art/logo.svg
  COMMENT "Drawing the installer's logo")
list(APPEND zex_setup_own_resources ${ZEX_SETUP_GEN}/png/LOGO.png)
# The program's icon on the installer's windows too.
list(APPEND zex_setup_own_resources ${zex_setup_icons})
set(zex_setup_manifest_text "")
foreach(f ${zex_setup_own_resources} ${ZEX_SETUP_GEN}/files/FILES ${ZEX_SETUP_GEN}/strs/STRS)
  string(APPEND zex_setup_manifest_text "${f}\n")
endforeach()
file(CONFIGURE OUTPUT ${ZEX_SETUP_GEN}/manifest.txt CONTENT "${zex_setup_manifest_text}")
add_custom_command(
  OUTPUT ${ZEX_SETUP_GEN}/resources.cpp ${ZEX_SETUP_GEN}/resources.bin
  COMMAND rescomp ${CMAKE_SOURCE_DIR}/setup/resources ${ZEX_SETUP_GEN}/manifest.txt
          ${ZEX_SETUP_GEN}/resources.cpp ${ZEX_SETUP_GEN}/resources.bin ${ZEX_SETUP_GEN} ${ZEX_GENERATED_RES_DIR}
  DEPENDS rescomp ${ZEX_SETUP_GEN}/manifest.txt ${zex_setup_own_resources} ${ZEX_SETUP_GEN}/files/FILES
          ${ZEX_SETUP_GEN}/strs/STRS
  COMMENT "Compiling the installer's resources")
add_library(zex_setup_resources OBJECT ${ZEX_SETUP_GEN}/resources.cpp)
set_source_files_properties(${ZEX_SETUP_GEN}/resources.cpp PROPERTIES OBJECT_DEPENDS ${ZEX_SETUP_GEN}/resources.bin)

file(GLOB zex_setup_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/setup/*.cpp)
list(FILTER zex_setup_sources EXCLUDE REGEX ".*/SetupMain\\.cpp$")
add_library(zex_setup_code STATIC ${zex_setup_sources})
target_link_libraries(zex_setup_code PUBLIC zex_platform)
add_executable(zex_setup ${CMAKE_SOURCE_DIR}/setup/SetupMain.cpp $<TARGET_OBJECTS:zex_setup_resources>)
target_link_libraries(zex_setup PRIVATE zex_setup_code)
if(ZEX_SANITIZE)
  # Tests run the installer as a program: the caches fontconfig keeps are no leak of ours.
  target_sources(zex_setup PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/LsanSuppressions.cpp)
endif()
