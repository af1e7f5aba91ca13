# Compiles every file under resources/<type>/ into one blob linked into the program.
# A resource's type is its folder name in upper case, its name the file name without extension.
file(GLOB_RECURSE ZEX_RESOURCE_FILES CONFIGURE_DEPENDS
  LIST_DIRECTORIES false ${CMAKE_SOURCE_DIR}/resources/*/*)
list(FILTER ZEX_RESOURCE_FILES EXCLUDE REGEX ".*/(README[^/]*|[^/]*\\.md)$")
# Message sources are compiled into the message table instead (below).
list(FILTER ZEX_RESOURCE_FILES EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/resources/messages/")
# Pictures drawn as SVG (resources/svg/*.svg) are turned into PNG resources of the same name.
list(FILTER ZEX_RESOURCE_FILES EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/resources/svg/")
file(GLOB ZEX_SVG_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/svg/*.svg)
set(ZEX_GENERATED_RES_DIR ${CMAKE_BINARY_DIR}/resources/generated)
if(ZEX_SVG_SOURCES)
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  file(MAKE_DIRECTORY ${ZEX_GENERATED_RES_DIR}/png)
endif()
foreach(svg ${ZEX_SVG_SOURCES})
  get_filename_component(svg_name ${svg} NAME_WE)
  set(png ${ZEX_GENERATED_RES_DIR}/png/${svg_name}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${RSVG_CONVERT} --format=png --output=${png} ${svg}
    DEPENDS ${svg}
    COMMENT "Drawing ${svg_name}.png")
  list(APPEND ZEX_RESOURCE_FILES ${png})
endforeach()
# The program's icon (resources/icon/zex.svg) is drawn at the desktop's icon sizes into the PNG
# resources ZEXICON16, ZEXICON32, ZEXICON48 and ZEXICON256.
list(FILTER ZEX_RESOURCE_FILES EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/resources/icon/")
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
file(MAKE_DIRECTORY ${ZEX_GENERATED_RES_DIR}/png)
foreach(size 16 32 48 256)
  set(png ${ZEX_GENERATED_RES_DIR}/png/ZEXICON${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${RSVG_CONVERT} --format=png --width=${size} --height=${size} --output=${png}
            ${CMAKE_SOURCE_DIR}/resources/icon/zex.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/icon/zex.svg
    COMMENT "Drawing the program icon at ${size} pixels")
  list(APPEND ZEX_RESOURCE_FILES ${png})
endforeach()
# The command pictures (resources/toolbar/<command id>.svg) and the shared glyphs
# (resources/toolbar/glyphs/<index>.svg) are drawn into their strips by toolbarstrip.
list(FILTER ZEX_RESOURCE_FILES EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/resources/toolbar/")
file(GLOB ZEX_TOOLBAR_PICTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/toolbar/*.svg
     ${CMAKE_SOURCE_DIR}/resources/toolbar/glyphs/*.svg)
set(ZEX_TOOLBAR_STRIPS ${ZEX_GENERATED_RES_DIR}/png/TOOLBARIMAGES.png
    ${ZEX_GENERATED_RES_DIR}/toolbarimagecommands/TOOLBARIMAGECOMMANDS ${ZEX_GENERATED_RES_DIR}/png/SHAREDGLYPHS.png)
add_custom_command(OUTPUT ${ZEX_TOOLBAR_STRIPS}
  COMMAND toolbarstrip ${ZEX_GENERATED_RES_DIR} ${CMAKE_SOURCE_DIR}/resources/toolbar
          ${CMAKE_SOURCE_DIR}/resources/toolbar/glyphs
  DEPENDS toolbarstrip ${ZEX_TOOLBAR_PICTURES}
  COMMENT "Drawing the toolbar and glyph strips")
list(APPEND ZEX_RESOURCE_FILES ${ZEX_TOOLBAR_STRIPS})
set(ZEX_RES_MANIFEST ${CMAKE_BINARY_DIR}/resources/manifest.txt)
set(ZEX_RES_MANIFEST_TEXT "")
foreach(f ${ZEX_RESOURCE_FILES})
  string(APPEND ZEX_RES_MANIFEST_TEXT "${f}\n")
endforeach()
file(CONFIGURE OUTPUT ${ZEX_RES_MANIFEST} CONTENT "${ZEX_RES_MANIFEST_TEXT}")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/resources/resources.cpp ${CMAKE_BINARY_DIR}/resources/resources.bin
  COMMAND rescomp ${CMAKE_SOURCE_DIR}/resources ${ZEX_RES_MANIFEST}
          ${CMAKE_BINARY_DIR}/resources/resources.cpp ${CMAKE_BINARY_DIR}/resources/resources.bin
          ${ZEX_GENERATED_RES_DIR}
  DEPENDS rescomp ${ZEX_RES_MANIFEST} ${ZEX_RESOURCE_FILES}
  COMMENT "Compiling built-in resources")
add_library(zex_resources OBJECT ${CMAKE_BINARY_DIR}/resources/resources.cpp)
set_source_files_properties(${CMAKE_BINARY_DIR}/resources/resources.cpp PROPERTIES
  OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/resources/resources.bin)

# The message table: resources/messages/*.txt -> MessageTable.cpp and the named ids.
file(GLOB ZEX_MESSAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/messages/*.txt)
list(SORT ZEX_MESSAGE_SOURCES)
set(ZEX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ZEX_GENERATED_DIR}/foundation)
add_custom_command(
  OUTPUT ${ZEX_GENERATED_DIR}/foundation/MessageTable.cpp ${ZEX_GENERATED_DIR}/foundation/MessageIds.h
  COMMAND msgcomp ${ZEX_GENERATED_DIR}/foundation/MessageTable.cpp ${ZEX_GENERATED_DIR}/foundation/MessageIds.h
          ${ZEX_MESSAGE_SOURCES}
  DEPENDS msgcomp ${ZEX_MESSAGE_SOURCES}
  COMMENT "Compiling the message table")
set(ZEX_MESSAGE_TABLE_SOURCES ${ZEX_GENERATED_DIR}/foundation/MessageTable.cpp
    ${ZEX_GENERATED_DIR}/foundation/MessageIds.h)
include_directories(${ZEX_GENERATED_DIR})
