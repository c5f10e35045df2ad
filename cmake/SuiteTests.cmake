# Registers a googletest program's tests with ctest, listed when ctest starts (the program is listed
# after it is built, as gtest_discover_tests' PRE_TEST mode does).
#
# A plain suite runs as one ctest test in one process: starting a sanitized test program costs about half
# a second, more than most of its tests take. Each test of a parameterized suite (the sweeps and
# explorers: one case per writer, fault kind or range of cut points) stays a ctest test of its own, so
# that ctest spreads them over the cores.
#
#   gtest_discover_tests(target [EDITION] [DISCOVERY_MODE PRE_TEST] [DISCOVERY_TIMEOUT s]
#                        [PROPERTIES name value...])
#
# In a sanitized build (TVK_SANITIZE) every test runs with the sanitizers' options and the checked-in leak
# suppressions (tests/lsan.supp) in its environment, so that ctest run by hand passes as the test scripts do.
#
# EDITION marks a program whose tests expect what the edition offers (TVK_EVALUATION): its tests carry the
# label "edition" and the target edition_tests builds it, so that scripts/test.sh builds and runs them in
# the evaluation edition too.

set(TVK_SUITE_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")
# The sanitizers' options of every test (ctest's ENVIRONMENT_MODIFICATION entries); scripts/test-env.sh
# exports the same.
set(TVK_SANITIZER_ENVIRONMENT "")
if(TVK_SANITIZE)
    set(TVK_SANITIZER_ENVIRONMENT
        "ASAN_OPTIONS=set:detect_leaks=1:abort_on_error=0"
        "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=set:print_stacktrace=1:halt_on_error=1")
endif()

function(gtest_discover_tests target)
    cmake_parse_arguments(arg "EDITION" "DISCOVERY_MODE;DISCOVERY_TIMEOUT" "PROPERTIES" ${ARGN})
    if(NOT arg_DISCOVERY_TIMEOUT)
        # Listing a sanitized program can take longer than a few seconds on a loaded machine.
        set(arg_DISCOVERY_TIMEOUT 120)
    endif()
    if(arg_EDITION)
        list(APPEND arg_PROPERTIES LABELS edition)
        if(NOT TARGET edition_tests)
            add_custom_target(edition_tests)
        endif()
        add_dependencies(edition_tests ${target})
    endif()
    set(props "")
    foreach(p IN LISTS arg_PROPERTIES)
        string(APPEND props " [==[${p}]==]")
    endforeach()
    set(exe "$<TARGET_FILE:${target}>")
    set(dir "${CMAKE_CURRENT_BINARY_DIR}")
    set(list_file "${dir}/${target}_suites.cmake")
    set(include_file "${dir}/${target}_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[${exe}]==])
  if(NOT EXISTS [==[${list_file}]==] OR NOT [==[${list_file}]==] IS_NEWER_THAN [==[${exe}]==]
     OR NOT [==[${list_file}]==] IS_NEWER_THAN [==[${TVK_SUITE_TESTS_SCRIPT}]==]
     OR NOT [==[${list_file}]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE})
    include([==[${TVK_SUITE_TESTS_SCRIPT}]==])
    tvk_list_suite_tests([==[${exe}]==] [==[${dir}]==] [==[${list_file}]==] ${arg_DISCOVERY_TIMEOUT}
                         [==[${TVK_SANITIZER_ENVIRONMENT}]==]${props})
  endif()
  include([==[${list_file}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Run by ctest: lists the program's tests and writes the add_test calls into list_file. sanitizer_env: the
# sanitizers' ENVIRONMENT_MODIFICATION entries ("NAME=set:value"), or empty.
function(tvk_list_suite_tests exe dir list_file timeout sanitizer_env)
    # The program is listed in the environment its tests get (a Qt test needs its platform to start).
    cmake_parse_arguments(prop "" "" "ENVIRONMENT;LABELS" ${ARGN})
    foreach(e IN LISTS prop_ENVIRONMENT sanitizer_env)
        string(REGEX MATCH "^([^=]*)=(set:)?(.*)$" whole "${e}")
        set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_3}")
    endforeach()
    execute_process(COMMAND "${exe}" --gtest_list_tests WORKING_DIRECTORY "${dir}" TIMEOUT ${timeout}
                    OUTPUT_VARIABLE output RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${exe} failed (${result}):\n${output}")
    endif()
    set(props "")
    foreach(p IN LISTS ARGN)
        string(APPEND props " [==[${p}]==]")
    endforeach()
    if(sanitizer_env)
        string(APPEND props " ENVIRONMENT_MODIFICATION [==[${sanitizer_env}]==]")
    endif()
    string(REPLACE ";" "\\;" output "${output}")
    string(REPLACE "\n" ";" lines "${output}")
    set(script "")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^Running main|^$")
            continue()
        endif()
        if(NOT line MATCHES "^  ")
            # "Suite." or "Prefix/Suite/0.  # TypeParam = ..."
            string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
            if(NOT suite MATCHES "/")
                string(APPEND script
                       "add_test([==[${suite}]==] [==[${exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
                       "set_tests_properties([==[${suite}]==] PROPERTIES"
                       " WORKING_DIRECTORY [==[${dir}]==]${props})\n")
            endif()
        elseif(suite MATCHES "/")
            string(STRIP "${line}" test)
            string(REGEX REPLACE " +#.*" "" test "${test}")
            set(name "${suite}.${test}")
            string(APPEND script "add_test([==[${name}]==] [==[${exe}]==] [==[--gtest_filter=${name}]==])\n"
                   "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${dir}]==]"
                   " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]${props})\n")
        endif()
    endforeach()
    file(WRITE "${list_file}" "${script}")
endfunction()
