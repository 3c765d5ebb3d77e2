# table.cmake - reading the suite's tables, one row a line (LF or CR LF),
# with comments (#) and blank lines left out. A row that is not as its table
# says, or that its drivers could not run, stops configuring, naming its
# file and line and what is wrong with it, before any test is registered
# from it. Each row is read in a time that grows with its text alone: a
# range is checked by its ends, never written out.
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
# quelm_table_test_name(FILE ENTRY TEST)
#                                stops configuring where this folder has a
#                                test named TEST already
# quelm_table_cpu_list(FILE ENTRY WHAT LIST [WORDS] [BELOW N])
#                                stops configuring where LIST, the row's
#                                WHAT, is not a CPU list, or names a CPU at
#                                or past N
# quelm_cpu_list_fault(LIST VAR [WORDS] [BELOW N])
#                                VAR: what is wrong with LIST as a CPU list
#                                (0-3,8: ranges, each first <= last), or
#                                empty; with WORDS, a CPU may also be first,
#                                second or last, or the list all, as
#                                lib/cpu-lists has them; with BELOW, every
#                                CPU is below N
# quelm_number_less(A B VAR)     VAR: whether the number A is below B, for
#                                numbers of any length
# quelm_cpu_lists_table()        lib/cpu-lists, each row a CPU list with words

# The list commands would split a row at a ; and keep a row with a bracket
# whole with the next, so those three are held apart while the text is split
# at its line ends, and given back when a row is shown.
string(ASCII 1 quelm_table_semicolon)
string(ASCII 2 quelm_table_open)
string(ASCII 3 quelm_table_close)
function(quelm_table_rows file var)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    # file(READ) gives a CR LF line end as a LF one (build.table-rows).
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

function(quelm_table_test_name file entry test)
    if(TEST ${test})
        quelm_bad_row(${file} "${entry}" "a test of this folder is named ${test} already")
    endif()
endfunction()

function(quelm_table_cpu_list file entry what list)
    quelm_cpu_list_fault("${list}" fault ${ARGN})
    if(fault)
        quelm_bad_row(${file} "${entry}" "${what} \"${list}\": ${fault}")
    endif()
endfunction()

function(quelm_number_less a b var)
    string(REGEX REPLACE "^0+([0-9])" "\\1" a "${a}")
    string(REGEX REPLACE "^0+([0-9])" "\\1" b "${b}")
    string(LENGTH "${a}" a_digits)
    string(LENGTH "${b}" b_digits)
    if(a_digits EQUAL b_digits)
        # Digits of one length are in the order of their numbers.
        if(a STRLESS b)
            set(${var} TRUE PARENT_SCOPE)
        else()
            set(${var} FALSE PARENT_SCOPE)
        endif()
    elseif(a_digits LESS b_digits)
        set(${var} TRUE PARENT_SCOPE)
    else()
        set(${var} FALSE PARENT_SCOPE)
    endif()
endfunction()

# The words stand for CPUs this process may use, in the order first, second,
# last: a range that runs against that order, or from last down to a number
# or from a number down to first, ends before it starts wherever its CPUs
# are usable (on a machine of one CPU it is that CPU alone, as first is).
function(quelm_cpu_list_fault list var)
    cmake_parse_arguments(PARSE_ARGV 2 arg "WORDS" "BELOW" "")
    set(cpu "[0-9]+")
    if(arg_WORDS)
        if(list STREQUAL all)
            set(${var} "" PARENT_SCOPE)
            return()
        endif()
        set(cpu "([0-9]+|first|second|last)")
    endif()
    set(order first second last)
    # Range by range: one expression over a long list would recurse as deep
    # as the list is long.
    string(REPLACE "," ";" ranges "${list}")
    foreach(range IN LISTS ranges)
        if(NOT range MATCHES "^(${cpu})(-(${cpu}))?$")
            set(${var} "not a CPU list (CPUs and ranges such as 0-3,8, joined by commas)" PARENT_SCOPE)
            return()
        endif()
        string(REGEX MATCH "^([^-]+)(-(.+))?$" range "${range}")
        set(from "${CMAKE_MATCH_1}")
        set(to "${CMAKE_MATCH_3}")
        if(to STREQUAL "")
            set(to "${from}")
        endif()
        list(FIND order "${from}" from_rank)
        list(FIND order "${to}" to_rank)
        if(from_rank GREATER -1 AND to_rank GREATER -1)
            if(from_rank GREATER to_rank)
                set(${var} "the range ${range} ends before it starts (first <= second <= last)" PARENT_SCOPE)
                return()
            endif()
        elseif(from STREQUAL last OR to STREQUAL first)
            set(${var} "the range ${range} ends before it starts wherever its CPUs may be used (no such CPU is past last or before first)" PARENT_SCOPE)
            return()
        elseif(from_rank EQUAL -1 AND to_rank EQUAL -1)
            quelm_number_less(${to} ${from} backward)
            if(backward)
                set(${var} "the range ${range} ends before it starts" PARENT_SCOPE)
                return()
            endif()
        endif()
        if(DEFINED arg_BELOW AND to_rank EQUAL -1)
            quelm_number_less(${to} ${arg_BELOW} below)
            if(NOT below)
                set(${var} "CPU ${to} is at or past nr_cpu_ids, ${arg_BELOW}" PARENT_SCOPE)
                return()
            endif()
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
