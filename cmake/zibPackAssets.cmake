# zib_pack_assets(): a folder of module assets packed by zib as a step of the build.
#
#   find_package(zib REQUIRED COMPONENTS program)
#   zib_pack_assets(assets
#     SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/assets      # the tree to pack (zib pack -r)
#     OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/packed      # where the packed tree goes (-o)
#     MANIFEST   ${CMAKE_CURRENT_BINARY_DIR}/packed.json # what zib wrote (--manifest)
#     [RATE HZ] [KIND auto|sound|file] [BODY coded|stored|smaller]
#     [SMALLEST | SMALLEST_WHOLE_RING] [JOBS N] [EXCLUDE_FROM_ALL])
#
# makes the target `assets`, built by default unless EXCLUDE_FROM_ALL: one zib process packs the
# tree on every core (or N threads), with -u --manifest deciding by the inputs' checksums and the
# options what needs packing again, and --prune removing the outputs of assets that are gone. The
# step reruns only when an asset or a folder of the tree changes, when the options change, or when
# zib does (with Ninja a dependency file, --depfile, names every file and folder that zib read;
# with make the files and folders that zib pack --list named when CMake configured). The target's
# property ZIB_OUTPUTS lists the packed files that zib pack --list named when CMake configured
# (they are the step's byproducts, but for names with a '#', '<' or '>', which CMake takes as no
# file's; a folder of the tree that changes configures again); other rules may depend on them,
# or on the manifest.

# Run by the build (cmake -P this file): zib pack with the options of the options file. The
# options travel in that file, not on the command line, so that a new option changes no rule
# (the Makefile generators delete a rule's outputs, the manifest among them, when it changes).
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ZIB_OPTIONS_FILE)
  file(STRINGS "${ZIB_OPTIONS_FILE}" options)
  set(depfile)
  if(ZIB_DEPFILE)
    set(depfile --depfile "${ZIB_DEPFILE}")
  endif()
  execute_process(
    COMMAND "${ZIB_PROGRAM}" pack -r -u --prune --manifest "${ZIB_MANIFEST}" ${depfile}
            -o "${ZIB_OUTPUT_DIR}" ${options} "${ZIB_SOURCE_DIR}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zib pack failed (exit status ${status})")
  endif()
  return()
endif()

include_guard(GLOBAL)

