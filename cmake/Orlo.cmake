# Build conventions shared by every target of the tree.
#
# The build stages a tree that mirrors the application bundle:
#   stage/bin         programs and tools
#   stage/Frameworks  shared libraries and service modules
#   stage/PlugIns     plug-ins
#   stage/Resources   resources (Core/ holds the document model's data)
#   stage/tests       test programs (a sibling of bin, so ../Frameworks resolves)

set(ORLO_STAGE ${CMAKE_BINARY_DIR}/stage)
set(ORLO_STAGE_BIN ${ORLO_STAGE}/bin)
set(ORLO_STAGE_FRAMEWORKS ${ORLO_STAGE}/Frameworks)
set(ORLO_STAGE_PLUGINS ${ORLO_STAGE}/PlugIns)
set(ORLO_STAGE_RESOURCES ${ORLO_STAGE}/Resources)
set(ORLO_STAGE_TESTS ${ORLO_STAGE}/tests)
file(MAKE_DIRECTORY ${ORLO_STAGE_BIN} ${ORLO_STAGE_FRAMEWORKS} ${ORLO_STAGE_PLUGINS}
     ${ORLO_STAGE_RESOURCES}/Core ${ORLO_STAGE_TESTS})

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ORLO_STAGE_BIN})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${ORLO_STAGE_FRAMEWORKS})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# Nothing crosses a module boundary unless it is exported on purpose.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_SKIP_BUILD_RPATH OFF)
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../Frameworks")

string(TOUPPER "${CMAKE_BUILD_TYPE}" _orlo_bt)
if(_orlo_bt STREQUAL "RELEASE" OR _orlo_bt STREQUAL "RELWITHDEBINFO" OR _orlo_bt STREQUAL "MINSIZEREL")
  set(_orlo_sanitize_default OFF)
else()
  set(_orlo_sanitize_default ON)
endif()
option(ORLO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ${_orlo_sanitize_default})
# ThreadSanitizer excludes the other two; scripts/test builds it apart for the thread tests.
option(ORLO_TSAN "Build with ThreadSanitizer instead" OFF)
if(ORLO_TSAN)
  set(ORLO_SANITIZE OFF)
endif()

add_compile_options(-Wall -Wextra)
# The CI builds (scripts/test) turn every warning into an error.
option(ORLO_WERROR "Treat compiler warnings as errors" OFF)
if(ORLO_WERROR)
  add_compile_options(-Werror)
endif()
# A program picks its service provider by linking that shared library, and
# the static clients calling into it come later on the link line; the
# compiler's default --as-needed (on whenever no sanitizer is) would drop the
# provider before they need it, so optimised builds would not link.
add_link_options(LINKER:--no-as-needed)
# GCC 12's optimiser reports "literal" + std::string as an overlapping copy
# (-Wrestrict, a false positive of that compiler version in optimised builds).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13 AND NOT _orlo_bt STREQUAL "DEBUG")
  add_compile_options(-Wno-restrict)
endif()
# Builds for use leave no path of the source or build tree inside the
# programs: file names in messages are given from the tree's top.
if(NOT _orlo_bt STREQUAL "DEBUG")
  add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/ -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
