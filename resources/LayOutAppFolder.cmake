# Lays out the application folder APP_DIR from the list FILES (lines "copy|<source>|<destination>",
# "encipher|<source>|<destination>", "simimage|<memory definition>|<destination>" or
# "defaultimage|<memory definition>|<destination>" (simimage --factory-default), destinations
# relative to APP_DIR). A destination is redone only when it is missing or older than its source (an
# enciphered one also than KEY_FILE and TVKCRYPT, an image than SIMIMAGE and the list FILES), so options the tool
# wrote back into its folder stay until their source changes. Definition files in configuration/sbs and
# configuration/memory that the list does not name are removed.
file(STRINGS ${FILES} lines)
set(keep)
foreach(line ${lines})
    string(REPLACE "|" ";" fields "${line}")
    list(GET fields 0 how)
    list(GET fields 1 src)
    list(GET fields 2 rel)
    list(APPEND keep ${rel})
    set(dst ${APP_DIR}/${rel})
    set(stale FALSE)
    if(NOT EXISTS ${dst} OR ${src} IS_NEWER_THAN ${dst})
        set(stale TRUE)
    elseif(how STREQUAL "encipher" AND (${KEY_FILE} IS_NEWER_THAN ${dst} OR ${TVKCRYPT} IS_NEWER_THAN ${dst}))
        set(stale TRUE)
    elseif((how STREQUAL "simimage" OR how STREQUAL "defaultimage") AND
           (${SIMIMAGE} IS_NEWER_THAN ${dst} OR ${FILES} IS_NEWER_THAN ${dst}))
        # A changed list may give an image name another definition.
        set(stale TRUE)
    endif()
    if(NOT stale)
        continue()
    endif()
    get_filename_component(dir ${dst} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    if(how STREQUAL "encipher")
        message(STATUS "Enciphering ${rel}")
        execute_process(COMMAND ${TVKCRYPT} encrypt --key-file ${KEY_FILE} --variant 0 ${src} ${dst}
                        RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            file(REMOVE ${dst})
            message(FATAL_ERROR "tvkcrypt failed (${result}) on ${src}")
        endif()
    elseif(how STREQUAL "simimage" OR how STREQUAL "defaultimage")
        # simimage writes its file whole or not at all; its notes on the definition reach the build log.
        message(STATUS "Building ${rel}")
        set(options)
        if(how STREQUAL "defaultimage")
            set(options --factory-default)
        endif()
        execute_process(COMMAND ${SIMIMAGE} ${options} ${src} ${dst} RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            file(REMOVE ${dst})
            message(FATAL_ERROR "simimage failed (${result}) on ${src}")
        endif()
    else()
        message(STATUS "Copying ${rel}")
        file(COPY_FILE ${src} ${dst})
    endif()
endforeach()

foreach(kind sbs memory)
    file(GLOB present LIST_DIRECTORIES false RELATIVE ${APP_DIR}
         ${APP_DIR}/configuration/${kind}/*.bin ${APP_DIR}/configuration/${kind}/*.csv)
    foreach(rel ${present})
        list(FIND keep ${rel} found)
        if(found EQUAL -1)
            message(STATUS "Removing ${rel}: its source is gone")
            file(REMOVE ${APP_DIR}/${rel})
        endif()
    endforeach()
endforeach()