function(zib_pack_assets name)
  cmake_parse_arguments(PARSE_ARGV 1 ZIB "SMALLEST;SMALLEST_WHOLE_RING;EXCLUDE_FROM_ALL"
                        "SOURCE_DIR;OUTPUT_DIR;MANIFEST;RATE;KIND;BODY;JOBS" "")
  foreach(required IN ITEMS SOURCE_DIR OUTPUT_DIR MANIFEST)
    if(NOT ZIB_${required})
      message(FATAL_ERROR "zib_pack_assets(${name}): ${required} is required")
    endif()
  endforeach()
  if(ZIB_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zib_pack_assets(${name}): unknown arguments ${ZIB_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET zib::zib_program)
    message(FATAL_ERROR "zib_pack_assets(${name}): the zib program is not installed "
                        "(find_package(zib COMPONENTS program) finds it)")
  endif()
  foreach(path IN ITEMS SOURCE_DIR OUTPUT_DIR MANIFEST)
    get_filename_component(ZIB_${path} "${ZIB_${path}}" ABSOLUTE
                           BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endforeach()
  if(NOT IS_DIRECTORY "${ZIB_SOURCE_DIR}")
    message(FATAL_ERROR "zib_pack_assets(${name}): SOURCE_DIR ${ZIB_SOURCE_DIR} is no folder")
  endif()

  # The options that shape the packed files, as zib pack takes them.
  set(options)
  if(ZIB_RATE)
    list(APPEND options --rate ${ZIB_RATE})
  endif()
  if(ZIB_KIND)
    list(APPEND options --kind ${ZIB_KIND})
  endif()
  if(ZIB_BODY)
    list(APPEND options --body ${ZIB_BODY})
  endif()
  if(ZIB_SMALLEST)
    list(APPEND options --smallest)
  endif()
  if(ZIB_SMALLEST_WHOLE_RING)
    list(APPEND options --smallest-whole-ring)
  endif()
  if(ZIB_JOBS)
    list(APPEND options -j ${ZIB_JOBS})
  endif()

  # The outputs, named by zib itself (its naming and skipping rules are its own to know).
  get_target_property(program zib::zib_program LOCATION)
  execute_process(
    COMMAND "${program}" pack --list --json -r -o "${ZIB_OUTPUT_DIR}" ${options} "${ZIB_SOURCE_DIR}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_error RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "zib_pack_assets(${name}): zib pack --list failed:\n${listing_error}")
  endif()
  set(outputs)
  set(inputs)
  set(byproducts) # CMake takes no name with a '#', '<' or '>' as one
  set(folders "${ZIB_SOURCE_DIR}")
  string(JSON count LENGTH "${listing}")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON output GET "${listing}" ${i} output)
      string(JSON input GET "${listing}" ${i} input)
      list(APPEND outputs "${output}")
      list(APPEND inputs "${input}")
      if(NOT output MATCHES "[#<>]")
        list(APPEND byproducts "${output}")
      endif()
      # Every folder on the way from the tree's top: an asset added or deleted changes one.
      get_filename_component(folder "${input}" DIRECTORY)
      string(FIND "${folder}" "${ZIB_SOURCE_DIR}/" below)
      while(below EQUAL 0 AND NOT folder IN_LIST folders)
        list(APPEND folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
        string(FIND "${folder}" "${ZIB_SOURCE_DIR}/" below)
      endwhile()
    endforeach()
  endif()
  # An asset added or removed changes its folder: CMake configures again, to list it.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folders})

  # The options, a line each, in a file that changes only when they do: the step depends on it.
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${name}.zib-options")
  string(REPLACE ";" "\n" options_lines "${options}")
  file(CONFIGURE OUTPUT "${stamp}" CONTENT "${options_lines}\n")

  # Ninja names the files below the build folder relative to it, and the dependency file's
  # target must be the manifest as Ninja names it: zib runs there, and writes the name as given.
  file(RELATIVE_PATH manifest "${CMAKE_BINARY_DIR}" "${ZIB_MANIFEST}")
  if(manifest MATCHES "^\\.\\./" OR IS_ABSOLUTE "${manifest}")
    set(manifest "${ZIB_MANIFEST}")
  endif()
  # What reruns the step: with Ninja, zib's dependency file (--depfile), which names every file
  # and folder that it read. The Makefile generators of CMake 3.25 keep every name that a
  # dependency file ever gave, so that a deleted asset would rerun the step at every build: with
  # them the step depends on the inputs and folders that zib pack --list gave, and a folder that
  # changes (an asset added or deleted) configures again, which lists them anew.
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(depfile "${CMAKE_CURRENT_BINARY_DIR}/${name}.zib.d")
    set(dependencies DEPFILE "${depfile}")
  else()
    set(depfile "")
    set(dependencies DEPENDS ${inputs} ${folders})
  endif()
  # Ninja reads zib's dependency file as it is, which CMake's rewriting of it (policy CMP0116)
  # would spoil: it drops the escapes of '#' and '$'.
  cmake_policy(PUSH)
  cmake_policy(SET CMP0116 OLD)
  add_custom_command(
    OUTPUT "${ZIB_MANIFEST}"
    BYPRODUCTS ${byproducts}
    COMMAND "${CMAKE_COMMAND}" "-DZIB_PROGRAM=${program}" "-DZIB_OPTIONS_FILE=${stamp}"
            "-DZIB_MANIFEST=${manifest}" "-DZIB_DEPFILE=${depfile}"
            "-DZIB_OUTPUT_DIR=${ZIB_OUTPUT_DIR}" "-DZIB_SOURCE_DIR=${ZIB_SOURCE_DIR}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    DEPENDS zib::zib_program "${program}" "${stamp}"
    ${dependencies}
    COMMENT "Packing the assets of ${name} with zib"
    VERBATIM)
  cmake_policy(POP)
  set(all ALL)
  if(ZIB_EXCLUDE_FROM_ALL)
    set(all)
  endif()
  add_custom_target(${name} ${all} DEPENDS "${ZIB_MANIFEST}")
  set_target_properties(${name} PROPERTIES ZIB_OUTPUTS "${outputs}" ZIB_MANIFEST "${ZIB_MANIFEST}")
endfunction()
