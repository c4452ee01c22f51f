# Lints manual pages: each must render with groff, every warning enabled, without a message.
#
#   cmake -DGROFF=/usr/bin/groff -DPAGES="docs/man/kolvane.1;docs/man/tavrek.1" -P check_man.cmake
#
# Each page is formatted twice, as `man --warnings` would format it but with all warnings on:
# for the typesetter without output (-z), and for a UTF-8 terminal, where tables and lines meet
# the narrow line length of a terminal. A nonzero exit status or any text on standard error
# fails the page. Two faults that groff passes silently fail it too: a table in a page that
# does not declare tbl on its first line ('\" t), which man then formats without tbl, and
# .RS/.RE, .EX/.EE or .TS/.TE left unbalanced, which shifts or garbles the rest of the page.
cmake_minimum_required(VERSION 3.16)

if(NOT GROFF)
  message(FATAL_ERROR "check_man.cmake: give the groff program with -DGROFF=<path>")
endif()
if(NOT PAGES)
  message(FATAL_ERROR "check_man.cmake: give the pages with -DPAGES=<page;page;...>")
endif()

# Runs groff with the arguments after `what` on `page`; appends what went wrong to
# `page_problems`.
# With `want_page` set, groff must also print the formatted page.
function(render page what want_page)
  execute_process(COMMAND "${GROFF}" ${ARGN} "${page}"
                  RESULT_VARIABLE status
                  OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  string(JOIN " " command groff ${ARGN})
  set(found "")
  if(NOT status STREQUAL "0")
    string(APPEND found "  ${command} (${what}) ended with status ${status}\n")
  endif()
  if(NOT err STREQUAL "")
    string(APPEND found "  ${command} (${what}) printed:\n${err}")
  endif()
  if(found STREQUAL "" AND want_page AND out STREQUAL "")
    string(APPEND found "  ${command} (${what}) printed no page\n")
  endif()
  set(page_problems "${page_problems}${found}" PARENT_SCOPE)
endfunction()

# Checks that the opening and closing macros of a page's `text` pair up, and that a page with a
# table declares tbl; appends what went wrong to `page_problems`.
function(check_structure text)
  set(found "")
  # Every request line's macro name, in order ("\n.RS" and so on).
  string(REGEX MATCHALL "\n\\.[A-Za-z]+" macros "\n${text}")
  set(depth_rs 0)
  set(open_ex 0)
  set(open_ts 0)
  set(uses_tbl 0)
  foreach(m IN LISTS macros)
    string(SUBSTRING "${m}" 2 -1 name)
    if(name STREQUAL "RS")
      math(EXPR depth_rs "${depth_rs} + 1")
    elseif(name STREQUAL "RE")
      if(depth_rs EQUAL 0)
        string(APPEND found "  .RE without an open .RS\n")
      else()
        math(EXPR depth_rs "${depth_rs} - 1")
      endif()
    elseif(name STREQUAL "EX" OR name STREQUAL "TS")
      string(TOLOWER "${name}" kind)
      if(open_${kind})
        string(APPEND found "  .${name} inside an open .${name}\n")
      endif()
      set(open_${kind} 1)
      if(name STREQUAL "TS")
        set(uses_tbl 1)
      endif()
    elseif(name STREQUAL "EE" OR name STREQUAL "TE")
      if(name STREQUAL "EE")
        set(kind ex)
      else()
        set(kind ts)
      endif()
      if(NOT open_${kind})
        string(APPEND found "  .${name} without an open block\n")
      endif()
      set(open_${kind} 0)
    endif()
  endforeach()
  if(NOT depth_rs EQUAL 0)
    string(APPEND found "  ${depth_rs} .RS never closed by .RE\n")
  endif()
  if(open_ex)
    string(APPEND found "  .EX never closed by .EE\n")
  endif()
  if(open_ts)
    string(APPEND found "  .TS never closed by .TE\n")
  endif()
  if(uses_tbl AND NOT text MATCHES "^'\\\\\" [a-z]*t")
    string(APPEND found "  has a table but its first line is not '\\\" t: man would not run tbl\n")
  endif()
  set(page_problems "${page_problems}${found}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(page IN LISTS PAGES)
  set(page_problems "")
  if(EXISTS "${page}")
    file(READ "${page}" text)
    check_structure("${text}")
    render("${page}" "typesetter" OFF -man -ww -b -z -t)
    render("${page}" "UTF-8 terminal" ON -man -ww -b -t -Tutf8 -P-cbou)
  else()
    set(page_problems "  no such file\n")
  endif()
  if(page_problems STREQUAL "")
    message(STATUS "${page}: renders without warnings")
  else()
    string(APPEND problems "${page}:\n${page_problems}")
  endif()
endforeach()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "manual pages with problems:\n${problems}")
endif()
