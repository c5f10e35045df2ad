# The one list of the shipped sample packs (SimulatedPacks.txt): read by the build, which lays out each
# port's initial image and gives the tests the list, and by the check that holds the simulator's option file
# and the README's pack table against it (CheckSimulatedPacks.cmake).

# Reads the list into four lists of one entry per pack: <prefix>_PORTS, <prefix>_NAMES (as the README names
# them), <prefix>_DEFINITIONS (memory definition file names) and <prefix>_CHOICES (recognised, selected or
# user). A line that is not of that form stops the build with its text.
function(tvk_read_simulated_packs file prefix)
    file(STRINGS ${file} lines REGEX "^[^#]")
    set(ports)
    set(names)
    set(definitions)
    set(choices)
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*$")
            continue()
        endif()
        string(FIND "${line}" "\"" quote)
        string(FIND "${line}" "\\" backslash)
        if(NOT quote EQUAL -1 OR NOT backslash EQUAL -1 OR
           NOT line MATCHES "^ *(COM[0-9]+) *\\| *([^|]*[^ |]) *\\| *([^ |]+) *\\| *(recognised|selected|user) *$")
            message(FATAL_ERROR "${file}: not \"port | pack | memory definition | recognised, selected or user\": ${line}")
        endif()
        list(APPEND ports ${CMAKE_MATCH_1})
        list(APPEND names "${CMAKE_MATCH_2}")
        list(APPEND definitions "${CMAKE_MATCH_3}")
        list(APPEND choices ${CMAKE_MATCH_4})
    endforeach()
    set(${prefix}_PORTS ${ports} PARENT_SCOPE)
    set(${prefix}_NAMES "${names}" PARENT_SCOPE)
    set(${prefix}_DEFINITIONS "${definitions}" PARENT_SCOPE)
    set(${prefix}_CHOICES ${choices} PARENT_SCOPE)
endfunction()

# The initial image a port's gauge starts from: COM1, the default gauge, TVK_RAZA2_sim_initial.mot; COM<n>
# TVK_RAZA2_sim_COM<n>_initial.mot.
function(tvk_simulated_pack_image port out)
    if(port STREQUAL "COM1")
        set(${out} TVK_RAZA2_sim_initial.mot PARENT_SCOPE)
    else()
        set(${out} TVK_RAZA2_sim_${port}_initial.mot PARENT_SCOPE)
    endif()
endfunction()
