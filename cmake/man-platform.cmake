# tabrik_man_page_text(SOURCE PLATFORM OUTPUT): the text of the man page
# SOURCE for PLATFORM (posix or windows) into the variable OUTPUT, the parts
# of the other platform left out: those between ".\" {windows" or
# ".\" {posix" and ".\" }".
function(tabrik_man_page_text source platform output)
  file(STRINGS ${source} source_lines)
  set(text "")
  set(keep ON)
  foreach(line IN LISTS source_lines)
    if(line MATCHES "^\\.\\\\\" {(posix|windows)$")
      if(NOT CMAKE_MATCH_1 STREQUAL platform)
        set(keep OFF)
      endif()
    elseif(line STREQUAL ".\\\" }")
      set(keep ON)
    elseif(keep)
      string(APPEND text "${line}\n")
    endif()
  endforeach()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()
