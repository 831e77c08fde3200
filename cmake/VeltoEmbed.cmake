# The FILE parts of a list of NAME=FILE entries.
function(velto_entry_files out_var)
  set(files)
  foreach(entry IN LISTS ARGN)
    string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
    list(APPEND files "${file}")
  endforeach()
  set(${out_var} "${files}" PARENT_SCOPE)
endfunction()

# velto_embed(<target> NAMESPACE <ns> ENTRIES NAME=FILE...)
# Adds to <target> a generated source that defines each NAME as a
# std::string_view over the bytes of FILE, rebuilt when a file changes.
function(velto_embed target)
  cmake_parse_arguments(ARG "" "NAMESPACE" "ENTRIES" ${ARGN})
  velto_entry_files(files ${ARG_ENTRIES})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp")
  string(REPLACE ";" "|" entries "${ARG_ENTRIES}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} "-DOUT=${out}" "-DNAMESPACE=${ARG_NAMESPACE}"
            "-DENTRIES=${entries}" -P "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    COMMENT "Embedding files for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()

# velto_pack_page(<target> DIGESTS /PATH... FILES /PATH=FILE...)
# A static library that defines PAGE_ASSETS and SCRIPT_DIGESTS for these
# page files, made by the asset packer at build time.
function(velto_pack_page target)
  cmake_parse_arguments(ARG "" "" "DIGESTS;FILES" ${ARGN})
  velto_entry_files(files ${ARG_FILES})
  set(digest_args)
  foreach(path IN LISTS ARG_DIGESTS)
    list(APPEND digest_args --digest "${path}")
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND velto-asset-packer "${out}" ${digest_args} ${ARG_FILES}
    DEPENDS velto-asset-packer ${files}
    COMMENT "Packing page files for ${target}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_link_libraries(${target} PUBLIC velto_shell_core)
endfunction()

# The /PATH=FILE list of every file in the page folder `dir` (fonts/ left
# out) plus the font and its licence from the installed npm package.
function(velto_page_files out_var dir)
  file(GLOB_RECURSE names CONFIGURE_DEPENDS RELATIVE "${dir}" "${dir}/*")
  list(FILTER names EXCLUDE REGEX "^fonts/")
  list(SORT names)
  set(entries)
  foreach(name IN LISTS names)
    list(APPEND entries "/${name}=${dir}/${name}")
  endforeach()
  set(font_dir "${PROJECT_SOURCE_DIR}/node_modules/@fontsource-variable/geist")
  if(NOT EXISTS "${font_dir}/files/geist-latin-wght-normal.woff2")
    message(FATAL_ERROR "The page font is missing: run scripts/bootstrap first")
  endif()
  list(APPEND entries
    "/fonts/geist-latin-wght-normal.woff2=${font_dir}/files/geist-latin-wght-normal.woff2"
    "/fonts/OFL.txt=${font_dir}/LICENSE")
  set(${out_var} "${entries}" PARENT_SCOPE)
endfunction()
