# table.cmake - reading the suite's tables, one row a line, with comments
# (#) and blank lines left out. A row that is not as its table says stops
# configuring, naming its file and line and what is wrong with it, before
# any test is registered from it.
#
# quelm_table_rows(FILE VAR)     VAR: FILE's rows, each as its line number,
#                                a colon and the row; configuring again when
#                                FILE changes
# quelm_table_row(ENTRY)         sets line and row from such an entry
# quelm_bad_row(FILE ENTRY WHAT) stops configuring: FILE:LINE: WHAT, and the row
# quelm_table_name(FILE ENTRY NAME NAMES)
#                                stops configuring unless NAME is lowercase
#                                letters, digits and dashes, and not yet in
#                                the list NAMES, to which it is added
# quelm_table_cpu_list(FILE ENTRY WHAT LIST [WORDS])
#                                stops configuring where LIST, the row's
#                                WHAT, is not a CPU list
# quelm_cpu_list_fault(LIST VAR [WORDS])
#                                VAR: what is wrong with LIST as a CPU list
#                                (0-3,8: ranges, each first <= last), or
#                                empty; with WORDS, a CPU may also be first,
#                                second or last, or the list all, as
#                                lib/cpu-lists has them
# quelm_cpu_lists_table()        lib/cpu-lists, each row a CPU list with words

# The list commands would split a row at a ; and keep a row with a bracket
# whole with the next, so those three are held apart while the text is split
# at its line ends, and given back when a row is shown.
string(ASCII 1 quelm_table_semicolon)
string(ASCII 2 quelm_table_open)
string(ASCII 3 quelm_table_close)
function(quelm_table_rows file var)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} text)
    string(REPLACE ";" "${quelm_table_semicolon}" text "${text}")
    string(REPLACE "[" "${quelm_table_open}" text "${text}")
    string(REPLACE "]" "${quelm_table_close}" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(rows)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(NOT line MATCHES "^[ \t]*(#|$)")
            list(APPEND rows "${number}:${line}")
        endif()
    endforeach()
    set(${var} "${rows}" PARENT_SCOPE)
endfunction()

macro(quelm_table_row entry)
    string(REGEX REPLACE "^([0-9]+):.*" "\\1" line "${entry}")
    string(REGEX REPLACE "^[0-9]+:" "" row "${entry}")
endmacro()

function(quelm_bad_row file entry what)
    quelm_table_row("${entry}")
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${file})
    set(text "${name}:${line}: ${what}:\n  ${row}")
    string(REPLACE "${quelm_table_semicolon}" ";" text "${text}")
    string(REPLACE "${quelm_table_open}" "[" text "${text}")
    string(REPLACE "${quelm_table_close}" "]" text "${text}")
    message(FATAL_ERROR "${text}")
endfunction()

function(quelm_table_name file entry name names_var)
    set(names ${${names_var}})
    if(NOT name MATCHES "^[a-z0-9][a-z0-9-]*$")
        quelm_bad_row(${file} "${entry}" "the name \"${name}\" is not lowercase letters, digits and dashes")
    endif()
    if(name IN_LIST names)
        quelm_bad_row(${file} "${entry}" "a second row named ${name}")
    endif()
    set(${names_var} ${names} ${name} PARENT_SCOPE)
endfunction()

function(quelm_table_cpu_list file entry what list)
    quelm_cpu_list_fault("${list}" fault ${ARGN})
    if(fault)
        quelm_bad_row(${file} "${entry}" "${what} \"${list}\": ${fault}")
    endif()
endfunction()

function(quelm_cpu_list_fault list var)
    set(cpu "[0-9]+")
    if(ARGN STREQUAL WORDS)
        if(list STREQUAL all)
            set(${var} "" PARENT_SCOPE)
            return()
        endif()
        set(cpu "([0-9]+|first|second|last)")
    endif()
    if(NOT list MATCHES "^${cpu}(-${cpu})?(,${cpu}(-${cpu})?)*$")
        set(${var} "not a CPU list (CPUs and ranges such as 0-3,8, joined by commas)" PARENT_SCOPE)
        return()
    endif()
    string(REPLACE "," ";" ranges "${list}")
    foreach(range IN LISTS ranges)
        if(range MATCHES "^([0-9]+)-([0-9]+)$" AND CMAKE_MATCH_1 GREATER CMAKE_MATCH_2)
            set(${var} "the range ${range} ends before it starts" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${var} "" PARENT_SCOPE)
endfunction()

function(quelm_cpu_lists_table)
    set(table ${PROJECT_SOURCE_DIR}/tests/lib/cpu-lists)
    quelm_table_rows(${table} rows)
    foreach(entry IN LISTS rows)
        quelm_table_row("${entry}")
        string(STRIP "${row}" row)
        quelm_table_cpu_list(${table} "${entry}" "the CPU list" "${row}" WORDS)
    endforeach()
endfunction()