endif()
# Each pointer a module holds in its data (vtables, tables of names) is
# written by the loader at start-up from a relocation of 24 bytes; the
# document model alone lists 400 kB of them, read once and then resident for
# the whole run. Packed (one word per run of neighbouring pointers) they take
# a few kilobytes. A C library that does not apply packed relocations would
# leave those pointers unset, so each file also asks for the C library's
# symbol version that promises it, which this lld does not add by itself:
# cmake/relr-needed.c, compiled here and linked into every file. Without that
# version (a C library before 2.36) the relocations stay unpacked, and
# configuring says so.
function(_orlo_pack_relative_relocations)
  set(_object ${CMAKE_BINARY_DIR}/relr-needed.o)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/relr-needed.c)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -fPIC -c ${CMAKE_SOURCE_DIR}/cmake/relr-needed.c -o ${_object}
                  RESULT_VARIABLE _compiled OUTPUT_QUIET ERROR_QUIET)
  set(_probe ${CMAKE_BINARY_DIR}/relr-probe)
  if(_compiled EQUAL 0)
    file(WRITE ${_probe}.c "static int a;\nint* const p[] = {&a, &a};\nint main(void) { return *p[1]; }\n")
    execute_process(COMMAND ${CMAKE_C_COMPILER} -fPIE -pie -fuse-ld=lld -Wl,--pack-dyn-relocs=relr ${_probe}.c ${_object}
                            -o ${_probe}
                    RESULT_VARIABLE _linked OUTPUT_QUIET ERROR_QUIET)
    if(_linked EQUAL 0)
      execute_process(COMMAND ${_probe} RESULT_VARIABLE _ran OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
  if(NOT _compiled EQUAL 0 OR NOT _linked EQUAL 0 OR NOT _ran EQUAL 0)
    message(STATUS "Relative relocations are not packed: a program with packed ones does not build or run here")
    return()
  endif()
  add_link_options(LINKER:--pack-dyn-relocs=relr)
  set(CMAKE_C_STANDARD_LIBRARIES "${CMAKE_C_STANDARD_LIBRARIES} ${_object}" PARENT_SCOPE)
  set(CMAKE_CXX_STANDARD_LIBRARIES "${CMAKE_CXX_STANDARD_LIBRARIES} ${_object}" PARENT_SCOPE)
endfunction()

# Optimised builds place the functions that drawing pages runs side by side,
# in the order cmake/hot-functions.txt gives (scripts/hot-functions makes it).
# The kernel maps a module's code a block of pages at a time around each first
# use, so the few hundred kilobytes a drawing runs, spread over a module of
# megabytes, kept nearly all of it resident. It takes a section per function
# (which also lets --gc-sections drop the unused ones) and a linker that reads
# a symbol order (lld). The list also holds what the window's start-up and
# paging run, so that each module's registrations and the kit's and panels'
# code lie together too.
option(ORLO_HOT_FUNCTIONS_FIRST "Optimised builds link the functions drawing runs together (needs ld.lld)" ON)
if(ORLO_HOT_FUNCTIONS_FIRST AND NOT _orlo_bt STREQUAL "DEBUG" AND NOT ORLO_SANITIZE AND NOT ORLO_TSAN
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # scripts/install-deps installs lld: a tree without it is told so, not
  # quietly linked another way.
  find_program(ORLO_LD_LLD ld.lld)
  if(NOT ORLO_LD_LLD)
    message(FATAL_ERROR "ld.lld not found: run scripts/install-deps, or configure with -DORLO_HOT_FUNCTIONS_FIRST=OFF")
  endif()
  set(ORLO_HOT_FUNCTIONS ${CMAKE_SOURCE_DIR}/cmake/hot-functions.txt)
  string(APPEND CMAKE_C_FLAGS " -ffunction-sections")
  string(APPEND CMAKE_CXX_FLAGS " -ffunction-sections")
  add_link_options(-fuse-ld=lld LINKER:--symbol-ordering-file=${ORLO_HOT_FUNCTIONS} LINKER:--no-warn-symbol-ordering)
  # Each source file's static initialiser (.text.startup) and its functions'
  # cold parts (.text.unlikely) sat beside that file's other functions: a
  # module's start-up touched one page in every few dozen kilobytes of its
  # code, and the kernel mapped the blocks around each. Kept apart, they lie
  # together, away from the code that runs.
  add_link_options(LINKER:-z,keep-text-section-prefix)
  _orlo_pack_relative_relocations()
endif()
if(_orlo_bt STREQUAL "DEBUG")
  # -O1 keeps the sanitized test build fast enough for real PDF files.
  add_compile_options(-O1 -fno-omit-frame-pointer)
endif()
if(_orlo_bt STREQUAL "DEBUG" OR _orlo_bt STREQUAL "RELWITHDEBINFO")
  # Every test program links its own copy of the document model; uncompressed
  # debug sections made the three test builds outgrow the CI machine's disk.
  add_compile_options(-gz)
  add_link_options(-gz)
endif()
if(ORLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
# What the tests run under. The sanitizer's own record of dynamic thread
# storage, kept by intercepting the C library's look-up, goes stale on this
# system's C library when a module with thread storage is opened later, and
# the leak checker's tracer then reads an unmapped range at exit ("Tracer
# caught signal 11"), depending only on the process's layout (the home
# folder's name was enough). Without the record, the storage blocks are
# found as heap blocks reachable from the thread's vector, so no leak goes
# unseen.
set(ORLO_TEST_ASAN_OPTIONS "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0")
# What window checks run under: a session bus and a runtime folder of their
# own (tests/support/window-session).
set(ORLO_WINDOW_SESSION ${CMAKE_SOURCE_DIR}/tests/support/window-session)
if(ORLO_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# Shared objects must resolve every symbol at link time; a missing one is a
# load failure at run time otherwise. Clang links the sanitizer runtimes into
# executables only, so a sanitized shared object of clang's has them
# undefined until it is loaded: the check is left out there.
if(ORLO_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(ORLO_NO_UNDEFINED "")
else()
  set(ORLO_NO_UNDEFINED -Wl,--no-undefined)
endif()

# ORLO_FUZZ (clang only): every object is compiled with libFuzzer's coverage
# instrumentation, and the fuzz targets (orlo_fuzz_target) are built.
# scripts/fuzz configures such a build of its own.
option(ORLO_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(ORLO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORLO_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# orlo_fuzz_target(name SOURCES ... LIBS ...) : a libFuzzer program in stage/bin
# (only in an ORLO_FUZZ build).
function(orlo_fuzz_target target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ORLO_FUZZ)
    return()
  endif()
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endfunction()

# orlo_shared_library(name SOURCES ...) : a library others link (stage/Frameworks/name.so)
# orlo_module(name SOURCES ...)         : a service module loaded by name (stage/Frameworks/name.so)
# orlo_plugin(name SOURCES ...)         : a plug-in (stage/PlugIns/name.so)
function(_orlo_named_so target)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so")
  if(ORLO_HOT_FUNCTIONS)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ORLO_HOT_FUNCTIONS})
  endif()
  target_link_options(${target} PRIVATE ${ORLO_NO_UNDEFINED})
endfunction()

# What lives in Frameworks finds its siblings through "$ORIGIN", which names
# the same folder as the programs' "$ORIGIN/../Frameworks" in the same words:
# the loader then searches one folder for the whole process. Each new
# spelling (bin/../Frameworks/../Frameworks for every library a module
# brings) was a folder of its own to the loader, looked into for every
# system library and probed for its hardware-capability subfolders.
function(_orlo_framework_rpath target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
endfunction()

function(orlo_shared_library target)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  _orlo_named_so(${target})
  _orlo_framework_rpath(${target})
endfunction()

function(orlo_module target)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  add_library(${target} MODULE ${A_SOURCES})
  _orlo_named_so(${target})
  _orlo_framework_rpath(${target})
endfunction()

function(orlo_plugin target)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  add_library(${target} MODULE ${A_SOURCES})
  _orlo_named_so(${target})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ORLO_STAGE_PLUGINS})
endfunction()

# orlo_test(name SOURCES ... LIBS ...) : a GoogleTest program in stage/tests, run by CTest.
function(orlo_test target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads private-test-temp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORLO_STAGE_TESTS})
  target_compile_definitions(${target} PRIVATE
    ORLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ORLO_STAGE_DIR="${ORLO_STAGE}"
    ORLO_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    ORLO_CORPUS_DIR="${ORLO_CORPUS_DIR}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=${ORLO_TEST_ASAN_OPTIONS};UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# orlo_window_checks(GROUP test ...) : window checks, each on an Xvfb, a
# session bus and an accessibility bus of its own, run in ORLO_WINDOW_LANES
# lanes side by side and one after another within a lane. The checks of one
# GROUP (those that share a work folder) take the same lane, so they never
# run at once; a new group takes the lane that holds the fewest checks.
set(ORLO_WINDOW_LANES 3 CACHE STRING "How many window checks run at once")
function(orlo_window_checks group)
  get_property(lane GLOBAL PROPERTY ORLO_WINDOW_LANE_OF_${group})
  if("${lane}" STREQUAL "")
    set(lane 0)
    set(fewest -1)
    math(EXPR last "${ORLO_WINDOW_LANES} - 1")
    foreach(i RANGE ${last})
      get_property(held GLOBAL PROPERTY ORLO_WINDOW_LANE_${i}_CHECKS)
      if("${held}" STREQUAL "")
        set(held 0)
      endif()
      if(fewest LESS 0 OR held LESS fewest)
        set(fewest ${held})
        set(lane ${i})
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY ORLO_WINDOW_LANE_OF_${group} ${lane})
  endif()
  get_property(held GLOBAL PROPERTY ORLO_WINDOW_LANE_${lane}_CHECKS)
  if("${held}" STREQUAL "")
    set(held 0)
  endif()
  list(LENGTH ARGN added)
  math(EXPR held "${held} + ${added}")
  set_property(GLOBAL PROPERTY ORLO_WINDOW_LANE_${lane}_CHECKS ${held})
  foreach(t IN LISTS ARGN)
    get_test_property(${t} RESOURCE_LOCK locks)
    if(NOT locks)
      set(locks "")
    endif()
    list(APPEND locks window-lane-${lane})
    set_tests_properties(${t} PROPERTIES RESOURCE_LOCK "${locks}")
  endforeach()
endfunction()

# orlo_test_fixture_module(name SOURCES ...) : a module that tests load; kept out of the bundle tree.
function(orlo_test_fixture_module target)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  add_library(${target} MODULE ${A_SOURCES})
  _orlo_named_so(${target})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ORLO_STAGE_TESTS}/fixtures)
endfunction()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# orlo_exports(target [SYMBOLS c_name ...] [CXX pattern ...])
# Exports only the named symbols of a shared library or module. Hidden
# visibility alone is not enough: the standard library's templates carry
# default visibility and would otherwise be exported (and merged across
# modules). CXX takes demangled patterns, e.g. "ServiceObjectException*" or
# "typeinfo for ServiceObjectException".
function(orlo_exports target)
  cmake_parse_arguments(A "" "" "SYMBOLS;CXX" ${ARGN})
  set(_script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  set(_text "{\n  global:\n")
  foreach(_s IN LISTS A_SYMBOLS)
    string(APPEND _text "    ${_s};\n")
  endforeach()
  if(A_CXX)
    string(APPEND _text "    extern \"C++\" {\n")
    foreach(_s IN LISTS A_CXX)
      string(APPEND _text "      \"${_s}\";\n")
    endforeach()
    string(APPEND _text "    };\n")
  endif()
  string(APPEND _text "  local: *;\n};\n")
  file(WRITE ${_script} "${_text}")
  target_link_options(${target} PRIVATE "-Wl,--version-script=${_script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_script})
endfunction()

# orlo_service_module(name SOURCES ... [LIBS ...] [EXPORTS c_name ...] [FIXTURE])
# A module of service objects: the framework's entry points compiled in, and
# only CreateServiceObject, ReflectServiceObjectInfo (plus EXPORTS) and the
# exception type that callers catch across the boundary exported. FIXTURE
# builds a module that only tests load.
function(orlo_service_module target)
  cmake_parse_arguments(A "FIXTURE" "" "SOURCES;LIBS;EXPORTS" ${ARGN})
  if(A_FIXTURE)
    orlo_test_fixture_module(${target} SOURCES ${A_SOURCES} $<TARGET_OBJECTS:service-common-entry-points>)
  else()
    orlo_module(${target} SOURCES ${A_SOURCES} $<TARGET_OBJECTS:service-common-entry-points>)
  endif()
  target_link_libraries(${target} PRIVATE service-common ${A_LIBS})
  orlo_exports(${target} SYMBOLS CreateServiceObject ReflectServiceObjectInfo ${A_EXPORTS}
    CXX "ServiceObjectException*" "typeinfo for ServiceObjectException" "typeinfo name for ServiceObjectException")
endfunction()
